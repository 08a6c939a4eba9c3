// The real program with -C and --notify, in a private session with a real
// notification daemon (dunst, started by desktops/dunst.sh) and real dconf:
// what reaches the daemon, read back through dbus-monitor and dunstctl.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

namespace {

// Goes into the environment of the program being run, not of this test, and leads it to the key
// that picture_uri reads.
constexpr char gnome[] = "XDG_CURRENT_DESKTOP=GNOME";

std::string picture_uri() {
  GSettings* settings = g_settings_new("org.gnome.desktop.background");
  gchar* value = g_settings_get_string(settings, "picture-uri");
  // The string from GSettings belongs to the caller, so it is copied before being freed.
  std::string text = value;
  g_free(value);
  g_object_unref(settings);
  return text;
}

void set_picture_uri(const std::string& uri) {
  GSettings* settings = g_settings_new("org.gnome.desktop.background");
  g_settings_set_string(settings, "picture-uri", uri.c_str());
  // GSettings writes in the background. Without waiting here, a run started next could finish
  // before the value arrives, and the late write would then cover what the run had set.
  g_settings_sync();
  g_object_unref(settings);
}

std::string markup_escaped(const std::string& text) {
  // The -1 tells GLib to read up to the terminating zero. The result is newly allocated and has to
  // be freed.
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

// Every notification dunst holds: shown, waiting and in its history.
int dunst_count() {
  // Adding up all three states keeps the total steady when a notification moves from displayed to
  // history between two counts, so a rise of one means one new notification.
  int total = 0;
  for (const char* which : {"displayed", "waiting", "history"}) {
    const program_result count = run_command({"dunstctl", "count", which});
    EXPECT_EQ(count.status, 0) << count.err;
    // atoi gives 0 for text that is not a number; a failed dunstctl is reported by the check
    // above.
    total += atoi(count.out.c_str());
  }
  return total;
}

// dbus-monitor watching the calls of org.freedesktop.Notifications. A
// GetServerInformation call of our own marks a point: once the log shows
// it, every call made before it is in the log too.
class notify_monitor {
 public:
  // The child process sends its output to the log and becomes dbus-monitor, while the parent waits
  // for a first mark before the constructor returns.
  notify_monitor() : log_(make_test_dir("monitor") + "/log") {
    pid_ = fork();
    if (pid_ == 0) {
      // _exit leaves without running the exit handlers and flushing the buffers that the child
      // copied from the test process.
      if (freopen(log_.c_str(), "w", stdout) == nullptr) _exit(126);
      // Output to a file is normally held back in large blocks; line buffering lets a marker reach
      // the log soon after its call.
      execlp("stdbuf", "stdbuf", "-oL", "dbus-monitor", "--session",
             "type='method_call',interface='org.freedesktop.Notifications'",
             nullptr);
      _exit(127);
    }
    // Shows that dbus-monitor is listening before a test makes its first call. Anything seen so
    // far is dropped and not reported later.
    calls_since_mark();
  }
  ~notify_monitor() {
    kill(pid_, SIGTERM);
    // Collects the ended child, so that no zombie process is left behind.
    waitpid(pid_, nullptr, 0);
  }

  // The Notify calls seen since the last mark, each from its first line
  // ("method call ...") to the last argument.
  std::vector<std::string> calls_since_mark() {
    const std::string marker = "member=GetServerInformation";
    // Asks for one marker more than were counted before; older ones stay in the log and cannot
    // satisfy this wait.
    ++marks_;
    // Up to 200 rounds with a 25 ms pause, so about five seconds plus the time that the commands
    // take.
    for (int i = 0; i < 200; ++i) {
      // The marker call is repeated every 20 rounds, because one made before dbus-monitor was
      // listening never gets into the log.
      if (i % 20 == 0) {
        run_command({"gdbus", "call", "--session", "--dest",
                     "org.freedesktop.Notifications", "--object-path",
                     "/org/freedesktop/Notifications", "--method",
                     "org.freedesktop.Notifications.GetServerInformation"});
      }
      const std::string text = read_bytes(log_);
      size_t seen = 0;
      for (size_t at = text.find(marker); at != std::string::npos;
           at = text.find(marker, at + 1)) {
        ++seen;
      }
      if (seen >= marks_) {
        // Takes the number found, not the number asked for, since a repeated call may have put
        // several markers in the log.
        marks_ = seen;
        return notify_calls(text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The failure is recorded here because the empty list returned next would otherwise pass for
    // "no notification" in the tests that expect none.
    ADD_FAILURE() << "dbus-monitor never showed the marker";
    return {};
  }

 private:
  // Cuts the log, from where the last reading stopped, into pieces that each begin with "method
  // call ", and keeps those whose member is Notify.
  std::vector<std::string> notify_calls(const std::string& text) {
    std::vector<std::string> calls;
    const std::string head = "method call ";
    for (size_t at = text.find(head, done_); at != std::string::npos;) {
      const size_t next = text.find("\nmethod call ", at);
      const std::string call = text.substr(
          at, next == std::string::npos ? std::string::npos : next + 1 - at);
      // The line break in the search text makes Notify the whole member name at the end of its
      // line, not the beginning of a longer one.
      if (call.find("member=Notify\n") != std::string::npos) {
        // Drops the header line, whose sender and serial differ between calls, and leaves just the
        // arguments that notify_arguments spells out.
        calls.push_back(call.substr(call.find('\n') + 1));
      }
      if (next == std::string::npos) break;
      // Steps over the line break, so that at stands on the next "method call " again.
      at = next + 1;
    }
    done_ = text.size();
    return calls;
  }

  std::string log_;
  pid_t pid_;
  // Markers counted in the log so far, over its whole length.
  size_t marks_ = 0;
  // Length of the log already handed out; starting there keeps a call from being returned twice.
  size_t done_ = 0;
};

// The arguments of a Notify call as dbus-monitor prints them.
std::string notify_arguments(
    const std::string& body,
    const std::string& summary = "Wallpaper not changed") {
  // Compared as a whole, spacing included, so an added hint or action fails the test too. In the
  // notification standard, the uint32 0 replaces no earlier notification, the int32 -1 leaves the
  // display time to the daemon, and urgency 1 is normal.
  return "   string \"folderwall\"\n"
         "   uint32 0\n"
         "   string \"preferences-desktop-wallpaper\"\n"
         "   string \"" +
         summary +
         "\"\n"
         "   string \"" +
         body +
         "\"\n"
         "   array [\n"
         "      string \"default\"\n"
         "      string \"\"\n"
         "   ]\n"
         "   array [\n"
         "      dict entry(\n"
         "         string \"desktop-entry\"\n"
         "         variant             string \"folderwall\"\n"
         "      )\n"
         "      dict entry(\n"
         "         string \"urgency\"\n"
         "         variant             byte 1\n"
         "      )\n"
         "   ]\n"
         "   int32 -1\n";
}

// The lines of stderr that say why ("folderwall: ..."), as a notification
// body gives them: without the prefix, begun with a capital, and without
// the "wallpaper was not changed" that the summary says.
std::string reasons_of(const std::string& err) {
  const std::string prefix = "folderwall: ";
  const std::string unchanged = "; the wallpaper was not changed";
  std::istringstream lines(err);
  std::string reasons;
  for (std::string line; std::getline(lines, line);) {
    // Passes over lines such as "Try 'folderwall --help'.", which give no reason and so are not
    // expected in the body.
    if (line.rfind(prefix, 0) != 0) continue;
    line.erase(0, prefix.size());
    // Being longer than the ending keeps the subtraction from going below zero. "no room; the
    // wallpaper was not changed" would become "no room", then "No room" with its capital.
    if (line.size() > unchanged.size() &&
        line.compare(line.size() - unchanged.size(), unchanged.size(),
                     unchanged) == 0) {
      line.erase(line.size() - unchanged.size());
    }
    // toupper is defined only for unsigned char values and EOF; a UTF-8 byte in a plain char can
    // be negative.
    line[0] = static_cast<char>(toupper(static_cast<unsigned char>(line[0])));
    reasons += line + "\n";
  }
  return reasons;
}

// Every test starts from an address that no run here would set, so a wallpaper left alone can be
// told from one that was written.
class Notify : public testing::Test {
 protected:
  void SetUp() override { set_picture_uri("file:///sentinel.png"); }
};

// Each row is run twice. The plain run must send nothing, and it supplies the stderr from which
// the notification's body is worked out; the second run adds --notify and must differ in the
// notification alone.
TEST_F(Notify, OneNotificationWithTheReasonWheneverTheWallpaperStays) {
  struct row {
    const char* what;
    program_run run;  // without --notify; the row adds it
    int status;
    const char* body_reasons;  // nullptr: stderr's lines, as reasons_of
    const char* folder;        // named in the body; nullptr: run.folder
  };
  const std::string rule =
      "Pictures end in .jpg .jpeg .png .gif .bmp .tiff .webp .avif .heic .heif "
      ".jxl, written all in "
      "lower or all in upper case\n";
  // Both the folder and the picture carry characters that are special in markup, so escaping is
  // tested in the reason and in the Folder line.
  const std::string hostile = make_test_dir("hostile a&b <i>");
  make_broken_picture(hostile + "/a&b <i>x.png", broken_picture::text);
  const std::string pictures = make_test_dir("pictures");
  make_picture(pictures + "/a.png", 0x102030);
  const std::string only_notes = make_test_dir("no pictures");
  write_bytes(only_notes + "/notes.txt", "none\n");
  const std::string empty = make_test_dir("empty");
  const std::string left_out =
      "No picture in this folder\nLeft out: notes.txt\n" + rule;
  const std::string nothing = "No picture in this folder\n" + rule;
  const std::string missing = pictures + "/no such folder";
  // The rows keep pointers into the strings above, which must therefore outlive the table. Status
  // 0 does not mean silence: a folder without pictures ends with 0, leaves the wallpaper alone and
  // still notifies.
  const row rows[] = {
      {"nothing showable", {hostile, {gnome}}, 2, nullptr, nullptr},
      {"no picture in the folder",
       {only_notes, {gnome}},
       0,
       left_out.c_str(),
       nullptr},
      {"an empty folder", {empty, {gnome}}, 0, nothing.c_str(), nullptr},
      {"dconf not in use",
       {pictures, {gnome, "GSETTINGS_BACKEND=memory"}},
       2,
       nullptr,
       nullptr},
      {"no supported desktop",
       {pictures, {"XDG_CURRENT_DESKTOP=Foo"}},
       4,
       nullptr,
       nullptr},
      {"-C folder that cannot be entered",
       {pictures, {gnome}, {"-C", missing}},
       1,
       nullptr,
       missing.c_str()},
      {"folder removed under it",
       {make_test_dir("gone"), {gnome}, {}, true},
       1,
       nullptr,
       "."},
      {"usage error", {pictures, {gnome}, {"-x"}}, 64, nullptr, nullptr},
  };
  // Created before the first run, so that no call can come too early to be logged.
  notify_monitor monitor;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The run takes this folder away, so it has to be made afresh before each of the two runs.
    if (r.run.remove_folder_first) make_test_dir("gone");
    const program_result plain = run_program(r.run);
    EXPECT_EQ(monitor.calls_since_mark().size(), 0u)
        << "a notification without --notify";
    const int before = dunst_count();
    program_run notifying = r.run;
    if (r.run.remove_folder_first) make_test_dir("gone");
    // Placed in front of the row's own arguments, so in the usage row --notify has been given
    // before "-x" is met.
    notifying.args.insert(notifying.args.begin(), "--notify");
    const program_result result = run_program(notifying);

    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_EQ(plain.status, r.status) << plain.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, plain.err);
    // Without this, two runs that both said nothing would pass the comparison above.
    EXPECT_NE(plain.err, "");
    const std::string reasons =
        r.body_reasons ? r.body_reasons : reasons_of(plain.err);
    EXPECT_EQ(reasons.find("not changed"), std::string::npos)
        << "the body repeats the summary";
    // Reasons and folder are escaped together. Each reason ends its own line, so "Folder: " begins
    // a new one.
    const std::string body = markup_escaped(
        reasons + "Folder: " + (r.folder ? r.folder : r.run.folder));
    const std::vector<std::string> calls = monitor.calls_since_mark();
    // Fatal, since calls[0] is read next. The mark after the plain run has already cleared the
    // earlier calls, so this one belongs to the run with --notify.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], notify_arguments(body));
    // The log shows only that the call was sent; dunst's own count shows that it was taken in.
    EXPECT_EQ(dunst_count(), before + 1);
    EXPECT_EQ(picture_uri(), "file:///sentinel.png");
  }
}

// dunst shows the body as markup: a name's own tags must arrive escaped. A
// file name cannot hold the '/' of "</i>", a path can: a folder that is not
// there, and a picture named with the rest.
TEST_F(Notify, TheDaemonGetsTheNamesMarkupEscaped) {
  const std::string folder = make_test_dir("escaped");
  make_broken_picture(folder + "/a&b <i>x.png", broken_picture::text);
  struct row {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* body_has;
  };
  const row rows[] = {
      {"a picture's name",
       {"--notify"},
       2,
       "Skipped a&amp;b &lt;i&gt;x.png: not a picture that can be shown"},
      {"a folder's path",
       {"--notify", "-C", folder + "/a&b <i>x</i>.png"},
       1,
       "/escaped/a&amp;b &lt;i&gt;x&lt;/i&gt;.png: No such file or "
       "directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(run_command({"dunstctl", "close-all"}).status, 0);
    const program_result result = run_program({folder, {gnome}, r.args});
    EXPECT_EQ(result.status, r.status) << result.err;
    // Closing the popup moves it into the history, the one list that is read back here.
    ASSERT_EQ(run_command({"dunstctl", "close-all"}).status, 0);
    const program_result history = run_command({"dunstctl", "history"});
    ASSERT_EQ(history.status, 0) << history.err;
    // The newest notification comes first.
    const size_t body = history.out.find("\"body\"");
    ASSERT_NE(body, std::string::npos) << history.out;
    // Limits the search to the text after the first body, so that older entries further down the
    // history cannot supply the match.
    const std::string newest = history.out.substr(body, 600);
    EXPECT_NE(newest.find(r.body_has), std::string::npos) << newest;
    EXPECT_EQ(newest.find("<i>"), std::string::npos) << newest;
  }
}

TEST_F(Notify, NoneWhenTheWallpaperIsSet) {
  const std::string folder = make_test_dir("set");
  make_picture(folder + "/a.png", 0x405060);
  // The broken picture comes last in the folder, so the run has to pass over it and fall back to
  // a.png. That puts a line on stderr, which alone must not cause a notification.
  make_broken_picture(folder + "/b.png", broken_picture::empty);
  notify_monitor monitor;
  const int before = dunst_count();
  const program_result result =
      run_program({folder, {gnome}, {"--notify", "-C", folder}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("folderwall: skipped b.png"), std::string::npos)
      << result.err;
  EXPECT_EQ(monitor.calls_since_mark().size(), 0u);
  EXPECT_EQ(dunst_count(), before);
  // GLib builds the expected address, with the path percent-encoded where needed. The string is
  // ours to free.
  gchar* uri = g_filename_to_uri((folder + "/a.png").c_str(), nullptr, nullptr);
  EXPECT_EQ(picture_uri(), uri);
  g_free(uri);
}

// --next and --random set a picture but cannot keep the folder's place (a
// file where the state folder goes), so the next run repeats it: with
// --notify that line is shown too, headed as a change.
TEST_F(Notify, APlaceThatCannotBeKeptIsShownThoughTheWallpaperChanged) {
  const std::string folder = make_test_dir("place not kept");
  make_picture(folder + "/a.png", 0x405060);
  const std::string state = make_test_dir("state home");
  // A plain file takes the name that the state folder needs, so keeping the place fails with "Not
  // a directory".
  write_bytes(state + "/folderwall", "not a folder\n");
  notify_monitor monitor;
  for (const char* choice : {"--next", "--random"}) {
    SCOPED_TRACE(choice);
    // The round before has set a.png; without the reset its leftover value would satisfy the check
    // below even if this run set nothing.
    set_picture_uri("file:///sentinel.png");
    const program_result result = run_program(
        {folder, {gnome, "XDG_STATE_HOME=" + state}, {"--notify", choice}});
    const std::string line = "cannot keep this folder's place in " + state +
                             "/folderwall: Not a directory";
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "folderwall: " + line + "\n");
    const std::vector<std::string> calls = monitor.calls_since_mark();
    ASSERT_EQ(calls.size(), 1u);
    // Swaps the first letter for a capital, as in "Cannot keep ...", the form that a reason has in
    // a body. This is the one case here with a summary that reports a change.
    EXPECT_EQ(calls[0],
              notify_arguments(
                  markup_escaped("C" + line.substr(1) + "\nFolder: " + folder),
                  "Wallpaper changed, but its place in the "
                  "folder is not kept"));
    gchar* uri =
        g_filename_to_uri((folder + "/a.png").c_str(), nullptr, nullptr);
    EXPECT_EQ(picture_uri(), uri);
    g_free(uri);
  }
}

// A message bus of its own with no service folders, so that nothing on it
// can be activated; ended with the object.
class private_bus {
 public:
  // Starts dbus-daemon with a pipe as its output and reads the address that it prints. The read
  // blocks until the line arrives, so the address can be used once the constructor returns.
  private_bus() {
    const std::string dir = make_test_dir("private-bus");
    const std::string config = dir + "/bus.conf";
    // A random socket name: the test folder's path is too long for one.
    write_bytes(config,
                "<busconfig><type>session</type>"
                "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                "<policy context='default'>"
                "<allow send_destination='*' eavesdrop='true'/>"
                "<allow eavesdrop='true'/><allow own='*'/>"
                "</policy></busconfig>\n");
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      // With --nofork the daemon stays in the process that was forked, so pid_ is the one to end
      // later.
      execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=1",
             ("--config-file=" + config).c_str(), nullptr);
      _exit(127);
    }
    // While the parent held this end open, the read below would never see the end of the pipe if
    // the daemon quit without printing, and the test would hang.
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
  }
  ~private_bus() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_;
  std::string address_;
};

// Owns org.freedesktop.Notifications on address and never answers a Notify:
// what a hung daemon does.
class silent_daemon {
 public:
  // Runs its own main loop on a second thread, because the test's thread is blocked in run_program
  // while the call comes in. The constructor returns only after the thread has asked for the name.
  explicit silent_daemon(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    GAsyncQueue* ready = g_async_queue_new();
    thread_ = std::thread([this, address, ready] {
      // GDBus delivers calls in the context that is the thread's default when the object is
      // registered; it must be this one, which loop_ runs.
      g_main_context_push_thread_default(context_);
      bus_ = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(
              G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.Notifications'>"
          "<method name='Notify'><arg type='s'/><arg type='u'/>"
          "<arg type='s'/><arg type='s'/><arg type='s'/><arg type='as'/>"
          "<arg type='a{sv}'/><arg type='i'/>"
          "<arg type='u' direction='out'/></method>"
          "</interface></node>",
          nullptr);
      static const GDBusInterfaceVTable keeps_every_call = {
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
             const gchar*, GVariant*, GDBusMethodInvocation* invocation,
             gpointer self) {
            // Neither a value nor an error is returned, so the caller goes on waiting until its
            // own time limit.
            static_cast<silent_daemon*>(self)->held_.push_back(invocation);
          },
          nullptr,
          nullptr,
          {}};
      // The object is registered before the name is requested, so whoever finds the name finds
      // Notify behind it.
      g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                        node->interfaces[0], &keeps_every_call,
                                        this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
      // Wakes the constructor. The queue accepts no null pointer, so this serves as the token, and
      // its value is not used.
      g_async_queue_push(ready, this);
      g_main_loop_run(loop_);
      // Reached once the destructor stops the loop. Returning a value also gives up each
      // invocation, which would otherwise leak.
      for (GDBusMethodInvocation* invocation : held_) {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u)", 1u));
      }
      // Replies are only queued until now; they are sent before the connection is let go.
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
      g_main_context_pop_thread_default(context_);
    });
    g_async_queue_pop(ready);
    g_async_queue_unref(ready);
  }
  ~silent_daemon() {
    g_main_loop_quit(loop_);
    // The thread uses the loop, the context and the held calls until its end, so it must be over
    // before these are released.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  size_t calls() const { return held_.size(); }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  // Calls received and left unanswered, kept until shutdown.
  std::vector<GDBusMethodInvocation*> held_;
  std::thread thread_;
};

// Foo is not a supported desktop, so each run ends with status 4 and has something to report. With
// --notify, status and output must stay the same whatever state the bus is in.
TEST_F(Notify, NoBusOrNoDaemonChangesNothingElse) {
  const std::string folder = make_test_dir("unchanged");
  make_picture(folder + "/a.png", 0x708090);
  // A dbus-launch that only leaves a mark: a notification must not start a
  // bus of its own where there is none.
  const std::string bin = make_test_dir("bin");
  const std::string launched = bin + "/launched";
  write_bytes(bin + "/dbus-launch", "#!/bin/sh\ntouch '" + launched + "'\n");
  // The script needs its execute bit: if it could not be run, the missing mark would prove
  // nothing.
  std::filesystem::permissions(bin + "/dbus-launch",
                               std::filesystem::perms::owner_all);
  private_bus empty_bus;
  private_bus hung_bus;
  // Declared after hung_bus, so it is destroyed first and can still send its last replies over a
  // living bus.
  silent_daemon silent(hung_bus.address());
  struct row {
    const char* what;
    std::vector<std::string> env;
    double min_seconds;  // the run must wait at least this long
  };
  const row rows[] = {
      {"no bus at that address",
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
       0},
      {"no bus address at all",
       {"DBUS_SESSION_BUS_ADDRESS", "PATH=" + bin + ":" + getenv("PATH")},
       0},
      {"a bus without a daemon",
       {"DBUS_SESSION_BUS_ADDRESS=" + empty_bus.address()},
       0},
      {"a daemon that never answers",
       {"DBUS_SESSION_BUS_ADDRESS=" + hung_bus.address()},
       0.9},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> env = r.env;
    env.push_back("XDG_CURRENT_DESKTOP=Foo");
    const program_result plain = run_program({folder, env});
    // A steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const program_result result = run_program({folder, env, {"--notify"}});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_EQ(result.status, plain.status);
    EXPECT_EQ(result.out, plain.out);
    EXPECT_EQ(result.err, plain.err);
    // The lower limit of 0.9 seconds shows that the run did wait for the silent daemon; the upper
    // one shows that it gives up and does not hang.
    EXPECT_GE(seconds, r.min_seconds);
    EXPECT_LT(seconds, 3.0);
  }
  EXPECT_FALSE(std::filesystem::exists(launched));
  // One call from the single --notify run on that bus: the plain run sends none, and the
  // unanswered call is not tried again.
  EXPECT_EQ(silent.calls(), 1u);
}

TEST(EnterFolder, DashCIsTheSameRunAsInsideTheFolder) {
  const std::string parent = make_test_dir("parent");
  const std::string folder = parent + "/壁纸 with space";
  make_dir(folder);
  make_picture(folder + "/a.png", 0x111111);
  make_picture(folder + "/b.jpg", 0x222222, 16, 16, "jpeg");
  // The broken last picture makes the reference run write to stderr, so the comparison of messages
  // below has something to compare.
  make_broken_picture(folder + "/c.png", broken_picture::text);
  const std::string elsewhere = make_test_dir("elsewhere");
  // A picture of its own here means that a run that ignored -C would set z.png and be noticed.
  make_picture(elsewhere + "/z.png", 0x333333);
  set_picture_uri("file:///sentinel.png");
  const program_result inside = run_program({folder, {gnome}});
  const std::string set_inside = picture_uri();
  ASSERT_EQ(inside.status, 0) << inside.err;
  // Otherwise rows that set nothing could agree with a reference run that set nothing.
  ASSERT_NE(set_inside, "file:///sentinel.png");
  struct row {
    const char* what;
    program_run run;
  };
  const row rows[] = {
      {"absolute, from another folder", {elsewhere, {gnome}, {"-C", folder}}},
      {"relative, from the parent",
       {parent, {gnome}, {"-C", "壁纸 with space"}}},
      {"through a link", {elsewhere, {gnome}, {"-C", parent + "/link"}}},
      {"after --notify", {elsewhere, {gnome}, {"--notify", "-C", folder}}},
  };
  // The table holds just the link's path, so making the link now is early enough. Its row expects
  // the same address as the run inside the folder, so the saved path must not go through the link.
  make_symlink(folder, parent + "/link");
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set_picture_uri("file:///sentinel.png");
    const std::string before = folder_snapshot(folder);
    const program_result result = run_program(r.run);
    EXPECT_EQ(result.status, inside.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, inside.err);
    EXPECT_EQ(picture_uri(), set_inside);
    EXPECT_EQ(folder_snapshot(folder), before);
  }
}

