// The real program against a real headless sway 1.7, started once for this
// binary by sway_test.sh, which exports SWAYSOCK, WAYLAND_DISPLAY and
// FOLDERWALL_SWAY_CWD (sway's working folder). What sway shows is read back
// with grim.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "encoded_picture.h"
#include "exif_support.h"
#include "picture_support.h"

namespace {

// Shown only if a path was expanded into a decoy's.
constexpr uint32_t decoy_colour = 0xff00ff;
// sway's own background, and its screen while swaybg draws nothing.
constexpr uint32_t sway_grey = 0x3f3f3f;
// How long a new picture may take to show; sway needs ~100 ms.
constexpr auto show_timeout = std::chrono::seconds(5);
// How long to watch a screen that must not change.
constexpr auto settle_time = std::chrono::milliseconds(400);

// A sway session's environment, as the program sees it: sway sets no
// XDG_CURRENT_DESKTOP; SWAYSOCK and WAYLAND_DISPLAY come from the script.
const std::vector<std::string> sway_session = {"XDG_CURRENT_DESKTOP",
                                               "DESKTOP_SESSION", "DISPLAY"};

// A colour no earlier picture had, so a screen left over never passes.
uint32_t next_colour() {
  static uint32_t n = 0;
  for (;;) {
    const uint32_t colour = (0x1f3d5b + ++n * 0x0b1d27) & 0xffffff;
    if (colour != decoy_colour && colour != sway_grey) return colour;
  }
}

// The centre pixel of sway's screen as 0xRRGGBB, from a one-pixel grim shot
// (sway has no X root for root_centre).
std::optional<uint32_t> centre_colour() {
  const program_result shot =
      run_command({"grim", "-t", "ppm", "-g", "512,384 1x1", "-"});
  if (shot.status != 0 || shot.out.size() < 3) {
    ADD_FAILURE() << "grim failed: " << shot.err;
    return std::nullopt;
  }
  const auto* rgb = reinterpret_cast<const unsigned char*>(shot.out.data() +
                                                           shot.out.size() - 3);
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

// Waits for the screen to show colour; returns the last colour seen.
std::optional<uint32_t> wait_for_colour(uint32_t colour) {
  std::optional<uint32_t> seen;
  wait_for([&] { return (seen = centre_colour()) == colour; }, show_timeout);
  return seen;
}

std::optional<uint32_t> settled_colour() {
  std::this_thread::sleep_for(settle_time);
  return centre_colour();
}

// A fresh folder that sway's user (65534) can read: the tests' temporary
// base is made 0700.
std::string sway_folder(const std::string& name) {
  const std::string folder = make_test_dir(name);
  const std::string base = folder.substr(0, folder.size() - name.size() - 1);
  chmod(base.c_str(), 0755);
  chmod(folder.c_str(), 0755);
  return folder;
}

// Files in sway's working folder, which a command it ran would leave; removed,
// so that each run is judged by its own.
std::string sway_traces() {
  const std::string folder = getenv("FOLDERWALL_SWAY_CWD");
  std::string names;
  for (const std::string& name : list_dir(folder)) {
    names += name + " ";
    std::filesystem::remove_all(join(folder, name));
  }
  return names;
}

std::string refusal(const std::string& why) {
  return "folderwall: sway refused the wallpaper: " + why + "\n";
}

// A sway that cannot be reached, or does not answer, refused nothing.
std::string unreached(const std::string& why) {
  return "folderwall: " + why + "; the wallpaper was not changed\n";
}

TEST(SwayWallpaper, ShowsTheLastPictureInWindowsOrder) {
  const std::string folder = sway_folder("three pictures");
  std::map<std::string, uint32_t> colours;
  for (const auto& [name, type] :
       {std::pair{"a.png", "png"}, {"b.bmp", "bmp"}, {"c.png", "png"}}) {
    colours[name] = next_colour();
    make_picture(join(folder, name), colours[name], 16, 16, type);
  }
  const uint32_t last = colours.at(windows_listing(folder).back());

  const program_result result = run_program({folder, sway_session});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(hex(wait_for_colour(last)), hex(last));
}

// The version `sway --version` gives ("sway version 1.7") as major * 100 +
// minor.
int sway_version() {
  const program_result version = run_command({"sway", "--version"});
  const size_t digit = version.out.find_first_of("0123456789");
  if (digit == std::string::npos) return 0;
  char* end = nullptr;
  const long major = strtol(version.out.c_str() + digit, &end, 10);
  return static_cast<int>(major * 100 + strtol(end + 1, nullptr, 10));
}

// sway before 1.10 (its swaybg 1.2.0) draws a photo as stored: one whose
// EXIF orientation lays it on its side gets a line saying so, and the screen
// shows why; 1.10 turns it upright and nothing is said.
TEST(SwayWallpaper, APhotoOnItsSideIsSaidWhereSwayDrawsItAsStored) {
  const bool as_stored = sway_version() < 110;
  for (const orientation_row& r : as_stored_rows) {
    const std::string name = orientation_name(r);
    SCOPED_TRACE(name);
    const std::string folder = sway_folder(name);
    make_oriented_jpeg(join(folder, "photo.jpg"), r.orientation,
                       r.little_endian);
    // Another picture first, so that the screen read is this row's.
    const std::string between = sway_folder("before " + name);
    const uint32_t colour = next_colour();
    make_picture(join(between, "plain.png"), colour);
    ASSERT_EQ(run_program({between, sway_session}).status, 0);
    ASSERT_EQ(hex(wait_for_colour(colour)), hex(colour));

    const program_result result = run_program({folder, sway_session});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, as_stored && r.orientation >= 5
                              ? on_its_side_line("sway before 1.10")
                              : "");
    EXPECT_TRUE(top_left_shows(
        quadrant_colours[as_stored ? 0 : upright_top_left(r.orientation)],
        show_timeout));
  }
}

// A sway run needs a socket and JSON only, both the program's own: it loads
// no module, no GLib, no X library, no JSON library and, for an ordinary
// PNG, not GdkPixbuf (LD_DEBUG=files).
TEST(SwayWallpaper, LoadsNoXLibraryAndNoModule) {
  const std::string folder = sway_folder("loaded files");
  const uint32_t colour = next_colour();
  make_picture(join(folder, "p.png"), colour);
  const std::string log_dir = make_test_dir("ld");
  program_run run{folder, sway_session};
  run.env.push_back("LD_DEBUG=files");
  run.env.push_back("LD_DEBUG_OUTPUT=" + log_dir + "/ld");
  const program_result result = run_program(run);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(hex(wait_for_colour(colour)), hex(colour));
  std::string loaded;
  for (const std::string& name : list_dir(log_dir)) {
    loaded += read_bytes(join(log_dir, name));
  }
  ASSERT_NE(loaded.find("libc.so.6"), std::string::npos)
      << "no loader log: " << loaded;
  for (const char* library :
       {"folderwall-x.so", "folderwall-session.so", "libglib-2.0.so",
        "libgobject-2.0.so", "libgio-2.0.so", "libX11.so", "libxcb.so",
        "libXrandr.so", "libXrender.so", "libpixman-1.so",
        "libjson-glib-1.0.so", "libgdk_pixbuf-2.0.so", "libpng16.so",
        "libjpeg.so"}) {
    EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
}

struct hostile_row {
  const char* what;
  std::string folder;   // the working folder's name
  std::string picture;  // the one picture in it
  // What the path names once expanded, relative to the folder: a folder
  // (ends in '/') or a picture in decoy_colour; empty when it names nothing.
  std::string decoy;
};

// Every name here changes the picture shown, or leaves a file in sway's
// working folder, if sway expands, splits or runs any part of the path.
TEST(SwayWallpaper, HostileNamesReachSwayByteForByte) {
  const std::string home = getenv("HOME");
  const std::vector<hostile_row> rows = {
      {"command substitution", "a", "$(touch made-by-dollar).png", ""},
      {"backticks", "b", "`touch made-by-backtick`.png", ""},
      {"command separators", "c", "x;exec touch made-by-semicolon,.png", ""},
      {"comma separator", "d", "x,exec touch made-by-comma.png", ""},
      {"single quote closing the quoting", "e",
       "a';exec touch made-by-quote;'$(touch made-by-quote2).png", ""},
      {"double quotes", "f", "\"$(touch made-by-dq)\".png", ""},
      {"environment variable", "g", "$HOME.png", home.substr(1) + ".png"},
      {"variable in braces", "h", "${HOME}.png", home.substr(1) + ".png"},
      {"sway config variable", "i", "$mod.png", "Mod4.png/"},
      {"glob star", "j", "*.png", "z.png/"},
      {"glob class", "k", "[ab].png", "a.png/"},
      {"glob question mark", "l", "?.png", "q.png/"},
      {"braces", "m", "{a,b}.png", ""},
      {"tilde after a space", "n", "a ~ b.png", ""},
      {"runs of spaces and a tab", "o", "  two  spaces\tand tab .png", ""},
      {"backslashes", "p", "back\\slash \\$HOME \\\\.png", ""},
      {"pipes and redirections", "q", "a|touch made-by-pipe>b&c<d.png", ""},
      {"comment sign", "r", "#not a comment.png", ""},
      {"percent, caret, equals, bang", "s", "100%^=!.png", ""},
      {"U+2028, CJK and emoji", "t",
       "line\u2028sep \u4e2d\u6587 \U0001F600.png", ""},
      {"control characters", "u", "bell\a cr\r esc\x1b del\x7f.png", ""},
      {"looks like the mode", "v", "x fill.png", ""},
      {"hostile folder name", "$(touch made-by-folder) 'q' $HOME", "p.png", ""},
      // sway replaces its variables unless exactly one backslash precedes
      // the '$'; sway.sh defines $mod and $pics.
      {"backslash before a sway variable", "w", "x\\$mod.png", "x\\Mod4.png/"},
      {"backslash before a variable that runs a command", "x", "x\\$pics.png",
       ""},
      {"two backslashes before a sway variable", "y", "x\\\\$mod.png",
       "x\\\\Mod4.png/"},
      {"backslash, then an escaped dollar twice", "z", "\\$$mod\\.png", ""},
  };
  for (const hostile_row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = sway_folder("hostile " + row.folder);
    const uint32_t colour = next_colour();
    make_picture(join(folder, row.picture), colour);
    if (!row.decoy.empty() && row.decoy.back() == '/') {
      std::filesystem::create_directories(join(folder, row.decoy));
    } else if (!row.decoy.empty()) {
      const std::string decoy = join(folder, row.decoy);
      std::filesystem::create_directories(
          std::filesystem::path(decoy).parent_path());
      make_picture(decoy, decoy_colour);
    }
    const std::string before = folder_snapshot(folder);

    const program_result result = run_program({folder, sway_session});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(hex(wait_for_colour(colour)), hex(colour))
        << "the picture under the hostile name is not the one shown";
    EXPECT_EQ(sway_traces(), "") << "sway ran part of the path";
    EXPECT_EQ(folder_snapshot(folder), before);
  }
}

// The newline picture is made last in Windows' order, or the test proves
// nothing; the one before it must win.
TEST(SwayWallpaper, NewlineInTheLastNameLetsTheOneBeforeWin) {
  const std::string folder = sway_folder("newline in a name");
  const uint32_t before = next_colour();
  make_picture(join(folder, "before.png"), before);
  std::string newline_name;
  for (int i = 0; i < 64 && newline_name.empty(); ++i) {
    const std::string name = "new\nline " + std::to_string(i) + ".png";
    make_picture(join(folder, name), next_colour());
    if (windows_listing(folder).back() == name) {
      newline_name = name;
    } else {
      unlink(join(folder, name).c_str());
    }
  }
  ASSERT_FALSE(newline_name.empty()) << "readdir never listed a new name last";

  const program_result result = run_program({folder, sway_session});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "folderwall: skipped new\\x0Aline " +
                            newline_name.substr(9) +
                            ": sway cannot be given a path with a newline "
                            "in it\n");
  EXPECT_EQ(hex(wait_for_colour(before)), hex(before));
}

TEST(SwayWallpaper, NewlineInTheFolderLeavesTheWallpaper) {
  const std::string folder = sway_folder("new\nline folder");
  make_picture(join(folder, "p.png"), next_colour());
  const std::optional<uint32_t> shown = centre_colour();

  const program_result result = run_program({folder, sway_session});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "folderwall: skipped p.png: sway cannot be given a path with a "
            "newline in it\nfolderwall: no picture in this folder could be "
            "set; the wallpaper was not changed\n");
  EXPECT_EQ(hex(settled_colour()), hex(shown));
}

