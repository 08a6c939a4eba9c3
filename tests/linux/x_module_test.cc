// The X and session modules: each loaded only by the back ends that need it,
// found in its installed folder or where FOLDERWALL_X_MODULE_DIR says only
// (never beside the program or in the working folder), and a refusal with the
// loader's reason when it cannot be loaded. desktops/x11.sh gives the X server
// and a private session, whose bus starts dconf for the GNOME rows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "picture_support.h"

namespace fs = std::filesystem;

namespace {

constexpr char module_file[] = "folderwall-x.so";
constexpr char session_module_file[] = "folderwall-session.so";
// What the session variables are for a run that picks its desktop from env.
const std::vector<std::string> no_session = {
    "-u", "XDG_CURRENT_DESKTOP",    "-u", "DESKTOP_SESSION",
    "-u", "WAYLAND_DISPLAY",        "-u", "SWAYSOCK",
    "-u", "FOLDERWALL_X_MODULE_DIR"};

std::string built_program() { return getenv("FOLDERWALL_PROGRAM"); }

std::string built_module_dir() { return getenv("FOLDERWALL_X_MODULE_DIR"); }

std::string built_module() { return built_module_dir() + "/" + module_file; }

// Runs program in folder through env(1): the session cleared, then env
// (NAME=value words) set.
program_result run_with(const std::string& program, const std::string& folder,
                        const std::vector<std::string>& env) {
  std::vector<std::string> argv{"env"};
  argv.insert(argv.end(), no_session.begin(), no_session.end());
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(program);
  return run_command(argv, folder);
}

// The names of the files the dynamic loader opened in one run, from
// LD_DEBUG=files written under dir.
std::string loaded_files(const std::string& dir) {
  std::string text;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("ld.", 0) == 0)
      text += read_bytes(entry.path());
  }
  return text;
}

TEST(XModule, LoadedOnlyForTheBackEndsThatNeedIt) {
  const std::string folder = make_test_dir("pictures");
  make_picture(folder + "/sea.png", 0x2050a0);
  struct row {
    const char* what;
    std::vector<std::string> env;
    bool loads_x;
  };
  const row rows[] = {
      {"GNOME on dconf", {"XDG_CURRENT_DESKTOP=GNOME"}, false},
      {"MATE on dconf", {"XDG_CURRENT_DESKTOP=MATE"}, false},
      {"bare X11", {}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string log_dir = make_test_dir("ld");
    std::vector<std::string> env = r.env;
    env.push_back("FOLDERWALL_X_MODULE_DIR=" + built_module_dir());
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + log_dir + "/ld");
    const program_result result = run_with(built_program(), folder, env);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string loaded = loaded_files(log_dir);
    ASSERT_NE(loaded.find("libc.so.6"), std::string::npos)
        << "no loader log: " << loaded;
    for (const char* library : {module_file, "libX11.so", "libxcb.so",
                                "libXrandr.so", "libpixman-1.so"}) {
      EXPECT_EQ(loaded.find(library) != std::string::npos, r.loads_x)
          << library;
    }
    // sway's JSON is the program's own: no run loads a JSON library.
    EXPECT_EQ(loaded.find("libjson-glib-1.0.so"), std::string::npos);
  }
}

