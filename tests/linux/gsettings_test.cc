// The real program against real dconf, in a private D-Bus session (see
// private-session): what it stores for each GSettings desktop, that it is one
// change, and that every refusal is reported as one.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "huge_picture.h"
#include "picture_support.h"

namespace {

constexpr char gnome_schema[] = "org.gnome.desktop.background";
constexpr char sentinel_uri[] = "file:///folderwall-sentinel.png";

struct desktop_keys {
  const char* xdg_current_desktop;
  const char* schema;
  const char* key;
  const char* dark_key;  // set to the same value, or nullptr
  bool uri;              // a file:// URI rather than the plain path
};

// The three sets of keys, each under the name its own session gives.
const desktop_keys desktops[] = {
    {"GNOME", gnome_schema, "picture-uri", "picture-uri-dark", true},
    {"X-Cinnamon", "org.cinnamon.desktop.background", "picture-uri", nullptr,
     true},
    {"MATE", "org.mate.background", "picture-filename", nullptr, false},
};

// Other sessions' names for them (the desktop-table test covers the
// matching itself): each gets one run.
struct desktop_alias {
  const char* xdg_current_desktop;
  const desktop_keys& keys;
};
const desktop_alias aliases[] = {
    {"ubuntu:GNOME", desktops[0]}, {"Unity", desktops[0]},
    {"Pantheon", desktops[0]},     {"Budgie:GNOME", desktops[0]},
    {"Cinnamon", desktops[1]},
};

std::string read_key(const char* schema, const char* key) {
  GSettings* settings = g_settings_new(schema);
  gchar* value = g_settings_get_string(settings, key);
  std::string text = value;
  g_free(value);
  g_object_unref(settings);
  return text;
}

void write_key(const char* schema, const char* key, const std::string& value) {
  GSettings* settings = g_settings_new(schema);
  g_settings_set_string(settings, key, value.c_str());
  g_settings_sync();
  g_object_unref(settings);
}

void write_sentinels() {
  for (const desktop_keys& d : desktops) {
    write_key(d.schema, d.key, d.uri ? sentinel_uri : "/sentinel.png");
    if (d.dark_key) write_key(d.schema, d.dark_key, sentinel_uri);
  }
}

std::string path_of_uri(const std::string& uri) {
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  std::string text = path ? path : "(not a file URI: " + uri + ")";
  g_free(path);
  return text;
}

// Pictures that must be passed over wherever the listing puts them.
void add_decoys(const std::string& folder) {
  make_broken_picture(folder + "/zz notes.png", broken_picture::text);
  make_broken_picture(folder + "/zz empty.jpg", broken_picture::empty);
  make_broken_picture(folder + "/zz cut.png", broken_picture::cut_in_header);
  make_picture(folder + "/zz bad \xff name.png", 0xff0000);
  make_dir(folder + "/zz album.png");
  make_picture(folder + "/zz album.png/inside.png", 0xff0000);
  make_symlink(folder + "/missing.png", folder + "/zz broken link.png");
}

// The desktop's keys hold path: as a URI ending in uri_tail where it takes
// URIs, the dark key the same value.
void expect_stored(const desktop_keys& d, const std::string& path,
                   const std::string& uri_tail) {
  const std::string stored = read_key(d.schema, d.key);
  if (d.uri) {
    EXPECT_EQ(path_of_uri(stored), path);
    EXPECT_EQ(stored.rfind("file:///", 0), 0u) << stored;
    EXPECT_EQ(
        stored.substr(stored.size() - std::min(stored.size(), uri_tail.size())),
        uri_tail);
  } else {
    EXPECT_EQ(stored, path);
  }
  if (d.dark_key) {
    EXPECT_EQ(read_key(d.schema, d.dark_key), stored);
  }
}

// Each line of err is a "skipped" line.
void expect_only_skips(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.rfind("folderwall: skipped zz ", 0), 0u) << line;
  }
}

class GSettingsDesktops : public testing::Test {
 protected:
  void SetUp() override { write_sentinels(); }
};

TEST_F(GSettingsDesktops, StoresTheOnlyShowablePictureExactlyForEachDesktop) {
  struct row {
    const char* what;
    std::string folder;
    std::string name;
    std::string uri_tail;  // how the URI must end
  };
  const std::string picture_outside = make_test_dir("outside") + "/real.png";
  make_picture(picture_outside, 0x00ff00);
  const row rows[] = {
      {"hash", "hash", "a#b.png", "/a%23b.png"},
      {"percent", "percent", "100%.png", "/100%25.png"},
      {"percent 20", "percent20", "a%20b.png", "/a%2520b.png"},
      {"question mark", "question", "why?.PNG", "/why%3F.PNG"},
      {"spaces", "spaces", " two  spaces .jpg", "/%20two%20%20spaces%20.jpg"},
      {"quotes", "quotes", "it's \"q\".png", "/it's%20%22q%22.png"},
      {"CJK", "cjk", "壁纸.png", "/%E5%A3%81%E7%BA%B8.png"},
      {"emoji", "emoji", "🌊.jpeg", "/%F0%9F%8C%8A.jpeg"},
      {"link to a picture", "link", "link.png", "/link.png"},
      {"odd folder name", "dir #1 %20 ?", "plain.png",
       "/dir%20%231%20%2520%20%3F/plain.png"},
  };
  for (const row& r : rows) {
    const std::string folder = make_test_dir(r.folder);
    const std::string path = folder + "/" + r.name;
    if (r.name == "link.png") {
      make_symlink(picture_outside, path);
    } else {
      make_picture(path, 0x0000ff, 16, 16,
                   r.name.find(".jp") != std::string::npos ? "jpeg" : "png");
    }
    add_decoys(folder);
    const std::string before = folder_snapshot(folder);
    for (const desktop_keys& d : desktops) {
      SCOPED_TRACE(std::string(r.what) + " on " + d.xdg_current_desktop);
      const program_result result = run_program(
          {folder,
           {std::string("XDG_CURRENT_DESKTOP=") + d.xdg_current_desktop}});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "");
      expect_only_skips(result.err);
      expect_stored(d, path, r.uri_tail);
      EXPECT_EQ(folder_snapshot(folder), before);
    }
  }
}