// What stands at SWAYSOCK instead of sway itself, for one connection.
enum class relay_kind {
  none,            // nothing: SWAYSOCK comes from the row
  wrong_mode,      // passes the command on with its mode made invalid
  byte_by_byte,    // passes it on, then sends sway's reply a byte at a time
  hang_up,         // reads the command and closes
  cut_short,       // sends a header and part of the reply it announces
  not_ipc,         // answers in another protocol
  silent,          // reads the command and never answers
  deep_nesting,    // a reply of 200 kB: arrays nested 100,000 deep
  deep_but_short,  // arrays nested 2,000 deep in a reply of 4,000 bytes
  trickle,         // a success reply, one byte every 2 s
};

bool read_exact(int fd, std::string& out, size_t size) {
  out.resize(size);
  for (size_t done = 0; done < size;) {
    const ssize_t n = read(fd, out.data() + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Without SIGPIPE: a program that gave up early fails its row, not the binary.
void write_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

uint32_t payload_size(const std::string& header) {
  uint32_t size = 0;
  for (int i = 9; i >= 6; --i) size = size << 8 | uint8_t(header[i]);
  return size;
}

std::string ipc_header(uint32_t size) {
  std::string header = "i3-ipc";
  for (int shift = 0; shift < 32; shift += 8) header += char(size >> shift);
  return header + std::string(4, '\0');
}

int unix_socket(const std::string& path, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const auto* where = reinterpret_cast<const sockaddr*>(&address);
  if (listening ? bind(fd, where, sizeof address) != 0 || listen(fd, 1) != 0
                : connect(fd, where, sizeof address) != 0) {
    ADD_FAILURE() << "socket " << path << ": " << strerror(errno);
  }
  return fd;
}

// The real sway's whole reply (header and payload) to one message.
std::string ask_sway(const std::string& message) {
  const int fd = unix_socket(getenv("SWAYSOCK"), false);
  write_all(fd, message);
  std::string header, payload;
  read_exact(fd, header, 14);
  read_exact(fd, payload, payload_size(header));
  close(fd);
  return header + payload;
}

// Serves the first connection to listen_fd as kind says.
void serve_once(int listen_fd, relay_kind kind) {
  pollfd waiting{listen_fd, POLLIN, 0};
  if (poll(&waiting, 1, 10000) != 1) return;
  const int client = accept(listen_fd, nullptr, nullptr);
  std::string header, payload;
  if (read_exact(client, header, 14) &&
      read_exact(client, payload, payload_size(header))) {
    switch (kind) {
      case relay_kind::none:
      case relay_kind::hang_up:
        break;
      case relay_kind::wrong_mode:
        payload.replace(payload.rfind(" fill"), 5, " sideways");
        write_all(client, ask_sway(ipc_header(payload.size()) + payload));
        break;
      case relay_kind::byte_by_byte:
        for (const char c : ask_sway(header + payload)) {
          write_all(client, std::string(1, c));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        break;
      case relay_kind::cut_short:
        write_all(client, ipc_header(100) + "[{\"success\"");
        break;
      case relay_kind::not_ipc:
        write_all(client, "HTTP/1.1 400 Bad Request\r\n\r\n");
        break;
      case relay_kind::silent: {
        char c;
        while (read(client, &c, 1) > 0) {
        }
        break;
      }
      case relay_kind::deep_nesting:
      case relay_kind::deep_but_short: {
        const size_t depth = kind == relay_kind::deep_nesting ? 100000 : 2000;
        write_all(client, ipc_header(2 * depth) + std::string(depth, '[') +
                              std::string(depth, ']'));
        break;
      }
      case relay_kind::trickle:
        for (const char c : ipc_header(18) + "[{\"success\":true}]") {
          if (send(client, &c, 1, MSG_NOSIGNAL) != 1) break;
          std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        break;
    }
  }
  close(client);
}

struct refusal_row {
  const char* what;
  relay_kind relay;
  std::vector<std::string> env;  // besides SWAYSOCK, which a relay sets
  int status;
  std::string err;
};

// Each run either shows its picture or leaves the screen as it was and says
// why, in sway's words where sway gave any.
TEST(SwayWallpaper, RefusalsLeaveTheWallpaperAndSayWhy) {
  const std::string gone = std::string(getenv("TMPDIR")) + "/no-sway-here";
  const std::string too_long = "/" + std::string(120, 'x');
  const std::vector<refusal_row> rows = {
      {"sway rejects the command",
       relay_kind::wrong_mode,
       {},
       2,
       refusal("Missing background scaling mode.")},
      {"reply a byte at a time", relay_kind::byte_by_byte, {}, 0, ""},
      {"hangs up without answering",
       relay_kind::hang_up,
       {},
       2,
       refusal("sway closed the connection before it answered")},
      {"reply cut short",
       relay_kind::cut_short,
       {},
       2,
       refusal("sway closed the connection before it answered")},
      {"another protocol",
       relay_kind::not_ipc,
       {},
       2,
       refusal("the socket in SWAYSOCK does not speak sway's protocol")},
      {"never answers",
       relay_kind::silent,
       {},
       2,
       unreached("sway did not answer within 5 s")},
      {"reply a byte every 2 s: one deadline for the whole reply",
       relay_kind::trickle,
       {},
       2,
       unreached("sway did not answer within 5 s")},
      {"reply nested 100,000 deep",
       relay_kind::deep_nesting,
       {},
       2,
       refusal("sway's reply would be 200000 bytes, more than one command's "
               "result can be")},
      {"reply nested 2,000 deep within the size limit",
       relay_kind::deep_but_short,
       {},
       2,
       refusal("sway's reply is nested more than 16 deep, which no command's "
               "result is")},
      {"nothing at SWAYSOCK",
       relay_kind::none,
       {"SWAYSOCK=" + gone},
       2,
       unreached("cannot reach sway at " + gone +
                 ": No such file or directory")},
      {"SWAYSOCK too long",
       relay_kind::none,
       {"SWAYSOCK=" + too_long},
       2,
       unreached("the socket path in SWAYSOCK is too long: " + too_long)},
      {"no SWAYSOCK in a session named sway",
       relay_kind::none,
       {"SWAYSOCK", "DESKTOP_SESSION=sway"},
       2,
       unreached("SWAYSOCK is not set, so sway cannot be reached")},
  };
  int index = 0;
  for (const refusal_row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder =
        sway_folder("refusal " + std::to_string(++index));
    const uint32_t colour = next_colour();
    make_picture(join(folder, "p.png"), colour);
    program_run run{folder, sway_session};
    run.env.insert(run.env.end(), row.env.begin(), row.env.end());
    int listen_fd = -1;
    std::thread relay;
    if (row.relay != relay_kind::none) {
      const std::string path = join(folder, "sock");
      listen_fd = unix_socket(path, true);
      relay = std::thread(serve_once, listen_fd, row.relay);
      run.env.push_back("SWAYSOCK=" + path);
    }
    const std::optional<uint32_t> shown = centre_colour();

    const auto start = std::chrono::steady_clock::now();
    const program_result result = run_program(run);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    if (relay.joinable()) relay.join();
    // The 5 s deadline holds for the exchange as a whole.
    EXPECT_LT(took.count(), 6.5);
    if (listen_fd >= 0) close(listen_fd);
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
    if (row.status == 0) {
      EXPECT_EQ(hex(wait_for_colour(colour)), hex(colour));
    } else {
      EXPECT_EQ(hex(settled_colour()), hex(shown));
    }
  }
}

// Whether the screen's centre comes within a lossy encoder's error of rgb.
bool shows_near(uint32_t rgb) {
  return wait_for([&] { return near_encoded_colour(centre_colour(), rgb); },
                  show_timeout);
}

// swaybg draws AVIF, HEIC and JPEG XL through GdkPixbuf where it has their
// loader; where it has none (JPEG XL on Debian 12) the picture is skipped
// with that said, and the PNG before it shown.
TEST(SwayWallpaper, AvifHeicAndJxlAreShownWhereGdkPixbufHasTheirLoader) {
  const struct {
    const char* what;
    encoded_kind kind;
    const char* name;
  } rows[] = {
      {"AVIF", encoded_kind::avif, "z.avif"},
      {"HEIC", encoded_kind::heic, "z.heic"},
      {"JPEG XL", encoded_kind::jxl, "z.jxl"},
      {"JPEG XL in its container", encoded_kind::jxl_container, "z.JXL"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = sway_folder(std::string("extra ") + r.what);
    const uint32_t before = next_colour(), picture = 0xd04020;
    make_picture(join(folder, "a.png"), before);
    std::string why;
    ASSERT_TRUE(make_encoded_picture(join(folder, r.name), r.kind, 320, 240,
                                     picture, why))
        << why;
    const bool shown = gdk_pixbuf_takes(mime_type_of(r.kind));
    const program_result result = run_program({folder, sway_session});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, shown
                              ? ""
                              : "folderwall: skipped " + std::string(r.name) +
                                    ": " + missing_loader_words(r.kind) + "\n");
    EXPECT_TRUE(shows_near(shown ? picture : before)) << hex(centre_colour());
  }
}

}  // namespace