TEST(XModule, FoundWhereToldOrInstalledOnlyAndRefusedWithTheLoadersReason) {
  const std::string folder = make_test_dir("downloads");
  make_picture(folder + "/sea.png", 0x2050a0);
  // A copy of the program in a folder of its own, as a user might put it
  // among downloads; the installed module is not there either.
  const std::string alone = make_test_dir("alone");
  const std::string program = alone + "/folderwall";
  fs::copy_file(built_program(), program);
  // The folder a row names in FOLDERWALL_X_MODULE_DIR.
  const std::string told = make_test_dir("told");
  const std::string told_env = "FOLDERWALL_X_MODULE_DIR=" + told;
  // A part of the program gone is no refusal of the desktop's.
  const std::string missing = "folderwall: a part of folderwall is missing (";
  const std::string reinstall =
      "): reinstall folderwall; the wallpaper was not changed\n";
  const std::string told_missing =
      told + "/" + module_file + reinstall;  // ends the line
  const std::string installed_missing =
      std::string("/") + module_file + reinstall;
  struct row {
    const char* what;
    std::vector<std::string> env;
    const char* told_module;  // what lies in told as the module
    int status;
    std::string err_start;
    std::string err_end;
  };
  const std::string real = built_module();
  const row rows[] = {
      {"not beside the program", {}, nullptr, 2, missing, installed_missing},
      {"not through LD_LIBRARY_PATH",
       {"LD_LIBRARY_PATH=" + built_module_dir()},
       nullptr,
       2,
       missing,
       installed_missing},
      {"not from a relative folder",
       {"FOLDERWALL_X_MODULE_DIR=."},
       nullptr,
       2,
       missing,
       installed_missing},
      {"none where told", {told_env}, nullptr, 2, missing, told_missing},
      {"LXDE",
       {told_env, "XDG_CURRENT_DESKTOP=LXDE"},
       nullptr,
       2,
       missing,
       told_missing},
      {"sway needs no module: its own refusal",
       {told_env, "XDG_CURRENT_DESKTOP=sway", "SWAYSOCK=/nonexistent"},
       nullptr,
       2,
       "folderwall: cannot reach sway at /nonexistent: ",
       "No such file or directory; the wallpaper was not changed\n"},
      {"a file that is not a module",
       {told_env},
       "text",
       2,
       "folderwall: a part of folderwall cannot be loaded (" + told + "/" +
           module_file + ": ",
       "invalid ELF header" + reinstall},
      {"a library that is not ours",
       {told_env},
       "/lib/x86_64-linux-gnu/libz.so.1",
       2,
       "folderwall: a part of folderwall is damaged (",
       told_missing},
      {"the module where told", {told_env}, real.c_str(), 0, "", ""},
  };
  // Beside the program and in the working folder, a module that would work:
  // never looked at.
  fs::copy_file(real, alone + "/" + module_file);
  fs::copy_file(real, folder + "/" + module_file);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string module = told + "/" + module_file;
    fs::remove(module);
    if (r.told_module != nullptr && std::string(r.told_module) == "text") {
      write_bytes(module, std::string(4096, '#'));
    } else if (r.told_module != nullptr) {
      fs::copy_file(r.told_module, module);
    }
    const program_result result = run_with(program, folder, r.env);
    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_EQ(result.err.rfind(r.err_start, 0), 0u) << result.err;
    const size_t end_size = r.err_end.size();
    EXPECT_TRUE(result.err.size() >= end_size &&
                result.err.compare(result.err.size() - end_size, end_size,
                                   r.err_end) == 0)
        << result.err;
    if (r.status != 0) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << "one line per failure: " << result.err;
    }
  }
}

// The loader's log of the program's own process alone, not of those it
// starts (swaybg).
std::string program_loaded_files(const std::string& dir) {
  std::string text;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string log = read_bytes(entry.path());
    if (log.find("initialize program: " + built_program() + "\n") !=
        std::string::npos)
      text += log;
  }
  return text;
}

// The libraries of GLib, GObject and GIO, by the names the loader opens.
constexpr const char* glib_libraries[] = {"libglib-2.0.so", "libgobject-2.0.so",
                                          "libgio-2.0.so"};

// Whether the loader's log shows the program itself asking for GLib, as
// opposed to a module it loaded.
bool program_links_glib(const std::string& loaded) {
  const size_t at = loaded.find("file=libglib-2.0.so");
  if (at == std::string::npos) return false;
  const size_t line_end = loaded.find('\n', at);
  const std::string line = loaded.substr(at, line_end - at);
  return line.find("needed by " + built_program()) != std::string::npos;
}

// What the program's own process loaded in a run in folder with env.
std::string loaded_in_run(const std::string& folder, const char* what,
                          std::vector<std::string> env, int& status) {
  const std::string log_dir = make_test_dir(std::string("session ld ") + what);
  for (const fs::directory_entry& entry : fs::directory_iterator(log_dir))
    fs::remove(entry.path());
  env.push_back("FOLDERWALL_X_MODULE_DIR=" + built_module_dir());
  env.push_back("LD_DEBUG=files");
  env.push_back("LD_DEBUG_OUTPUT=" + log_dir + "/ld");
  const program_result result = run_with(built_program(), folder, env);
  status = result.status;
  return program_loaded_files(log_dir);
}