// Windows lists a folder in name order, ignoring case; readdir's hash order
// must not decide. The expected picture comes from the test's own comparison.
TEST_F(GSettingsDesktops, TakesTheLastPictureInWindowsOrder) {
  // Each row: the picture Windows lists last, then the others.
  const std::vector<std::vector<std::string>> rows = {
      {"z_a.png", "zza.png", "z0.png"},
      {"photo9.png", "photo10.png", "photo1.png"},
      {"Banana.png", "apple.png", "avocado.png"},
      {"été.png", "f.png", "e.png"},
      {"sea.png", "sea-2.png", "sea 3.png"},
  };
  for (const std::vector<std::string>& names : rows) {
    SCOPED_TRACE(names[0]);
    const std::string folder = make_test_dir("order " + names[0]);
    for (const std::string& name : names) {
      make_picture(folder + "/" + name, 0x204060);
    }
    const std::string last =
        last_listed(folder, std::set<std::string>(names.begin(), names.end()));
    EXPECT_EQ(last, names[0]);
    const program_result result =
        run_program({folder, {"XDG_CURRENT_DESKTOP=GNOME"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
              folder + "/" + last);
  }
}

// "folderwall FOLDER" is "folderwall -C FOLDER", run from anywhere.
TEST_F(GSettingsDesktops, AFolderOperandIsTheFolderToUse) {
  const std::string folder = make_test_dir("operand folder");
  make_picture(folder + "/only.png", 0x405060);
  const std::string elsewhere = make_test_dir("operand elsewhere");
  make_picture(elsewhere + "/other.png", 0x605040);
  for (const std::vector<std::string>& args : {std::vector<std::string>{folder},
                                               {"--notify", folder},
                                               {"--", folder},
                                               {"-C", folder}}) {
    SCOPED_TRACE(args.front());
    write_sentinels();
    const program_result result =
        run_program({elsewhere, {"XDG_CURRENT_DESKTOP=GNOME"}, args});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
              folder + "/only.png");
  }
}

TEST_F(GSettingsDesktops, EachAliasSetsItsDesktopsKeysAndNoOthers) {
  const std::string folder = make_test_dir("aliases");
  const std::string path = folder + "/a #1.png";
  make_picture(path, 0x0000ff);
  for (const desktop_alias& alias : aliases) {
    SCOPED_TRACE(alias.xdg_current_desktop);
    write_sentinels();
    const program_result result = run_program(
        {folder,
         {std::string("XDG_CURRENT_DESKTOP=") + alias.xdg_current_desktop}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_stored(alias.keys, path, "/a%20%231.png");
    for (const desktop_keys& d : desktops) {
      if (&d == &alias.keys) continue;
      EXPECT_EQ(read_key(d.schema, d.key),
                d.uri ? sentinel_uri : "/sentinel.png")
          << d.xdg_current_desktop << " was changed";
    }
  }
}

// Every key of a schema with its value, one per line.
std::string schema_values(const char* schema_id) {
  GSettingsSchema* schema = g_settings_schema_source_lookup(
      g_settings_schema_source_get_default(), schema_id, TRUE);
  GSettings* settings = g_settings_new(schema_id);
  gchar** keys = g_settings_schema_list_keys(schema);
  std::string text;
  for (gchar** key = keys; *key != nullptr; ++key) {
    GVariant* value = g_settings_get_value(settings, *key);
    gchar* printed = g_variant_print(value, FALSE);
    text += std::string(*key) + "=" + printed + "\n";
    g_free(printed);
    g_variant_unref(value);
  }
  g_strfreev(keys);
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  return text;
}

// `gsettings monitor SCHEMA KEY` prints a line for each change of the key
// that reaches dconf, in order, with the value the key holds when it gets
// to it (under load, a later one's).
TEST_F(GSettingsDesktops, MakesExactlyOneChangeForAFolderOfPictures) {
  const std::string folder = make_test_dir("many");
  for (int i = 0; i < 12; ++i) {
    make_picture(folder + "/p" + std::to_string(i) + ".png", 0x010101 * i);
  }
  const std::string log = make_test_dir("monitor") + "/log";
  // Line-buffered, so that each change is in the log as soon as it is seen.
  const pid_t monitor = start_daemon(
      {"stdbuf", "-oL", "gsettings", "monitor", gnome_schema, "picture-uri"},
      {}, log);
  // Marker changes, until the log shows the last one's value: every change
  // before it has its line then. Returns how many changes it made.
  auto wait_for_marker = [&](const std::string& marker) {
    for (int i = 0; i < 100; ++i) {
      // A new value each time: writing the same one again shows nothing.
      const std::string value = marker + std::to_string(i);
      write_key(gnome_schema, "picture-uri", value);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (read_bytes(log).find(marker) == std::string::npos) continue;
      for (int wait = 0; wait < 100; ++wait) {
        if (read_bytes(log).find("'" + value + "'") != std::string::npos) {
          return i + 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      break;
    }
    ADD_FAILURE() << "gsettings monitor never showed " << marker;
    return 0;
  };
  wait_for_marker("file:///start");
  std::string others_before = schema_values(gnome_schema);
  const program_result result =
      run_program({folder, {"XDG_CURRENT_DESKTOP=GNOME"}});
  const std::string uri = read_key(gnome_schema, "picture-uri");
  std::string others_after = schema_values(gnome_schema);
  const int end_changes = wait_for_marker("file:///end");
  kill(monitor, SIGTERM);
  waitpid(monitor, nullptr, 0);

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string text = read_bytes(log);
  ASSERT_NE(text.rfind("file:///start"), std::string::npos) << text;
  text = text.substr(text.rfind("file:///start"));
  text = text.substr(text.find('\n') + 1);
  // The run's one change, then the end markers'; the run's line shows an
  // end marker's value when the monitor got to it late.
  std::vector<std::string> changes;
  std::istringstream log_lines(text);
  for (std::string line; std::getline(log_lines, line);) {
    changes.push_back(line);
  }
  ASSERT_EQ(changes.size(), 1u + end_changes) << text;
  if (changes[0].find("file:///end") == std::string::npos) {
    EXPECT_EQ(changes[0], "picture-uri: '" + uri + "'") << text;
  }
  // The dark key takes the same picture; every other key stays the user's.
  EXPECT_EQ(read_key(gnome_schema, "picture-uri-dark"), uri);
  for (std::string* values : {&others_before, &others_after}) {
    std::istringstream lines(*values);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("picture-uri", 0) != 0) kept += line + "\n";
    }
    *values = kept;
  }
  EXPECT_EQ(others_after, others_before);
}

// A dconf database (in the test folder name) with GNOME's background key
// locked at value, and the path of a profile that uses it.
std::string make_locked_profile(
    const std::string& name = "locked", const std::string& key = "picture-uri",
    const std::string& value = "'file:///locked.png'") {
  const std::string dir = make_test_dir(name);
  std::filesystem::create_directories(dir + "/db.d/locks");
  write_bytes(dir + "/db.d/background",
              "[org/gnome/desktop/background]\n" + key + "=" + value + "\n");
  write_bytes(dir + "/db.d/locks/background",
              "/org/gnome/desktop/background/" + key + "\n");
  const program_result compiled =
      run_command({"dconf", "compile", dir + "/db", dir + "/db.d"});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  write_bytes(dir + "/profile", "user-db:user\nfile-db:" + dir + "/db\n");
  return dir + "/profile";
}

// A data directory for XDG_DATA_DIRS without the system's schemas, but with
// its MIME database, which GdkPixbuf needs to tell a picture's type.
std::string make_data_dir_without_schemas(const std::string& name) {
  const std::string dir = make_test_dir(name);
  if (!std::filesystem::exists(dir + "/mime")) {
    make_symlink("/usr/share/mime", dir + "/mime");
  }
  return dir;
}

// A data directory whose only schema is GNOME's from before the dark key.
std::string make_schemas_without_dark_key() {
  const std::string dir = make_data_dir_without_schemas("old-schema");
  const std::string schemas = dir + "/glib-2.0/schemas";
  std::filesystem::create_directories(schemas);
  write_bytes(schemas + "/org.gnome.desktop.background.gschema.xml",
              "<schemalist><schema id='org.gnome.desktop.background' "
              "path='/org/gnome/desktop/background/'>"
              "<key name='picture-uri' type='s'><default>''</default></key>"
              "</schema></schemalist>\n");
  const program_result compiled =
      run_command({"glib-compile-schemas", schemas});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  return dir;
}

TEST_F(GSettingsDesktops, ARefusedChangeIsReportedAndStoresNothing) {
  struct row {
    const char* what;
    std::vector<std::string> env;
    std::string line;  // a whole line on stderr
  };
  const std::string empty_data = make_data_dir_without_schemas("no-schemas");
  const row rows[] = {
      {"locked key",
       {"XDG_CURRENT_DESKTOP=GNOME", "DCONF_PROFILE=" + make_locked_profile()},
       "folderwall: GNOME refused the wallpaper: the key picture-uri is "
       "locked"},
      {"in-memory backend",
       {"XDG_CURRENT_DESKTOP=GNOME", "GSETTINGS_BACKEND=memory"},
       "folderwall: the desktop's settings store, dconf, is not in use here "
       "(is dconf-gsettings-backend installed?), so the value would be lost; "
       "the wallpaper was not changed"},
      {"no schemas at all",
       {"XDG_CURRENT_DESKTOP=GNOME", "XDG_DATA_DIRS=" + empty_data},
       "folderwall: the settings schema org.gnome.desktop.background is not "
       "installed; the wallpaper was not changed"},
      {"missing schema",
       {"XDG_CURRENT_DESKTOP=MATE",
        "XDG_DATA_DIRS=" + make_schemas_without_dark_key()},
       "folderwall: the settings schema org.mate.background is not "
       "installed; the wallpaper was not changed"},
      {"no session bus",
       {"XDG_CURRENT_DESKTOP=Cinnamon",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
       "folderwall: cannot reach the desktop session's bus: run folderwall "
       "inside your desktop session"},
  };
  const std::string folder = make_test_dir("refused");
  make_picture(folder + "/a.png", 0x123456);
  make_picture(folder + "/b.png", 0x654321);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const program_result result = run_program({folder, r.env});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(("\n" + result.err).find("\n" + r.line + "\n"), std::string::npos)
        << result.err;
    for (const desktop_keys& d : desktops) {
      EXPECT_EQ(read_key(d.schema, d.key),
                d.uri ? sentinel_uri : "/sentinel.png")
          << d.xdg_current_desktop;
    }
  }
}

// A data directory whose only schema is MATE's, installed without a path.
std::string make_relocatable_schema() {
  const std::string dir = make_data_dir_without_schemas("relocatable");
  const std::string schemas = dir + "/glib-2.0/schemas";
  std::filesystem::create_directories(schemas);
  write_bytes(schemas + "/org.mate.background.gschema.xml",
              "<schemalist><schema id='org.mate.background'>"
              "<key name='picture-filename' type='s'><default>''</default>"
              "</key></schema></schemalist>\n");
  const program_result compiled =
      run_command({"glib-compile-schemas", schemas});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  return dir;
}

// The whole of stderr: a refusal is one line, with nothing of GLib's or
// dconf's own before it.
TEST_F(GSettingsDesktops, ARefusalIsOneLineAndTheProcessEndsWell) {
  struct row {
    const char* what;
    std::vector<std::string> env;
    std::string err;
  };
  const std::string no_bus =
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus";
  const std::string no_bus_line =
      "folderwall: cannot reach the desktop session's bus: run folderwall "
      "inside your desktop session\n";
  const row rows[] = {
      {"no session bus, GNOME's two keys",
       {"XDG_CURRENT_DESKTOP=GNOME", no_bus},
       no_bus_line},
      {"no session bus, MATE's plain path",
       {"XDG_CURRENT_DESKTOP=MATE", no_bus},
       no_bus_line},
      {"no bus address at all, MATE",
       {"XDG_CURRENT_DESKTOP=MATE", "DBUS_SESSION_BUS_ADDRESS",
        "XDG_RUNTIME_DIR=" + make_test_dir("no-runtime-bus")},
       no_bus_line},
      {"no session bus, under sudo",
       {"XDG_CURRENT_DESKTOP=MATE", no_bus, "SUDO_USER=alice"},
       "folderwall: folderwall runs under sudo, away from your desktop "
       "session: run folderwall as yourself, without sudo\n"},
      {"no session bus, from the systemd user manager given the desktop",
       {"XDG_CURRENT_DESKTOP=MATE", "DBUS_SESSION_BUS_ADDRESS",
        "XDG_RUNTIME_DIR=" + make_test_dir("no-runtime-bus"), "MANAGERPID=1"},
       "folderwall: the systemd user manager that started folderwall does not "
       "have the desktop session's variables: run "
       "'dbus-update-activation-environment --systemd --all' in the session, "
       "once at login\n"},
      {"schema installed without a path",
       {"XDG_CURRENT_DESKTOP=MATE",
        "XDG_DATA_DIRS=" + make_relocatable_schema()},
       "folderwall: the settings schema org.mate.background is installed "
       "without a path, so it is not the desktop's; the wallpaper was not "
       "changed\n"},
  };
  const std::string folder = make_test_dir("one-line");
  make_picture(folder + "/a.png", 0x123456);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const program_result result = run_program({folder, r.env});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.err);
    EXPECT_EQ(read_key("org.mate.background", "picture-filename"),
              "/sentinel.png");
  }
}

// The socket path of the private session's bus (unix:path=...,guid=...).
std::string session_bus_socket() {
  const std::string address = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string key = "unix:path=";
  EXPECT_EQ(address.rfind(key, 0), 0u) << address;
  const size_t end = address.find(',');
  return address.substr(key.size(), end == std::string::npos
                                        ? std::string::npos
                                        : end - key.size());
}

// While one lives, the private session's bus socket belongs to uid 65534:
// the live bus of another user, as an inherited XDG_RUNTIME_DIR names it.
// Root still connects to it, so only the owner tells.
class others_bus_socket {
 public:
  others_bus_socket() : path_(session_bus_socket()) {
    EXPECT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  }
  ~others_bus_socket() { EXPECT_EQ(chown(path_.c_str(), 0, 0), 0); }
  others_bus_socket(const others_bus_socket&) = delete;
  others_bus_socket& operator=(const others_bus_socket&) = delete;

 private:
  std::string path_;
};

// Only the bus the session names is used: never what GIO would guess
// further (the cache folder's socket without XDG_RUNTIME_DIR, another user's
// socket), and never a bus started through dbus-launch for DISPLAY (a
// stand-in here that leaves a mark), however the library that connects is
// reached. Each run ends with the no-bus line and dconf keeps its value.
TEST_F(GSettingsDesktops, OnlyTheSessionsOwnBusIsUsedAndNoneIsStarted) {
  const std::string bin = make_test_dir("launcher");
  const std::string launched = bin + "/launched";
  write_bytes(bin + "/dbus-launch",
              "#!/bin/sh\necho \"$*\" >>'" + launched + "'\n");
  std::filesystem::permissions(bin + "/dbus-launch",
                               std::filesystem::perms::owner_all);
  const std::string cache = make_test_dir("cache with a bus");
  ASSERT_EQ(symlink(session_bus_socket().c_str(), (cache + "/bus").c_str()), 0);
  const std::string others = make_test_dir("runtime of another user");
  ASSERT_EQ(symlink(session_bus_socket().c_str(), (others + "/bus").c_str()),
            0);
  struct row {
    const char* what;
    std::vector<std::string> env;
    bool others_socket = false;
  };
  const row rows[] = {
      {"no address, DISPLAY set",
       {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}},
      {"the cache folder's socket, without XDG_RUNTIME_DIR",
       {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
        "XDG_CACHE_HOME=" + cache}},
      {"another user's bus in XDG_RUNTIME_DIR",
       {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + others},
       true},
      {"an autolaunch: address", {"DBUS_SESSION_BUS_ADDRESS=autolaunch:"}},
      {"no bus at the address, then autolaunch:",
       {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus;autolaunch:"}},
  };
  const std::string folder = make_test_dir("no bus started");
  make_picture(folder + "/a.png", 0x123456);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_sentinels();
    std::vector<std::string> env = r.env;
    env.insert(env.end(), {"XDG_CURRENT_DESKTOP=GNOME", "DISPLAY=:none",
                           "PATH=" + bin + ":" + getenv("PATH")});
    program_result result;
    {
      std::optional<others_bus_socket> owned;
      if (r.others_socket) owned.emplace();
      result = run_program({folder, env});
    }
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "folderwall: cannot reach the desktop session's bus: run "
              "folderwall inside your desktop session\n");
    EXPECT_EQ(read_key(gnome_schema, "picture-uri"), sentinel_uri);
    EXPECT_FALSE(std::filesystem::exists(launched))
        << "dbus-launch " << read_bytes(launched);
    std::filesystem::remove(launched);
  }

  // The session's own bus is used however the session names it: its socket
  // in XDG_RUNTIME_DIR alone (no DBUS_SESSION_BUS_ADDRESS, as systemd's user
  // services run), or an address whose autolaunch: entry comes first.
  // The session's runtime folder, which dconf shares with dconf-service.
  const std::string runtime_bus =
      std::string(getenv("XDG_RUNTIME_DIR")) + "/bus";
  ASSERT_EQ(symlink(session_bus_socket().c_str(), runtime_bus.c_str()), 0);
  const row used[] = {
      {"XDG_RUNTIME_DIR's socket alone", {"DBUS_SESSION_BUS_ADDRESS"}},
      {"autolaunch: before the session's address",
       {std::string("DBUS_SESSION_BUS_ADDRESS=autolaunch:;") +
        getenv("DBUS_SESSION_BUS_ADDRESS")}},
  };
  for (const row& r : used) {
    SCOPED_TRACE(r.what);
    write_sentinels();
    std::vector<std::string> env = r.env;
    env.insert(env.end(), {"XDG_CURRENT_DESKTOP=GNOME", "DISPLAY=:none",
                           "PATH=" + bin + ":" + getenv("PATH")});
    const program_result result = run_program({folder, env});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
              folder + "/a.png");
    EXPECT_FALSE(std::filesystem::exists(launched))
        << "dbus-launch " << read_bytes(launched);
    std::filesystem::remove(launched);
  }
  unlink(runtime_bus.c_str());
}

