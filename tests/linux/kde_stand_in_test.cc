// The real program against a stand-in plasmashell: a GDBus service in this
// process owning org.kde.plasmashell on the private session bus (see
// private-session), for answers the real shell does not give on demand. The
// real plasmashell's own rows are in kde_test.cc.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

namespace {

constexpr char plasma_interface_xml[] =
    "<node><interface name='org.kde.PlasmaShell'>"
    "<method name='evaluateScript'><arg type='s' direction='in'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

// What the stand-in answers to evaluateScript, and the last script it got.
std::mutex stand_in_mutex;
std::string stand_in_answer;
std::string last_script;

void answer_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                 const gchar*, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer) {
  const char* script = nullptr;
  g_variant_get(parameters, "(&s)", &script);
  const std::lock_guard<std::mutex> lock(stand_in_mutex);
  last_script = script;
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(s)", stand_in_answer.c_str()));
}

// Serves /PlasmaShell under org.kde.plasmashell on a connection of its own,
// in a thread with its own main context, for the life of the binary's test.
class PlasmaStandIn : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::promise<bool> owned;
    std::future<bool> owned_result = owned.get_future();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([&owned] {
      g_main_context_push_thread_default(context_);
      GError* error = nullptr;
      GDBusConnection* bus =
          g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
      GDBusNodeInfo* node =
          g_dbus_node_info_new_for_xml(plasma_interface_xml, nullptr);
      static const GDBusInterfaceVTable vtable = {
          answer_call, nullptr, nullptr, {}};
      bool ok = bus != nullptr && g_dbus_connection_register_object(
                                      bus, "/PlasmaShell", node->interfaces[0],
                                      &vtable, nullptr, nullptr, nullptr) != 0;
      if (ok) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.kde.plasmashell", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        guint32 result = 0;
        if (reply != nullptr) {
          g_variant_get(reply, "(u)", &result);
          g_variant_unref(reply);
        }
        ok = result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
      }
      if (error != nullptr) g_error_free(error);
      owned.set_value(ok);
      g_main_loop_run(loop_);
      g_dbus_node_info_unref(node);
      if (bus != nullptr) g_object_unref(bus);
      g_main_context_pop_thread_default(context_);
    });
    stand_in_up_ = owned_result.get();
  }

  static void TearDownTestSuite() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void SetUp() override {
    ASSERT_TRUE(stand_in_up_) << "the stand-in could not own the name";
  }

  static inline GMainContext* context_ = nullptr;
  static inline GMainLoop* loop_ = nullptr;
  static inline std::thread thread_;
  static inline bool stand_in_up_ = false;
};

// The script prints how many desktops kept the picture and how many there
// are: only "N N" with N > 0 is a change every desktop shows.
TEST_F(PlasmaStandIn, OnlyEveryDesktopHoldingThePictureIsSuccess) {
  struct row {
    const char* answer;
    int status;
    std::string err;
  };
  const std::string refused = "folderwall: KDE Plasma refused the wallpaper: ";
  const row rows[] = {
      {"1 1\n", 0, ""},
      {"3 3", 0, ""},
      {"0 1", 2, refused + "Plasma kept the picture on only 0 of 1 desktops\n"},
      {"2 3\n", 2,
       refused + "Plasma kept the picture on only 2 of 3 desktops\n"},
      {"0 0", 2,
       refused + "Plasma has no desktop to set yet (is it still starting?)\n"},
      {"18446744073709551616 1", 2,
       refused + "the script answered \"18446744073709551616 1\" instead of a "
                 "count of desktops\n"},
      {"1 18446744073709551617", 2,
       refused + "the script answered \"1 18446744073709551617\" instead of a "
                 "count of desktops\n"},
      {"2 1", 2,
       refused + "the script answered \"2 1\" instead of a count of "
                 "desktops\n"},
      {"-1 1", 2,
       refused + "the script answered \"-1 1\" instead of a count of "
                 "desktops\n"},
      {"1 \x1b[2J", 2,
       refused + "the script answered \"1 \\x1B[2J\" instead of a count of "
                 "desktops\n"},
  };
  const std::string folder = make_test_dir("stand-in");
  make_picture(folder + "/a b.png", 0x123456);
  for (const row& r : rows) {
    SCOPED_TRACE(r.answer);
    {
      const std::lock_guard<std::mutex> lock(stand_in_mutex);
      stand_in_answer = r.answer;
      last_script.clear();
    }
    const program_result result =
        run_program({folder, {"XDG_CURRENT_DESKTOP=KDE"}});
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.err);
    const std::lock_guard<std::mutex> lock(stand_in_mutex);
    // The picture's URI reached the script as a literal.
    EXPECT_EQ(last_script.rfind("var uri = 'file:///", 0), 0u) << last_script;
    EXPECT_NE(last_script.find("/a%20b.png';"), std::string::npos)
        << last_script;
  }
}

}  // namespace