// The runs that need no session module: sway and wlroots are pointed at a
// compositor that is not there, so the run ends with their own refusal,
// past the point where a module would be loaded.
struct moduleless_run {
  const char* what;
  std::vector<std::string> env;
  int status;
};
const moduleless_run moduleless_runs[] = {
    {"bare X11", {}, 0},
    {"sway", {"XDG_CURRENT_DESKTOP=sway", "SWAYSOCK=/nonexistent"}, 2},
    {"wlroots",
     {"XDG_CURRENT_DESKTOP=labwc:wlroots", "WAYLAND_DISPLAY=nonexistent"},
     2},
};

// The session module is loaded for the desktops it holds only, and with it
// GIO.
TEST(SessionModule, LoadedOnlyForTheDesktopsThatNeedIt) {
  const std::string folder = make_test_dir("session pictures");
  make_picture(folder + "/sea.png", 0x2050a0);
  for (const char* desktop : {"GNOME", "MATE", "KDE"}) {
    SCOPED_TRACE(desktop);
    int status = -1;
    const std::string loaded =
        loaded_in_run(folder, desktop,
                      {std::string("XDG_CURRENT_DESKTOP=") + desktop}, status);
    ASSERT_NE(loaded.find("libc.so.6"), std::string::npos)
        << "no loader log: " << loaded;
    EXPECT_NE(loaded.find(session_module_file), std::string::npos);
    EXPECT_NE(loaded.find("libgio-2.0.so"), std::string::npos);
    // KDE's plasmashell is not on this bus: its own refusal.
    if (std::string(desktop) != "KDE") {
      EXPECT_EQ(status, 0);
    }
  }
  for (const moduleless_run& r : moduleless_runs) {
    SCOPED_TRACE(r.what);
    int status = -1;
    const std::string loaded = loaded_in_run(folder, r.what, r.env, status);
    EXPECT_EQ(status, r.status);
    ASSERT_NE(loaded.find("libc.so.6"), std::string::npos)
        << "no loader log: " << loaded;
    EXPECT_EQ(loaded.find(session_module_file), std::string::npos);
  }
}

// Without the module, a sway, wlroots or bare X11 run maps none of GLib,
// GObject or GIO: judged once the program itself no longer asks for GLib.
TEST(SessionModule, ARunWithoutItMapsNoGlib) {
  const std::string folder = make_test_dir("session pictures");
  make_picture(folder + "/sea.png", 0x2050a0);
  for (const moduleless_run& r : moduleless_runs) {
    SCOPED_TRACE(r.what);
    int status = -1;
    const std::string loaded = loaded_in_run(folder, r.what, r.env, status);
    ASSERT_NE(loaded.find("libc.so.6"), std::string::npos)
        << "no loader log: " << loaded;
    if (program_links_glib(loaded)) {
      GTEST_SKIP() << "the program itself still asks for GLib";
    }
    for (const char* library : glib_libraries) {
      EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    }
  }
}