// A small PNG declaring 40000 x 40000 would have the desktop allocate 4.8 GB;
// it is skipped, named last so that the picture before it is the one stored.
TEST_F(GSettingsDesktops, APictureDeclaringAHugeSizeIsSkippedForTheOneBefore) {
  const std::string folder = make_test_dir("huge");
  make_picture(folder + "/before.png", 0x336699);
  std::string huge;
  for (int i = 0; i < 64 && huge.empty(); ++i) {
    const std::string name = "huge " + std::to_string(i) + ".png";
    make_png_declaring(folder + "/" + name, 40000, 40000);
    if (windows_listing(folder).back() == name) {
      huge = name;
    } else {
      unlink((folder + "/" + name).c_str());
    }
  }
  ASSERT_FALSE(huge.empty()) << "readdir never listed a new name last";
  const size_t size = read_bytes(folder + "/" + huge).size();
  EXPECT_LT(size, 20000u);

  const program_result result =
      run_program({folder, {"XDG_CURRENT_DESKTOP=GNOME"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "folderwall: skipped " + huge +
                            ": 40000 x 40000 pixels is more than the 67 "
                            "megapixels folderwall accepts; scale it down to "
                            "use it\n");
  EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
            folder + "/before.png");
}

// A picture cut short is skipped in every format, and the picture before it
// is stored; alone, each ends the run with status 2 and stores nothing. One
// with bytes after its end is whole.
TEST_F(GSettingsDesktops, APictureCutShortIsSkippedAndOneWithATrailerIsSet) {
  struct row {
    const char* name;
    const char* type;
    long long cut;
  };
  const row cut_rows[] = {
      {"z cut in data.png", "png", -5000}, {"z cut in scan.jpg", "jpeg", -3000},
      {"z no trailer.gif", "gif", -1},     {"z short.bmp", "bmp", -10},
      {"z short.tiff", "tiff", -10},       {"z short.webp", "webp", -10},
  };
  const std::string folder = make_test_dir("cut short");
  make_picture(folder + "/a before.png", 0x336699);
  for (const row& r : cut_rows) {
    SCOPED_TRACE(r.name);
    make_noise_picture(folder + "/" + r.name, r.type);
    cut_file(folder + "/" + r.name, r.cut);
    const std::string alone = make_test_dir(std::string("cut alone ") + r.name);
    make_noise_picture(alone + "/" + r.name, r.type);
    cut_file(alone + "/" + r.name, r.cut);
    const program_result result =
        run_program({alone, {"XDG_CURRENT_DESKTOP=GNOME"}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, std::string("folderwall: skipped ") + r.name +
                              ": the file is cut short\nfolderwall: no "
                              "picture in this folder could be set; the "
                              "wallpaper was not changed\n");
    EXPECT_EQ(read_key(gnome_schema, "picture-uri"), sentinel_uri);
  }
  const program_result result =
      run_program({folder, {"XDG_CURRENT_DESKTOP=GNOME"}});
  EXPECT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.substr(0, 22), "folderwall: skipped z ") << line;
    EXPECT_EQ(line.substr(line.size() - 23), ": the file is cut short") << line;
  }
  EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
            folder + "/a before.png");

  for (const char* type : {"png", "jpeg"}) {
    SCOPED_TRACE(type);
    const std::string trailer = make_test_dir(std::string("trailer ") + type);
    const std::string path = trailer + "/camera." + type;
    make_noise_picture(path, type);
    append_zeros(path, 30000);
    const program_result set =
        run_program({trailer, {"XDG_CURRENT_DESKTOP=GNOME"}});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")), path);
  }
}

