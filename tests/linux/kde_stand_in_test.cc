// The real program against a stand-in plasmashell: a GDBus service in this
// process owning org.kde.plasmashell on the private session bus (see
// private-session), for answers the real shell does not give on demand. The
// real plasmashell's own rows are in kde_test.cc.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

namespace {

constexpr char plasma_interface_xml[] =
    "<node><interface name='org.kde.PlasmaShell'>"
    "<method name='evaluateScript'><arg type='s' direction='in'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

// What the stand-in answers to evaluateScript (to a script naming no
// picture, the one that lists the screens: stand_in_screens), and the last
// script it got that named one.
std::mutex stand_in_mutex;
std::string stand_in_answer;
std::string stand_in_screens;
std::string last_script;

void answer_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                 const gchar*, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer) {
  const char* script = nullptr;
  g_variant_get(parameters, "(&s)", &script);
  const std::lock_guard<std::mutex> lock(stand_in_mutex);
  const bool lists = strstr(script, "file:///") == nullptr;
  if (!lists) last_script = script;
  g_dbus_method_invocation_return_value(
      invocation,
      g_variant_new("(s)",
                    (lists ? stand_in_screens : stand_in_answer).c_str()));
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

// With --per-monitor the shell is asked for its desktops' screens first:
// each screen once (desktops of several activities share one), in layout
// order whatever order the shell lists them in, each desktop then given its
// screen's picture, leftmost the earlier. Only every listed screen holding
// its picture is success; a list or an answer that is not one is refused
// with what the shell said.
TEST_F(PlasmaStandIn, PerMonitorTakesOnlyScreensAndCountsItCanRead) {
  const std::string refused = "folderwall: KDE Plasma refused the wallpaper: ";
  const std::string two = "2\n0 0 0 1024 768\n1 1024 0 1280 1024\n";
  struct row {
    const char* what;
    std::string screens;
    const char* answer;
    int status;
    std::string err;  // its start, for a refusal that quotes the answer
    // Each screen's picture in the script, or none when it is not sent.
    std::vector<std::string> uris;
  };
  const row rows[] = {
      {"two screens", two, "2 2 2", 0, "", {"uris[0] = ", "uris[1] = "}},
      {"listed right one first",
       "2\n1 1024 0 1280 1024\n0 0 0 1024 768\n",
       "2 2 2",
       0,
       "",
       {"uris[0] = ", "uris[1] = "}},
      {"screen 1 left of screen 0",
       "2\n0 1024 0 1024 768\n1 0 0 1024 768\n",
       "2 2 2",
       0,
       "",
       {"uris[1] = ", "uris[0] = "}},
      {"a screen with desktops of two activities",
       "3\n0 0 0 1024 768\n1 1024 0 1280 1024\n0 0 0 1024 768\n",
       "3 3 2",
       0,
       "",
       {"uris[0] = ", "uris[1] = "}},
      {"one screen", "1\n0 0 0 1024 768\n", "1 1 1", 0, "", {"", "uris[0] = "}},
      {"a desktop that did not keep its picture",
       two,
       "1 2 1",
       2,
       refused + "Plasma kept the pictures on only 1 of 2 desktops\n",
       {"uris[0] = ", "uris[1] = "}},
      {"a desktop of another activity that did not keep its picture",
       "3\n0 0 0 1024 768\n1 1024 0 1280 1024\n0 0 0 1024 768\n",
       "2 3 2",
       2,
       refused + "Plasma kept the pictures on only 2 of 3 desktops\n",
       {"uris[0] = ", "uris[1] = "}},
      {"a screen left without its picture",
       two,
       "2 2 1",
       2,
       refused + "Plasma kept the pictures on only 1 of 2 screens\n",
       {"uris[0] = ", "uris[1] = "}},
      {"more set than there were",
       two,
       "3 2 2",
       2,
       refused +
           "the script answered \"3 2 2\" instead of a count of desktops\n",
       {"uris[0] = ", "uris[1] = "}},
      {"no desktop yet",
       "0\n",
       "",
       2,
       refused + "Plasma has no desktop to set yet (is it still starting?)\n",
       {}},
      {"a screen of no width",
       "1\n0 0 0 0 768\n",
       "",
       2,
       refused + "the script answered \"",
       {}},
      {"a place past an int",
       "1\n0 4294967296 0 1024 768\n",
       "",
       2,
       refused + "the script answered \"",
       {}},
      {"a negative screen",
       "1\n-1 0 0 1024 768\n",
       "",
       2,
       refused + "the script answered \"",
       {}},
      {"commas between the numbers",
       "1\n0,0,0,1024,768\n",
       "",
       2,
       refused + "the script answered \"",
       {}},
      {"a line cut short",
       "1\n0 0 0 1024\n",
       "",
       2,
       refused + "the script answered \"",
       {}},
      {"no count first",
       "0 0 0 1024 768\n",
       "",
       2,
       refused + "the script answered \"",
       {}},
      {"escape codes",
       "1\n0 0 0 1024 768\n\x1b[2J",
       "",
       2,
       refused + "the script answered \"",
       {}},
  };
  const std::string folder = make_test_dir("stand-in per monitor");
  make_picture(folder + "/a b.png", 0x123456);
  make_picture(folder + "/c.png", 0x654321);
  const std::string pictures[] = {"/a%20b.png';", "/c.png';"};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    {
      const std::lock_guard<std::mutex> lock(stand_in_mutex);
      stand_in_screens = r.screens;
      stand_in_answer = r.answer;
      last_script.clear();
    }
    const program_result result =
        run_program({folder, {"XDG_CURRENT_DESKTOP=KDE"}, {"--per-monitor"}});
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.out, "");
    if (r.err.empty() || r.err.back() == '\n') {
      EXPECT_EQ(result.err, r.err);
    } else {
      EXPECT_EQ(result.err.rfind(r.err, 0), 0u) << result.err;
      EXPECT_NE(result.err.find("\" instead of the desktops' screens\n"),
                std::string::npos)
          << result.err;
      EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    }
    const std::lock_guard<std::mutex> lock(stand_in_mutex);
    if (r.uris.empty()) {
      EXPECT_EQ(last_script, "");
      continue;
    }
    for (size_t i = 0; i < r.uris.size(); ++i) {
      if (r.uris[i].empty()) {
        EXPECT_EQ(last_script.find(pictures[i]), std::string::npos)
            << last_script;
        continue;
      }
      const size_t at = last_script.find(r.uris[i] + "'file:///");
      ASSERT_NE(at, std::string::npos) << r.uris[i] << "\n" << last_script;
      EXPECT_EQ(last_script.find(pictures[i], at),
                last_script.find('\n', at) - pictures[i].size())
          << r.uris[i] << "\n"
          << last_script;
    }
  }
}

}  // namespace