// A missing or damaged session module is a part of folderwall missing, not
// the desktop's refusal, found by the X module's rules: where told (an
// absolute folder) or installed, never beside the program or in the working
// folder or through LD_LIBRARY_PATH.
TEST(SessionModule,
     FoundWhereToldOrInstalledOnlyAndRefusedWithTheLoadersReason) {
  const std::string folder = make_test_dir("session downloads");
  make_picture(folder + "/sea.png", 0x2050a0);
  const std::string alone = make_test_dir("session alone");
  const std::string program = alone + "/folderwall";
  fs::copy_file(built_program(), program);
  const std::string told = make_test_dir("session told");
  const std::string told_env = "FOLDERWALL_X_MODULE_DIR=" + told;
  const std::string gnome = "XDG_CURRENT_DESKTOP=GNOME";
  const std::string missing = "folderwall: a part of folderwall is missing (";
  const std::string reinstall =
      "): reinstall folderwall; the wallpaper was not changed\n";
  const std::string told_missing = told + "/" + session_module_file + reinstall;
  const std::string installed_missing =
      std::string("/") + session_module_file + reinstall;
  struct row {
    const char* what;
    std::vector<std::string> env;
    const char* told_module;  // what lies in told as the module
    int status;
    std::string err_start;
    std::string err_end;
  };
  const std::string real = built_module_dir() + "/" + session_module_file;
  const row rows[] = {
      {"not beside the program",
       {gnome},
       nullptr,
       2,
       missing,
       installed_missing},
      {"not through LD_LIBRARY_PATH",
       {gnome, "LD_LIBRARY_PATH=" + built_module_dir()},
       nullptr,
       2,
       missing,
       installed_missing},
      {"not from a relative folder",
       {gnome, "FOLDERWALL_X_MODULE_DIR=."},
       nullptr,
       2,
       missing,
       installed_missing},
      {"none where told", {gnome, told_env}, nullptr, 2, missing, told_missing},
      {"KDE, none where told",
       {"XDG_CURRENT_DESKTOP=KDE", told_env},
       nullptr,
       2,
       missing,
       told_missing},
      {"a file that is not a module",
       {gnome, told_env},
       "text",
       2,
       "folderwall: a part of folderwall cannot be loaded (" + told + "/" +
           session_module_file + ": ",
       "invalid ELF header" + reinstall},
      {"a library that is not ours",
       {gnome, told_env},
       "/lib/x86_64-linux-gnu/libz.so.1",
       2,
       "folderwall: a part of folderwall is damaged (",
       told_missing},
      {"the X module in its place",
       {gnome, told_env},
       "x module",
       2,
       "folderwall: a part of folderwall is damaged (",
       told_missing},
      {"the module where told", {gnome, told_env}, real.c_str(), 0, "", ""},
  };
  // Beside the program and in the working folder, a module that would work:
  // never looked at.
  fs::copy_file(real, alone + "/" + session_module_file);
  fs::copy_file(real, folder + "/" + session_module_file);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string module = told + "/" + session_module_file;
    fs::remove(module);
    if (r.told_module != nullptr && std::string(r.told_module) == "text") {
      write_bytes(module, std::string(4096, '#'));
    } else if (r.told_module != nullptr &&
               std::string(r.told_module) == "x module") {
      fs::copy_file(built_module(), module);
    } else if (r.told_module != nullptr) {
      fs::copy_file(r.told_module, module);
    }
    const program_result result = run_with(program, folder, r.env);
    EXPECT_EQ(result.status, r.status) << result.err;
    EXPECT_EQ(result.err.rfind(r.err_start, 0), 0u) << result.err;
    const size_t end_size = r.err_end.size();
    EXPECT_TRUE(result.err.size() >= end_size &&
                result.err.compare(result.err.size() - end_size, end_size,
                                   r.err_end) == 0)
        << result.err;
    if (r.status != 0) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << "one line per failure: " << result.err;
    }
  }
}