// A PNG whose header is whole but whose image data is not (a byte changed
// under its CRC, a complete zlib stream of only half its rows) would show
// grey or black: it is skipped for the picture before it.
TEST_F(GSettingsDesktops, APictureWithDamagedDataIsSkippedForTheOneBefore) {
  const std::string folder = make_test_dir("damaged data");
  make_picture(folder + "/a before.png", 0x336699);
  const std::string stale = folder + "/z stale checksum.png";
  make_noise_picture(stale, "png");
  std::string png = read_bytes(stale);
  png[png.find("IDAT") + 100] ^= 0x10;
  write_bytes(stale, png);
  const std::string ihdr =
      be32_bytes(96) + be32_bytes(64) + std::string("\x08\x02\0\0\0", 5);
  const std::string half_rows(32 * (1 + 96 * 3), '\0');
  write_bytes(folder + "/z half rows.png",
              "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) +
                  png_chunk("IDAT", zlib_compress(half_rows)) +
                  png_chunk("IEND", ""));
  const program_result result =
      run_program({folder, {"XDG_CURRENT_DESKTOP=GNOME"}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "folderwall: skipped z stale checksum.png: its picture data is "
            "damaged, so it cannot be shown\nfolderwall: skipped z half "
            "rows.png: its picture data is damaged, so it cannot be shown\n");
  EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
            folder + "/a before.png");
}