TEST(EnterFolder, AFolderThatCannotBeEnteredIsStatusOneWithItsReason) {
  const std::string dir = make_test_dir("cannot-enter");
  write_bytes(dir + "/file.png", "not a folder");
  struct row {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // stderr, exactly
  };
  // Status 1 is a folder that cannot be entered, 64 a wrong command line. Control characters must
  // come out as visible text: the escape byte in the name is printed as the four characters \x1B,
  // so it cannot act on a terminal.
  const row rows[] = {
      {"missing",
       {"-C", dir + "/missing"},
       1,
       "folderwall: cannot enter the folder " + dir +
           "/missing: No such file or directory\n"},
      {"a file",
       {"-C", "file.png"},
       1,
       "folderwall: cannot enter the folder file.png: Not a directory\n"},
      {"empty name",
       {"-C", ""},
       1,
       "folderwall: cannot enter the folder : No such file or directory\n"},
      {"control characters",
       {"-C", "no\x1b]0;x\x07"},
       1,
       "folderwall: cannot enter the folder no\\x1B]0;x\\x07: No such file or "
       "directory\n"},
      {"two folders",
       {"-C", dir, "-C", dir},
       64,
       "folderwall: unexpected argument '-C': give one folder only\n"
       "Try 'folderwall --help'.\n"},
      {"a folder and -C",
       {dir, "-C", dir},
       64,
       "folderwall: unexpected argument '-C': give one folder only\n"
       "Try 'folderwall --help'.\n"},
      {"--help extra",
       {"--help", "extra"},
       64,
       "folderwall: unexpected argument 'extra': --help takes no arguments\n"
       "Try 'folderwall --help'.\n"},
  };
  // Set once for all rows, since each has to leave it as it is; a row that changed it would also
  // fail those after it.
  set_picture_uri("file:///sentinel.png");
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const program_result result = run_program({dir, {gnome}, r.args});
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.err);
    EXPECT_EQ(picture_uri(), "file:///sentinel.png");
  }
}

}  // namespace