// A set-user-ID copy runs with its owner's rights for whoever starts it, so
// nothing of that caller's environment may name code for it to load: its X
// module's folder, GdkPixbuf's loaders (a cache naming a planted one for
// Apple icons, which no loader built into GdkPixbuf takes, glycin's of
// gdk-pixbuf 2.44 neither, so that the plant is the one picked), GIO's
// modules (read for GSettings). Run as nobody from a folder all can read:
// the planted module's constructor never runs for the set-user-ID copy,
// which refuses to run at all, and does for a plain one (the row that shows
// the plant would be loaded).
TEST(XModule, ASetUserIdCopyLoadsNothingItsCallerNames) {
  char made[] = "/tmp/folderwall-setuid-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string base = made;
  chmod(base.c_str(), 0755);
  const std::string folder = base + "/pictures";
  const std::string icon_folder = base + "/icon";
  const std::string planted = base + "/planted";
  const std::string markers = base + "/markers";
  for (const std::string& dir : {folder, icon_folder, planted, markers}) {
    fs::create_directory(dir);
  }
  chmod(markers.c_str(), 0777);
  make_picture(folder + "/sea.png", 0x2050a0);
  // GdkPixbuf picks its loader by the content: an icon under a picture's
  // name, whose header is all the check reads.
  const std::string icon = icon_folder + "/sea.bmp";
  write_bytes(icon, std::string("icns\0\0\0\x18ic08\0\0\0\x10", 16) +
                        std::string(8, '\0'));
  chmod((folder + "/sea.png").c_str(), 0644);
  chmod(icon.c_str(), 0644);
  // One plant under each name it is looked for by.
  for (const char* name : {module_file, session_module_file,
                           "libpixbufloader-icns.so", "libplanted.so"}) {
    fs::copy_file(getenv("FOLDERWALL_PLANTED_MODULE"), planted + "/" + name);
    chmod((planted + "/" + name).c_str(), 0644);
  }
  const std::string loaders = planted + "/loaders.cache";
  write_bytes(loaders, "\"" + planted +
                           "/libpixbufloader-icns.so\"\n"
                           "\"icns\" 4 \"gdk-pixbuf\" \"MacOS X icon\" "
                           "\"GPL\"\n"
                           "\"image/x-icns\" \"\"\n"
                           "\"icns\" \"\"\n"
                           "\"icns\" \"\" 100\n\n");
  chmod(loaders.c_str(), 0644);
  struct plant {
    const char* what;
    std::string folder;
    std::vector<std::string> env;
    int plain_status;  // the plain copy's: no plant is a usable module
  };
  const plant plants[] = {
      {"FOLDERWALL_X_MODULE_DIR",
       folder,
       {"FOLDERWALL_X_MODULE_DIR=" + planted},
       2},
      {"GDK_PIXBUF_MODULE_FILE",
       icon_folder,
       {"FOLDERWALL_X_MODULE_DIR=" + built_module_dir(),
        "GDK_PIXBUF_MODULE_FILE=" + loaders},
       2},
      {"FOLDERWALL_X_MODULE_DIR for the session module",
       folder,
       {"XDG_CURRENT_DESKTOP=GNOME", "FOLDERWALL_X_MODULE_DIR=" + planted},
       2},
      {"GIO_EXTRA_MODULES",
       folder,
       {"XDG_CURRENT_DESKTOP=GNOME",
        "FOLDERWALL_X_MODULE_DIR=" + built_module_dir(),
        "GIO_EXTRA_MODULES=" + planted},
       -1},
      {"GIO_MODULE_DIR",
       folder,
       {"XDG_CURRENT_DESKTOP=GNOME",
        "FOLDERWALL_X_MODULE_DIR=" + built_module_dir(),
        "GIO_MODULE_DIR=" + planted},
       -1},
  };
  struct copy {
    const char* what;
    mode_t mode;
    bool plant_runs;
  };
  const copy copies[] = {
      {"set-user-ID copy", 04755, false},
      {"plain copy", 0755, true},
  };
  for (const plant& p : plants) {
    for (const copy& c : copies) {
      SCOPED_TRACE(std::string(p.what) + ", " + c.what);
      const std::string program =
          base + "/folderwall-" + std::to_string(c.mode);
      if (!fs::exists(program)) {
        fs::copy_file(built_program(), program);
        ASSERT_EQ(chmod(program.c_str(), c.mode), 0);
      }
      const std::string marker =
          markers + "/" + p.what + "-" + std::to_string(c.mode);
      std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534",
                                    "--clear-groups", "env"};
      argv.insert(argv.end(), no_session.begin(), no_session.end());
      argv.insert(argv.end(), p.env.begin(), p.env.end());
      argv.insert(argv.end(), {"FOLDERWALL_PLANTED_MARKER=" + marker, program});
      const program_result result = run_command(argv, p.folder);
      if (!c.plant_runs) {
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err,
                  "folderwall: refusing to run with rights that are not its "
                  "caller's (set-user-ID, set-group-ID or file "
                  "capabilities): run a copy without them (chmod u-s,g-s)\n");
      } else if (p.plain_status >= 0) {
        EXPECT_EQ(result.status, p.plain_status) << result.err;
      }
      EXPECT_EQ(fs::exists(marker), c.plant_runs)
          << (fs::exists(marker) ? read_bytes(marker) : "no marker")
          << "\nstderr: " << result.err;
    }
  }
  fs::remove_all(base);
}

}  // namespace