// The reason is the failing call's own: getcwd's for a folder removed under
// the run, opendir's for one the user may not enter.
TEST_F(GSettingsDesktops, AnUnreadableFolderSaysWhyInTheSystemsWords) {
  const std::string removed = make_test_dir("removed");
  const program_result gone =
      run_program({removed, {"XDG_CURRENT_DESKTOP=GNOME"}, {}, true});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err,
            "folderwall: cannot read the current folder: No such file or "
            "directory\n");

  // The tests' folders are 0700 and root's: uid 65534 cannot list them.
  const std::string closed = make_test_dir("closed");
  make_picture(closed + "/a.png", 0x123456);
  const program_result denied =
      run_command({"setpriv", "--reuid=65534", "--regid=65534",
                   "--clear-groups", getenv("FOLDERWALL_PROGRAM")},
                  closed);
  EXPECT_EQ(denied.status, 1);
  EXPECT_EQ(denied.err,
            "folderwall: cannot read the current folder: Permission denied\n");
  EXPECT_EQ(read_key(gnome_schema, "picture-uri"), sentinel_uri);
}

// A placement that shows no picture becomes zoom, and says so; any other
// stays the user's. MATE's schema has no none at all.
TEST_F(GSettingsDesktops, APlacementThatHidesThePictureBecomesZoom) {
  struct row {
    const char* what;
    const desktop_keys& keys;
    const char* before;  // picture-options before the run
    const char* after;
    bool said;  // a line on stderr names the change
  };
  const row rows[] = {
      {"GNOME, none", desktops[0], "none", "zoom", true},
      {"GNOME, centered", desktops[0], "centered", "centered", false},
      {"GNOME, spanned", desktops[0], "spanned", "spanned", false},
      {"Cinnamon, none", desktops[1], "none", "zoom", true},
      {"Cinnamon, wallpaper", desktops[1], "wallpaper", "wallpaper", false},
      {"MATE, stretched", desktops[2], "stretched", "stretched", false},
  };
  const std::string folder = make_test_dir("placement");
  make_picture(folder + "/a.png", 0x123456);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_key(r.keys.schema, "picture-options", r.before);
    ASSERT_EQ(read_key(r.keys.schema, "picture-options"), r.before);
    const program_result result = run_program(
        {folder,
         {std::string("XDG_CURRENT_DESKTOP=") + r.keys.xdg_current_desktop}});
    EXPECT_EQ(result.status, 0) << result.err;
    expect_stored(r.keys, folder + "/a.png", "/a.png");
    EXPECT_EQ(read_key(r.keys.schema, "picture-options"), r.after);
    EXPECT_EQ(result.err,
              r.said ? std::string("folderwall: ") + r.keys.schema +
                           " picture-options was 'none', which shows no "
                           "picture; it is now 'zoom'\n"
                     : "");
    write_key(r.keys.schema, "picture-options", "zoom");
  }
}

// The picture and the placement reach dconf as one change: one Change call
// to dconf-service, as dbus-monitor sees the bus.
TEST_F(GSettingsDesktops, APlacementIsFixedInTheSameChangeAsThePicture) {
  const std::string folder = make_test_dir("placement-once");
  make_picture(folder + "/a.png", 0x123456);
  write_key(gnome_schema, "picture-options", "none");
  const std::string log = make_test_dir("placement-monitor") + "/log";
  const pid_t monitor = start_daemon(
      {"stdbuf", "-oL", "dbus-monitor",
       "type='method_call',interface='ca.desrt.dconf.Writer',member='Change'"},
      {}, log);
  auto changes_seen = [&log] {
    const std::string text = read_bytes(log);
    size_t count = 0;
    for (size_t at = text.find("member=Change"); at != std::string::npos;
         at = text.find("member=Change", at + 1)) {
      ++count;
    }
    return count;
  };
  // A marker write each time until the monitor shows one: then it watches.
  auto mark = [&](const std::string& marker) {
    const size_t before = changes_seen();
    for (int i = 0; i < 100 && changes_seen() == before; ++i) {
      write_key("org.mate.background", "picture-filename",
                marker + std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return changes_seen();
  };
  const size_t at_start = mark("/start");
  const program_result result =
      run_program({folder, {"XDG_CURRENT_DESKTOP=GNOME"}});
  const size_t at_end = mark("/end");
  kill(monitor, SIGTERM);
  waitpid(monitor, nullptr, 0);

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_key(gnome_schema, "picture-options"), "zoom");
  ASSERT_GT(at_start, 0u) << "dbus-monitor never showed a change";
  // The end marker is one more change of its own.
  EXPECT_EQ(at_end - at_start, 2u) << read_bytes(log);
  write_key(gnome_schema, "picture-options", "zoom");
}

// A placement locked at none cannot be fixed: the picture would not show,
// so nothing is changed.
TEST_F(GSettingsDesktops, APlacementLockedAtNoneIsARefusal) {
  const std::string profile =
      make_locked_profile("locked-placement", "picture-options", "'none'");
  const std::string folder = make_test_dir("locked-placement-pictures");
  make_picture(folder + "/a.png", 0x123456);
  const program_result result = run_program(
      {folder, {"XDG_CURRENT_DESKTOP=GNOME", "DCONF_PROFILE=" + profile}});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "folderwall: GNOME refused the wallpaper: the key picture-options "
            "is locked at 'none', which shows no picture\n");
  EXPECT_EQ(read_key(gnome_schema, "picture-uri"), sentinel_uri);
}

TEST_F(GSettingsDesktops, SetsOnlyTheKeysTheInstalledSchemaHas) {
  const std::string folder = make_test_dir("older-gnome");
  make_picture(folder + "/a.png", 0x123456);
  const program_result result =
      run_program({folder,
                   {"XDG_CURRENT_DESKTOP=GNOME",
                    "XDG_DATA_DIRS=" + make_schemas_without_dark_key()}});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")),
            folder + "/a.png");
  EXPECT_EQ(read_key(gnome_schema, "picture-uri-dark"), sentinel_uri);
}

TEST_F(GSettingsDesktops, StatusesTellWhatHappenedAndOnlySuccessIsSilent) {
  struct row {
    const char* what;
    program_run run;
    int status;
    const char* out;      // stdout, exactly
    const char* err_has;  // a part of stderr; "" for none at all
  };
  const std::string pictures = make_test_dir("statuses");
  make_picture(pictures + "/a.png", 0x111111);
  const std::string broken = make_test_dir("statuses-broken");
  make_broken_picture(broken + "/a.png", broken_picture::text);
  make_broken_picture(broken + "/b.jpg", broken_picture::empty);
  const std::string none = make_test_dir("statuses-none");
  write_bytes(none + "/notes.txt", "no pictures here\n");
  make_test_dir("statuses-gone");
  const std::string gnome = "XDG_CURRENT_DESKTOP=GNOME";
  const std::vector<std::string> no_session = {"XDG_CURRENT_DESKTOP",
                                               "DESKTOP_SESSION", "DISPLAY",
                                               "WAYLAND_DISPLAY", "SWAYSOCK"};
  const auto with = [](std::vector<std::string> env,
                       const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
  };
  const row rows[] = {
      {"no picture",
       {none, {gnome}},
       0,
       "",
       "folderwall: no picture in this folder, so the wallpaper was not "
       "changed; left out: notes.txt"},
      {"folder removed under it",
       {make_test_dir("statuses-gone"), {gnome}, {}, true},
       1,
       "",
       "folderwall: cannot read the current folder"},
      {"nothing showable",
       {broken, {gnome}},
       2,
       "",
       "folderwall: no picture in this folder could be set"},
      {"unknown desktop",
       {pictures, {"XDG_CURRENT_DESKTOP=Deepin"}},
       4,
       "",
       "no supported desktop session found (XDG_CURRENT_DESKTOP=Deepin"},
      {"no session at all, as over ssh",
       {pictures, no_session},
       4,
       "",
       "folderwall: this shell is not inside a desktop session (no DISPLAY, "
       "WAYLAND_DISPLAY or XDG_CURRENT_DESKTOP, as over ssh): run folderwall "
       "in a terminal of your desktop session; the wallpaper was not "
       "changed\n"},
      {"under sudo",
       {pictures, with(no_session, {"SUDO_USER=alice"})},
       4,
       "",
       "folderwall: folderwall runs under sudo, away from your desktop "
       "session: run folderwall as yourself, without sudo; the wallpaper was "
       "not changed\n"},
      {"the systemd user manager without the session's variables",
       {pictures,
        with(no_session, {"MANAGERPID=1", "INVOCATION_ID=0123456789abcdef"})},
       4,
       "",
       "folderwall: the systemd user manager that started folderwall does not "
       "have the desktop session's variables: run "
       "'dbus-update-activation-environment --systemd --all' in the session, "
       "once at login; the wallpaper was not changed\n"},
      {"two folders",
       {pictures, {gnome}, {pictures, pictures}},
       64,
       "",
       "folderwall: unexpected argument"},
      {"a folder and -C",
       {pictures, {gnome}, {pictures, "-C", pictures}},
       64,
       "",
       "folderwall: unexpected argument"},
      {"two arguments",
       {pictures, {gnome}, {"--help", "x"}},
       64,
       "",
       "folderwall: unexpected argument"},
      {"--version",
       {pictures, {gnome}, {"--version"}},
       0,
       "folderwall " FOLDERWALL_VERSION "\n",
       ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string before =
        r.run.remove_folder_first ? "" : folder_snapshot(r.run.folder);
    const program_result result = run_program(r.run);
    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_EQ(result.out, r.out);
    if (*r.err_has == '\0') {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(r.err_has), std::string::npos) << result.err;
    }
    EXPECT_EQ(read_key(gnome_schema, "picture-uri"), sentinel_uri);
    if (!r.run.remove_folder_first) {
      EXPECT_EQ(folder_snapshot(r.run.folder), before);
    }
  }
  const program_result help = run_program({pictures, {gnome}, {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: folderwall", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

// --next and --random, each test with a state folder of its own.
class NextAndRandom : public GSettingsDesktops {
 protected:
  void SetUp() override {
    GSettingsDesktops::SetUp();
    state_home_ = make_test_dir(
        std::string("state ") +
        testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // Five pictures, named so that Windows' order is neither the bytes' nor,
  // likely, readdir's; returns them in Windows' order.
  std::vector<std::string> five_pictures(const std::string& folder) {
    for (const char* name : {"b.png", "A.png", "d.PNG", "C.png", "e.png"}) {
      make_picture(folder + "/" + name, 0x102030);
    }
    return windows_listing(folder);
  }

  program_result run(const std::string& folder,
                     const std::vector<std::string>& args) {
    return run_program(
        {folder,
         {"XDG_CURRENT_DESKTOP=GNOME", "XDG_STATE_HOME=" + state_home_},
         args});
  }

  // The name of the picture GNOME holds, if it is in folder.
  std::string shown_in(const std::string& folder) {
    const std::string path = path_of_uri(read_key(gnome_schema, "picture-uri"));
    return path.rfind(folder + "/", 0) == 0 ? path.substr(folder.size() + 1)
                                            : "(elsewhere: " + path + ")";
  }

  // The folder's state file, named by the SHA-256 of its path.
  std::string state_file(const std::string& folder) {
    gchar* hash =
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
    const std::string path = state_home_ + "/folderwall/" + hash;
    g_free(hash);
    return path;
  }

  std::string state_home_;
};

TEST_F(NextAndRandom, NextGoesRoundEveryPictureInOrderAndWraps) {
  const std::string folder = make_test_dir("next round");
  const std::vector<std::string> order = five_pictures(folder);
  const std::string before = folder_snapshot(folder);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    const program_result result = run(folder, {"--next", folder});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(shown_in(folder), order[i % 5]);
    EXPECT_EQ(read_bytes(state_file(folder)), order[i % 5] + '\0');
  }
  // A plain run sets the last picture and leaves the state alone.
  const program_result plain = run(folder, {});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(shown_in(folder), order[4]);
  EXPECT_EQ(read_bytes(state_file(folder)), order[0] + '\0');
  EXPECT_EQ(run(folder, {"--next"}).status, 0);
  EXPECT_EQ(shown_in(folder), order[1]);
  EXPECT_EQ(folder_snapshot(folder), before);
}

TEST_F(NextAndRandom, NextAndPreviousPassOverAPictureThatCannotBeShown) {
  struct row {
    const char* option;
    std::vector<int> shown;  // indices in Windows' order, run by run
    int skipped_at;          // the run that says it skipped order[2]
  };
  const row rows[] = {
      {"--next", {0, 1, 3, 4, 0}, 2},
      {"--previous", {4, 3, 1, 0, 4}, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.option);
    const std::string folder =
        make_test_dir(std::string("broken ") + (r.option + 2));
    const std::vector<std::string> order = five_pictures(folder);
    make_broken_picture(folder + "/" + order[2], broken_picture::text);
    for (size_t i = 0; i < r.shown.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      const program_result result = run(folder, {r.option, "-C", folder});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, static_cast<int>(i) == r.skipped_at
                                ? "folderwall: skipped " + order[2] +
                                      ": not a picture that can be shown\n"
                                : "");
      EXPECT_EQ(shown_in(folder), order[r.shown[i]]);
    }
  }
}

// --previous goes back round the folder from the last picture, a plain
// run's, and --next and --previous move one place, the same one.
TEST_F(NextAndRandom, PreviousGoesBackRoundTheFolderFromTheSamePlace) {
  struct row {
    const char* what;
    std::vector<std::string> options;  // run by run
    std::vector<int> shown;            // indices in Windows' order
  };
  const row rows[] = {
      {"previous from no place: the last, then back, wrapping",
       {"--previous", "--previous", "--previous", "--previous", "--previous",
        "--previous"},
       {4, 3, 2, 1, 0, 4}},
      {"next then previous: back where it was",
       {"--next", "--next", "--previous", "--previous", "--next"},
       {0, 1, 0, 4, 0}},
      {"random, then previous from the picture it set",
       {"--random", "--previous"},
       {-1, -1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = make_test_dir(std::string("back ") + r.what);
    const std::vector<std::string> order = five_pictures(folder);
    std::string before;
    for (size_t i = 0; i < r.options.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1) + " " + r.options[i]);
      const program_result result = run(folder, {r.options[i], folder});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      const std::string shown = shown_in(folder);
      if (r.shown[i] >= 0) {
        EXPECT_EQ(shown, order[r.shown[i]]);
      } else if (!before.empty()) {
        // The one before the picture the last run set.
        const size_t at = static_cast<size_t>(
            std::find(order.begin(), order.end(), before) - order.begin());
        EXPECT_EQ(shown, order[(at + 4) % 5]);
      }
      EXPECT_EQ(read_bytes(state_file(folder)), shown + '\0');
      before = shown;
    }
  }
}

// Whatever stands in the state's place, the run starts from the first
// picture, follows nothing, writes nothing outside the state folder, and
// leaves a regular file naming the picture it set.
TEST_F(NextAndRandom, ADamagedStateIsNoStateAndIsReplaced) {
  const std::string outside = make_test_dir("outside the state");
  struct row {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const row rows[] = {
      {"a missing picture",
       [](const std::string& path) {
         write_bytes(path, std::string("gone.png") + '\0');
       }},
      {"empty", [](const std::string& path) { write_bytes(path, ""); }},
      {"binary garbage",
       [](const std::string& path) {
         std::string garbage;
         for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(i * 37);
         write_bytes(path, garbage);
       }},
      {"the name without its end",
       [](const std::string& path) { write_bytes(path, "C.png"); }},
      {"a symlink to a state elsewhere",
       [&](const std::string& path) {
         write_bytes(outside + "/elsewhere", std::string("C.png") + '\0');
         make_symlink(outside + "/elsewhere", path);
       }},
      {"a directory", [](const std::string& path) { make_dir(path); }},
      {"a FIFO",
       [](const std::string& path) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }},
      {"its lock a symlink to a file elsewhere",
       [&](const std::string& path) {
         make_symlink(outside + "/new lock", path + ".lock");
       }},
      {"its lock a directory",
       [](const std::string& path) { make_dir(path + ".lock"); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = make_test_dir(std::string("damaged ") + r.what);
    const std::vector<std::string> order = five_pictures(folder);
    std::filesystem::create_directories(state_home_ + "/folderwall");
    const std::string path = state_file(folder);
    r.make(path);
    const std::string outside_before = folder_snapshot(outside);

    const program_result result = run(folder, {"--next", folder});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(shown_in(folder), order[0]);
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(read_bytes(path), order[0] + '\0');
    EXPECT_EQ(folder_snapshot(outside), outside_before);
    // And the state now works.
    EXPECT_EQ(run(folder, {"--next", folder}).status, 0);
    EXPECT_EQ(shown_in(folder), order[1]);
  }
}

// A state folder that cannot be used (a link, or under a file) is neither
// followed nor made: the picture is still set, from the first, with one line.
TEST_F(NextAndRandom, AStateFolderThatCannotBeUsedIsReportedAndLeftAlone) {
  const std::string outside = make_test_dir("state folder elsewhere");
  struct row {
    const char* what;
    std::function<void()> make;
    std::string line;
  };
  const row rows[] = {
      {"a symlink to a folder elsewhere",
       [&] { make_symlink(outside, state_home_ + "/folderwall"); },
       "folderwall: cannot keep this folder's place in " + state_home_ +
           "/folderwall: Not a directory\n"},
      {"a file in its place",
       [&] { write_bytes(state_home_ + "/folderwall", "not a folder\n"); },
       "folderwall: cannot keep this folder's place in " + state_home_ +
           "/folderwall: Not a directory\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(state_home_);
    make_dir(state_home_);
    r.make();
    const std::string folder = make_test_dir(std::string("unusable ") + r.what);
    const std::vector<std::string> order = five_pictures(folder);
    const std::string outside_before = folder_snapshot(outside);
    for (int i = 0; i < 2; ++i) {
      const program_result result = run(folder, {"--next", folder});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, r.line);
      EXPECT_EQ(shown_in(folder), order[0]);
    }
    EXPECT_EQ(folder_snapshot(outside), outside_before);
  }
}

TEST_F(NextAndRandom, TwoFoldersKeepTheirOwnPlace) {
  const std::string one = make_test_dir("next one");
  const std::string two = make_test_dir("next two");
  const std::vector<std::string> order = five_pictures(one);
  five_pictures(two);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("round " + std::to_string(i + 1));
    EXPECT_EQ(run(one, {"--next"}).status, 0);
    EXPECT_EQ(shown_in(one), order[i]);
    // The second folder goes twice as fast.
    EXPECT_EQ(run(two, {"--next"}).status, 0);
    EXPECT_EQ(run(two, {"--next"}).status, 0);
    EXPECT_EQ(shown_in(two), order[(2 * i + 1) % 5]);
  }
}

TEST_F(NextAndRandom, RandomNeverRepeatsAndReachesEveryPicture) {
  const std::string folder = make_test_dir("random five");
  const std::vector<std::string> order = five_pictures(folder);
  std::map<std::string, int> times;
  std::string previous;
  for (int i = 0; i < 200; ++i) {
    const program_result result = run(folder, {"--random", folder});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string shown = shown_in(folder);
    EXPECT_NE(shown, previous) << "run " << i + 1;
    EXPECT_EQ(read_bytes(state_file(folder)), shown + '\0');
    ++times[shown];
    previous = shown;
  }
  for (const std::string& name : order) {
    EXPECT_GE(times[name], 20) << name;
  }
  EXPECT_EQ(times.size(), 5u);
}

TEST_F(NextAndRandom, RandomWithOneShowablePictureSetsIt) {
  const std::string folder = make_test_dir("random one");
  const std::vector<std::string> order = five_pictures(folder);
  for (size_t i = 1; i < order.size(); ++i) {
    make_broken_picture(folder + "/" + order[i], broken_picture::empty);
  }
  for (int i = 0; i < 3; ++i) {
    const program_result result = run(folder, {"--random", folder});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(shown_in(folder), order[0]);
  }
}

// Started together, the runs take the lock in turn: each sets the picture
// after (or before) the one before it, so the state ends twenty steps on,
// naming the picture the desktop shows.
TEST_F(NextAndRandom, ConcurrentRunsEachSetOnePictureInTurn) {
  struct row {
    const char* option;
    int last;  // the index in Windows' order the twentieth run sets
  };
  const row rows[] = {{"--next", 19 % 5}, {"--previous", (4 - 19 % 5 + 5) % 5}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.option);
    const std::string folder =
        make_test_dir(std::string("together ") + (r.option + 2));
    const std::vector<std::string> order = five_pictures(folder);
    const std::string out =
        make_test_dir(std::string("together out ") + (r.option + 2));
    const program_result together = run_command(
        {"env", "XDG_CURRENT_DESKTOP=GNOME", "XDG_STATE_HOME=" + state_home_,
         "sh", "-c",
         "i=0; while [ $i -lt 20 ]; do"
         " { \"$1\" \"$4\" \"$2\" 2>\"$3/err$i\"; echo $? >\"$3/status$i\"; } &"
         " i=$((i + 1)); done; wait",
         "sh", getenv("FOLDERWALL_PROGRAM"), folder, out, r.option});
    EXPECT_EQ(together.status, 0) << together.err;
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(read_bytes(out + "/status" + std::to_string(i)), "0\n") << i;
      EXPECT_EQ(read_bytes(out + "/err" + std::to_string(i)), "") << i;
    }
    EXPECT_EQ(read_bytes(state_file(folder)), order[r.last] + '\0');
    EXPECT_EQ(shown_in(folder), order[r.last]);
  }
  EXPECT_EQ(list_dir(state_home_ + "/folderwall").size(), 4u)
      << "each folder's state and its lock only";
}

// GNOME shows one picture on every monitor: --per-monitor sets the one the
// same run without it would, says so, and keeps the place as that run does.
TEST_F(NextAndRandom, PerMonitorOnGnomeSetsOnePictureAndSaysSo) {
  struct row {
    std::vector<std::string> options;
    int shown;  // the index in Windows' order
    bool keeps_place;
  };
  const row rows[] = {
      {{"--per-monitor"}, 4, false},
      {{"--per-monitor", "--next"}, 0, true},
      {{"--previous", "--per-monitor"}, 4, true},
  };
  for (const row& r : rows) {
    std::string what;
    for (const std::string& option : r.options) what += " " + option;
    SCOPED_TRACE(what);
    const std::string folder = make_test_dir("one for all" + what);
    const std::vector<std::string> order = five_pictures(folder);
    std::vector<std::string> args = r.options;
    args.push_back(folder);
    const program_result result = run(folder, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "folderwall: GNOME shows one picture on every "
              "monitor: " +
                  order[r.shown] + " is on all of them\n");
    EXPECT_EQ(shown_in(folder), order[r.shown]);
    EXPECT_EQ(std::filesystem::exists(state_file(folder)), r.keeps_place);
    if (r.keeps_place) {
      EXPECT_EQ(read_bytes(state_file(folder)), order[r.shown] + '\0');
    }
  }
  // With no picture, the run says only that.
  const std::string empty = make_test_dir("one for all, empty");
  const program_result none = run(empty, {"--per-monitor", empty});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err.find("every monitor"), std::string::npos) << none.err;
}

// Whether a process waits for a lock on the file with inode number ino.
bool lock_waited_for(ino_t ino) {
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos &&
        line.find(inode) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A run waiting for the lock while another replaces the lock file and holds
// the new one still waits for that one: the lock counts only on the file
// that is there, so the two never run at once.
TEST_F(NextAndRandom, ARunWaitsForTheLockOfAReplacedLockFile) {
  const std::string folder = make_test_dir("next replaced lock");
  const std::vector<std::string> order = five_pictures(folder);
  ASSERT_EQ(run(folder, {"--next", folder}).status, 0);
  const std::string lock = state_file(folder) + ".lock";
  const int old_fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(old_fd, 0);
  ASSERT_EQ(flock(old_fd, LOCK_EX), 0);
  struct stat old_lock;
  ASSERT_EQ(fstat(old_fd, &old_lock), 0);
  const std::string log = make_test_dir("replaced lock log") + "/log";
  const pid_t waiting = start_daemon(
      {getenv("FOLDERWALL_PROGRAM"), "--next", folder},
      {"XDG_CURRENT_DESKTOP=GNOME", "XDG_STATE_HOME=" + state_home_}, log);
  ASSERT_TRUE(wait_for([&] { return lock_waited_for(old_lock.st_ino); },
                       std::chrono::seconds(10)));

  const std::string fresh = lock + ".fresh";
  const int new_fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(new_fd, LOCK_EX), 0);
  ASSERT_EQ(rename(fresh.c_str(), lock.c_str()), 0);
  struct stat new_lock;
  ASSERT_EQ(fstat(new_fd, &new_lock), 0);
  close(old_fd);
  EXPECT_TRUE(wait_for(
      [&] { return lock_waited_for(new_lock.st_ino) || !is_running(waiting); },
      std::chrono::seconds(10)));
  EXPECT_TRUE(is_running(waiting))
      << "ran beside the new lock's holder: " << read_bytes(log);
  EXPECT_EQ(read_bytes(state_file(folder)), order[0] + '\0');
  EXPECT_EQ(shown_in(folder), order[0]);

  close(new_fd);
  int status = -1;
  waitpid(waiting, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(log);
  EXPECT_EQ(shown_in(folder), order[1]);
  EXPECT_EQ(read_bytes(state_file(folder)), order[1] + '\0');
}

// A run killed as it starts writing the state (its first write into the
// state folder, the worst moment for a file written in place) leaves the
// place it found: the next run goes on from there.
TEST_F(NextAndRandom, ARunKilledWhileWritingTheStateLeavesTheOldPlace) {
  const std::string folder = make_test_dir("next killed");
  const std::vector<std::string> order = five_pictures(folder);
  ASSERT_EQ(run(folder, {"--next", folder}).status, 0);
  ASSERT_EQ(read_bytes(state_file(folder)), order[0] + '\0');

  const program_result killed = run_program_killed_at_write(
      {folder,
       {"XDG_CURRENT_DESKTOP=GNOME", "XDG_STATE_HOME=" + state_home_},
       {"--next", folder}},
      state_home_ + "/folderwall");
  EXPECT_EQ(killed.status, 128 + SIGKILL)
      << "never wrote the state? " << killed.err;
  EXPECT_EQ(read_bytes(state_file(folder)), order[0] + '\0');

  const program_result after = run(folder, {"--next", folder});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(shown_in(folder), order[1]);
  EXPECT_EQ(read_bytes(state_file(folder)), order[1] + '\0');
}

// The libraries a run loaded, from LD_DEBUG=files written under log_dir.
std::string loaded_libraries(const std::string& log_dir) {
  std::string loaded;
  for (const std::string& name : list_dir(log_dir)) {
    loaded += read_bytes(log_dir + "/" + name);
  }
  return loaded;
}

// An ordinary PNG or JPEG is judged from its header without loading
// GdkPixbuf (a tenth of a GNOME run); any other picture loads it then, and
// is stored as before.
TEST_F(GSettingsDesktops, OnlyAnUnusualPictureLoadsGdkPixbuf) {
  struct row {
    const char* what;
    const char* name;
    const char* type;  // as make_noise_picture takes it
    bool loads_pixbuf;
  };
  const row rows[] = {
      {"PNG", "p.png", "png", false},
      {"JPEG", "p.jpg", "jpeg", false},
      {"GIF", "p.gif", "gif", true},
      {"BMP", "p.bmp", "bmp", true},
      {"TIFF, its size read from its directory", "p.tiff", "tiff", false},
      {"PNG with a chunk of its own", "own.png", "png+chunk", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = make_test_dir(std::string("loads ") + r.what);
    const std::string picture = folder + "/" + r.name;
    if (std::string(r.type) == "png+chunk") {
      // A private ancillary chunk ("prVt") after the header, which libpng
      // passes over.
      make_noise_picture(picture, "png");
      const std::string png = read_bytes(picture);
      const std::string chunk("\0\0\0\0prVt\xa6\x87\x8c\x49", 12);
      write_bytes(picture, png.substr(0, 33) + chunk + png.substr(33));
    } else {
      make_noise_picture(picture, r.type);
    }
    const std::string log_dir = make_test_dir(std::string("ld ") + r.what);
    const program_result result =
        run_program({folder,
                     {"XDG_CURRENT_DESKTOP=GNOME", "LD_DEBUG=files",
                      "LD_DEBUG_OUTPUT=" + log_dir + "/ld"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(path_of_uri(read_key(gnome_schema, "picture-uri")), picture);
    const std::string loaded = loaded_libraries(log_dir);
    ASSERT_NE(loaded.find("libglib-2.0.so"), std::string::npos)
        << "no loader log: " << loaded;
    // GdkPixbuf with glycin's loaders no longer links libjpeg.
    for (const char* library :
         {"libgdk_pixbuf-2.0.so", "libpng16.so", "libjpeg.so"}) {
      const bool jpeg = std::string(library) == "libjpeg.so";
      EXPECT_EQ(loaded.find(library) != std::string::npos,
                r.loads_pixbuf && !(jpeg && pixbuf_uses_glycin()))
          << library;
    }
  }
}

}  // namespace
