// The real program against labwc running headless with no desktop, as
// desktops/labwc.sh starts it (one output, or --outputs 2), where the
// wallpaper is whatever swaybg draws. Each output is read back with grim at
// its centre, from wlr-randr's layout; the swaybg processes are read from
// /proc, which holds the script's PID namespace alone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

namespace {

// How long a new picture may take to show, and an old swaybg to end.
constexpr auto show_timeout = std::chrono::seconds(5);
// How long a screen is watched after a change for anything but the picture.
constexpr auto settle_time = std::chrono::milliseconds(300);

// An output as wlr-randr lays it out, in the layout's logical pixels.
struct output_box {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

std::vector<output_box> layout() {
  const program_result randr = run_command({"wlr-randr"});
  std::vector<output_box> outputs;
  std::istringstream lines(randr.out);
  std::string line;
  int mode_width = 0, mode_height = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ' ') {
      outputs.push_back({line.substr(0, line.find(' '))});
    } else if (outputs.empty()) {
      continue;
    } else if (line.find("(current)") != std::string::npos) {
      sscanf(line.c_str(), " %dx%d", &mode_width, &mode_height);
    } else if (line.rfind("  Position: ", 0) == 0) {
      sscanf(line.c_str(), "  Position: %d,%d", &outputs.back().x,
             &outputs.back().y);
    } else if (line.rfind("  Scale: ", 0) == 0) {
      const double scale = atof(line.c_str() + 9);
      outputs.back().width = static_cast<int>(mode_width / scale);
      outputs.back().height = static_cast<int>(mode_height / scale);
    }
  }
  return outputs;
}

// The layout, read once: the tests never change it.
const std::vector<output_box>& outputs() {
  static const std::vector<output_box> read = layout();
  return read;
}

// The colour of one pixel of the layout, 0xRRGGBB, from grim's PPM.
std::optional<uint32_t> pixel(int x, int y) {
  const program_result shot =
      run_command({"grim", "-t", "ppm", "-g",
                   std::to_string(x) + "," + std::to_string(y) + " 1x1", "-"});
  if (shot.status != 0 || shot.out.size() < 3) return std::nullopt;
  const auto* rgb = reinterpret_cast<const unsigned char*>(shot.out.data() +
                                                           shot.out.size() - 3);
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

// Each output's centre, and a point near its top edge, which fill crops
// away from a square picture on a wide output: "NAME centre #RRGGBB, top
// #RRGGBB; " for each.
std::string screen() {
  std::string seen;
  for (const output_box& out : outputs()) {
    seen += out.name + " centre " +
            hex(pixel(out.x + out.width / 2, out.y + out.height / 2)) +
            ", top " + hex(pixel(out.x + out.width / 2, out.y + 2)) + "; ";
  }
  return seen;
}

// What screen() reads when every output is filled with colour.
std::string filled_with(uint32_t colour) {
  std::string seen;
  for (const output_box& out : outputs()) {
    seen += out.name + " centre " + hex(colour) + ", top " + hex(colour) + "; ";
  }
  return seen;
}

// Waits for every output to show colour; returns the last reading.
std::string wait_for_filled(uint32_t colour) {
  std::string seen;
  wait_for([&] { return (seen = screen()) == filled_with(colour); },
           show_timeout);
  return seen;
}

// A colour no earlier picture had, never labwc's grey or black.
uint32_t next_colour() {
  static uint32_t n = 0;
  return (0x2a4d6e + ++n * 0x0b1d27) & 0xffffff;
}

// A square PNG whose top three rows of sixteen are band and the rest main:
// filled onto a wide output, the band is cropped away; stretched, fitted,
// centred or tiled, it shows at the top.
void make_band_picture(const std::string& path, uint32_t main, uint32_t band) {
  std::string rows;
  for (int y = 0; y < 16; ++y) {
    const uint32_t rgb = y < 3 ? band : main;
    rows += '\0';
    for (int x = 0; x < 16; ++x) {
      rows += static_cast<char>(rgb >> 16);
      rows += static_cast<char>(rgb >> 8 & 0xff);
      rows += static_cast<char>(rgb & 0xff);
    }
  }
  // zlib: one stored block, then the Adler-32 of the rows.
  uint32_t a = 1, b = 0;
  for (const char c : rows) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  const uint16_t size = static_cast<uint16_t>(rows.size());
  std::string zlib = "\x78\x01\x01";
  zlib += static_cast<char>(size & 0xff);
  zlib += static_cast<char>(size >> 8);
  zlib += static_cast<char>(~size & 0xff);
  zlib += static_cast<char>((~size >> 8) & 0xff);
  zlib += rows + be32_bytes(b << 16 | a);
  write_bytes(path,
              std::string("\x89PNG\r\n\x1a\n", 8) +
                  png_chunk("IHDR", be32_bytes(16) + be32_bytes(16) +
                                        std::string("\x08\x02\0\0\0", 5)) +
                  png_chunk("IDAT", zlib) + png_chunk("IEND", ""));
}

// A 32x32 grey PNG whose chunks, checksums and stream are whole, so the
// picture check passes it, but whose last row names a filter no PNG has:
// swaybg's decoder refuses it only on reaching that row.
void make_undecodable_picture(const std::string& path) {
  constexpr uint32_t side = 32;
  std::string rows;
  for (uint32_t y = 0; y < side; ++y) {
    rows += static_cast<char>(y + 1 == side ? 5 : 0);
    rows += std::string(side, '\x80');
  }
  write_bytes(path, std::string("\x89PNG\r\n\x1a\n", 8) +
                        png_chunk("IHDR", be32_bytes(side) + be32_bytes(side) +
                                              std::string("\x08\0\0\0\0", 5)) +
                        png_chunk("IDAT", zlib_compress(rows)) +
                        png_chunk("IEND", ""));
}

// The swaybg processes running (not yet reaped ones excluded), oldest PID
// first.
std::vector<pid_t> swaybgs() {
  std::vector<pid_t> found;
  for (const std::string& entry : list_dir("/proc")) {
    const pid_t pid = atoi(entry.c_str());
    if (pid <= 0) continue;
    std::ifstream comm("/proc/" + entry + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "swaybg" && is_running(pid)) {
      found.push_back(pid);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> args_of(pid_t pid) {
  const std::string bytes =
      read_bytes("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\0', start);
    args.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// The one swaybg left drawing, once the others have ended; its arguments
// joined by " | ", or how many there were.
std::string the_one_swaybg() {
  std::vector<pid_t> left;
  wait_for([&] { return (left = swaybgs()).size() == 1; }, show_timeout);
  if (left.size() != 1) return std::to_string(left.size()) + " swaybg running";
  std::string joined;
  for (const std::string& arg : args_of(left[0])) {
    joined += (joined.empty() ? "" : " | ") + arg;
  }
  return joined;
}

std::string swaybg_drawing(const std::string& path) {
  return "swaybg | -o | * | -i | " + path + " | -m | fill";
}

// A labwc session's environment as labwc.sh gives it.
const std::vector<std::string> labwc_session = {"DESKTOP_SESSION", "DISPLAY"};

// Sets a folder with one band picture; its colour.
uint32_t set_new_picture(const std::string& folder_name) {
  const std::string folder = make_test_dir(folder_name);
  const uint32_t colour = next_colour();
  make_band_picture(join(folder, "p.png"), colour, next_colour());
  const program_result run = run_program({folder, labwc_session});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(wait_for_filled(colour), filled_with(colour));
  return colour;
}

TEST(WlrootsWallpaper, FillsEveryOutputWithTheLastPictureBeforeItReturns) {
  ASSERT_FALSE(outputs().empty());
  for (const output_box& out : outputs()) {
    ASSERT_GT(out.width, out.height) << out.name << ": fill is told by a "
                                     << "square picture on a wide output";
  }
  struct row {
    const char* what;
    std::vector<std::string> names;
    int size;  // 0: the band picture; else a square of one colour
  };
  const row rows[] = {
      {"ASCII names", {"bay.png", "moor.png", "Zebra.png"}, 0},
      {"CJK and accents", {"壁纸.png", "été.png"}, 0},
      // swaybg takes a while to decode and scale it: a run that returned
      // before it showed is read before it does.
      {"a large picture", {"large.png"}, 4000},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = make_test_dir("last " + std::to_string(index++));
    std::map<std::string, uint32_t> colours;
    for (const std::string& name : r.names) {
      colours[name] = next_colour();
      if (r.size == 0) {
        make_band_picture(join(folder, name), colours[name], next_colour());
      } else {
        make_picture(join(folder, name), colours[name], r.size, r.size);
      }
    }
    const std::string last = windows_listing(folder).back();

    const program_result run = run_program({folder, labwc_session});

    // Read at once: status 0 means the picture is on every output already.
    const std::string seen = screen();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(seen, filled_with(colours.at(last)));
    EXPECT_EQ(the_one_swaybg(), swaybg_drawing(join(folder, last)));
  }
}

// The PIDs in /proc whose parent is parent.
std::set<pid_t> children_of(pid_t parent) {
  std::set<pid_t> children;
  for (const std::string& entry : list_dir("/proc")) {
    const pid_t pid = atoi(entry.c_str());
    if (pid <= 0) continue;
    // The parent follows the name, which ends at the last ')'.
    const std::string stat = read_bytes("/proc/" + entry + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end != std::string::npos &&
        atoi(stat.c_str() + std::min(stat.size(), name_end + 4)) == parent) {
      children.insert(pid);
    }
  }
  return children;
}

// The PIDs in /proc with an fd open on target (a link's text, "pipe:[N]").
std::set<pid_t> holders_of(const std::string& target) {
  std::set<pid_t> holders;
  for (const std::string& entry : list_dir("/proc")) {
    const pid_t pid = atoi(entry.c_str());
    if (pid <= 0) continue;
    const std::string fds = "/proc/" + entry + "/fd";
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      if (std::filesystem::read_symlink(fd.path(), error) == target) {
        holders.insert(pid);
        break;
      }
    }
  }
  return holders;
}

// swaybg outlives the run on its own: a session of its own, nothing of the
// program's open in it but the ends of its own pipe. gdk-pixbuf 2.44 decodes
// in glycin's loader processes, swaybg's children, and swaybg keeps pipes
// from their stdout and stderr: a pipe held by a child of swaybg's and by
// nothing outside swaybg and its children is its own, not inherited.
TEST(WlrootsWallpaper, SwaybgRunsDetached) {
  set_new_picture("detached");
  const std::vector<pid_t> left = swaybgs();
  ASSERT_EQ(left.size(), 1u);
  const pid_t swaybg = left[0];
  EXPECT_NE(getsid(swaybg), getsid(0));
  std::set<pid_t> family = children_of(swaybg);
  family.insert(swaybg);
  const std::string fds = "/proc/" + std::to_string(swaybg) + "/fd";
  std::string opened;
  for (const std::string& fd : list_dir(fds)) {
    const std::string target = std::filesystem::read_symlink(join(fds, fd));
    const bool pipe = target.rfind("pipe:", 0) == 0;
    // stderr is the pipe read until it showed; swaybg's own are sockets and
    // event fds.
    if (target.rfind("socket:", 0) == 0 ||
        target.rfind("anon_inode:", 0) == 0 || (fd == "2" && pipe)) {
      continue;
    }
    if (pipe) {
      const std::set<pid_t> holders = holders_of(target);
      const bool to_a_child = std::any_of(
          holders.begin(), holders.end(),
          [&](pid_t pid) { return pid != swaybg && family.count(pid) != 0; });
      const bool held_outside =
          std::any_of(holders.begin(), holders.end(),
                      [&](pid_t pid) { return family.count(pid) == 0; });
      if (to_a_child && !held_outside) continue;
    }
    opened += fd + " -> " + target + "; ";
  }
  EXPECT_EQ(opened, "0 -> /dev/null; 1 -> /dev/null; ");
}

// Each run starts one swaybg and ends the one before once the new picture
// shows; the same picture again changes nothing on the screen, and still
// leaves one.
TEST(WlrootsWallpaper, EachRunLeavesOneSwaybg) {
  const std::string first = make_test_dir("first folder");
  const std::string second = make_test_dir("second folder");
  const uint32_t first_colour = next_colour(), second_colour = next_colour();
  make_band_picture(join(first, "p.png"), first_colour, next_colour());
  make_band_picture(join(second, "q.png"), second_colour, next_colour());
  struct row {
    const char* what;
    std::string folder;
    uint32_t colour;
  };
  const row rows[] = {
      {"first folder", first, first_colour},
      {"another folder", second, second_colour},
      {"the same folder again", second, second_colour},
      {"back to the first", first, first_colour},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const program_result run = run_program({r.folder, labwc_session});
    const std::string seen = screen();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(seen, filled_with(r.colour));
    EXPECT_EQ(the_one_swaybg(),
              swaybg_drawing(join(r.folder, list_dir(r.folder).at(0))));
  }
}

// Stand-ins named swaybg (a copy of sleep: comm is the file's name), each
// drawing on some compositor as its environment says.
struct stand_in_row {
  const char* what;
  std::vector<std::string> env;
  bool other_user;
  bool ends;  // whether a run must end it
};

pid_t start_stand_in(const stand_in_row& row, const std::string& program) {
  std::vector<std::string> argv;
  if (row.other_user) {
    argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  argv.insert(argv.end(), {program, "600"});
  return start_daemon(argv, row.env);
}

// The user's own swaybg, started before the program as an autostart would,
// and every swaybg of this user on this compositor, ends once the new
// picture shows; the screen reads the old picture or the new one, never the
// bare compositor between. Those of other users and other compositors stay.
TEST(WlrootsWallpaper, ReplacesTheSwaybgBeforeWithNothingBetween) {
  const std::string bin = make_test_dir("stand-in bin");
  std::filesystem::copy_file("/bin/sleep", join(bin, "swaybg"));
  // The other user's stand-in must reach it: the test's folders are 0700.
  for (std::filesystem::path dir = bin; dir != "/tmp" && dir != "/";
       dir = dir.parent_path()) {
    chmod(dir.c_str(), 0755);
  }
  const std::string display = getenv("WAYLAND_DISPLAY");
  const std::string runtime = getenv("XDG_RUNTIME_DIR");
  const stand_in_row stand_ins[] = {
      {"this compositor by its socket's path",
       {"WAYLAND_DISPLAY=" + runtime + "/" + display},
       false,
       true},
      {"this compositor by its path, with no XDG_RUNTIME_DIR",
       {"WAYLAND_DISPLAY=" + runtime + "/" + display, "XDG_RUNTIME_DIR="},
       false,
       true},
      {"the display's name with no XDG_RUNTIME_DIR to find it in",
       {"XDG_RUNTIME_DIR="},
       false,
       false},
      {"another compositor's display",
       {"WAYLAND_DISPLAY=wayland-9"},
       false,
       false},
      {"the same name in another runtime folder",
       {"XDG_RUNTIME_DIR=" + runtime + "/elsewhere"},
       false,
       false},
      {"another user's, on this compositor", {}, true, false},
  };

  // A swaybg a test before left, which must end too.
  const std::vector<pid_t> earlier = swaybgs();
  const std::string before_folder = make_test_dir("the user's swaybg");
  const uint32_t before = next_colour();
  make_band_picture(join(before_folder, "old.png"), before, next_colour());
  const pid_t users = start_daemon(
      {"swaybg", "-i", join(before_folder, "old.png"), "-m", "fill"});
  ASSERT_EQ(wait_for_filled(before), filled_with(before));
  std::vector<std::pair<const stand_in_row*, pid_t>> started;
  for (const stand_in_row& row : stand_ins) {
    started.push_back({&row, start_stand_in(row, join(bin, "swaybg"))});
  }
  EXPECT_TRUE(wait_for(
      [&] { return swaybgs().size() == earlier.size() + 1 + started.size(); },
      show_timeout))
      << swaybgs().size() << " swaybg running";

  const std::string folder = make_test_dir("replacing");
  const uint32_t after = next_colour();
  // Large, so that swaybg takes long to show it: a gap would last as long.
  make_picture(join(folder, "new.png"), after, 4000, 4000);
  // grim samples every output's centre all through the change.
  std::atomic<bool> done{false};
  std::map<std::string, int> samples;
  std::thread sampler([&] {
    while (!done) {
      for (const output_box& out : outputs()) {
        ++samples[out.name + " " +
                  hex(pixel(out.x + out.width / 2, out.y + out.height / 2))];
      }
    }
  });
  const program_result run = run_program({folder, labwc_session});
  std::this_thread::sleep_for(settle_time);
  done = true;
  sampler.join();

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::map<std::string, int> other;
  for (const auto& [seen, count] : samples) {
    if (seen.substr(seen.find(' ') + 1) != hex(before) &&
        seen.substr(seen.find(' ') + 1) != hex(after)) {
      other[seen] = count;
    }
  }
  EXPECT_EQ(other, (std::map<std::string, int>{}))
      << "read between " << hex(before) << " and " << hex(after);
  EXPECT_EQ(screen(), filled_with(after));
  EXPECT_TRUE(wait_for([&] { return !is_running(users); }, show_timeout))
      << "the user's swaybg still runs";
  for (const pid_t pid : earlier) {
    EXPECT_TRUE(wait_for([&] { return !is_running(pid); }, show_timeout))
        << "an earlier swaybg still runs";
  }
  for (const auto& [row, pid] : started) {
    EXPECT_EQ(!wait_for([&] { return !is_running(pid); },
                        row->ends ? show_timeout : settle_time),
              !row->ends)
        << row->what;
  }
  for (const auto& [row, pid] : started) end_process(pid);
  end_process(users);
}

// swaybg cannot decode a picture the check passes (a row with a filter no
// PNG has): it says so and keeps running over nothing. Alone, the picture is
// skipped and nothing changes; beside a good one, the good one is set.
TEST(WlrootsWallpaper, APictureSwaybgCannotDecodeIsSkipped) {
  const uint32_t shown = set_new_picture("before undecodable");
  const std::string alone = make_test_dir("undecodable alone");
  make_undecodable_picture(join(alone, "bad.png"));
  const std::string before = the_one_swaybg();

  const program_result lone = run_program({alone, labwc_session});
  EXPECT_EQ(lone.status, 2);
  EXPECT_EQ(lone.err.rfind("folderwall: skipped bad.png: Failed to load "
                           "background image (",
                           0),
            0u)
      << lone.err;
  EXPECT_NE(lone.err.find("\nfolderwall: no picture in this folder could be "
                          "set; the wallpaper was not changed\n"),
            std::string::npos)
      << lone.err;
  EXPECT_EQ(screen(), filled_with(shown));
  EXPECT_EQ(the_one_swaybg(), before);

  // The undecodable one is listed last, so it has the first turn.
  const std::string beside = make_test_dir("undecodable beside a good one");
  const uint32_t good = next_colour();
  make_band_picture(join(beside, "a good.png"), good, next_colour());
  make_undecodable_picture(join(beside, "z bad.png"));
  const program_result pair = run_program({beside, labwc_session});
  const std::string seen = screen();
  EXPECT_EQ(pair.status, 0) << pair.err;
  EXPECT_EQ(pair.err.rfind("folderwall: skipped z bad.png: Failed to load "
                           "background image (",
                           0),
            0u)
      << pair.err;
  EXPECT_EQ(seen, filled_with(good));
  EXPECT_EQ(the_one_swaybg(), swaybg_drawing(join(beside, "a good.png")));
}

// No swaybg, or one that ends at once (a compositor without the layer
// shell), is status 2 with the reason; the wallpaper and its swaybg stay.
TEST(WlrootsWallpaper, NoSwaybgOrOneThatEndsAtOnceChangesNothing) {
  const uint32_t shown = set_new_picture("before refusals");
  const std::string before = the_one_swaybg();
  struct row {
    const char* what;
    const char* script;  // the swaybg on PATH; nullptr for none
    std::string err;
  };
  const row rows[] = {
      {"no swaybg on PATH", nullptr,
       "folderwall: swaybg, which draws the wallpaper here, is not on PATH: "
       "install the package swaybg; the wallpaper was not changed\n"},
      {"one with no layer shell",
       "echo '2027-01-04 21:13:23 - [main.c:341] Compositor does not support "
       "zwlr_layer_shell_v1' >&2; exit 1",
       "folderwall: swaybg refused the wallpaper: Compositor does not support "
       "zwlr_layer_shell_v1\n"},
      {"one that says nothing", "exit 1",
       "folderwall: swaybg refused the wallpaper: swaybg ended at once, "
       "saying nothing\n"},
      // Busy, so never idle: the deadline ends the wait, and it.
      {"one that never draws", "while :; do :; done",
       "folderwall: swaybg did not answer within 5 s; the wallpaper was not "
       "changed\n"},
      // Asleep with no connection: nothing it could have drawn.
      {"one that sleeps unconnected", "exec /bin/sleep 60",
       "folderwall: swaybg did not answer within 5 s; the wallpaper was not "
       "changed\n"},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string bin = make_test_dir("path " + std::to_string(index));
    if (r.script != nullptr) {
      write_bytes(join(bin, "swaybg"), std::string("#!/bin/sh\n") + r.script);
      chmod(join(bin, "swaybg").c_str(), 0755);
    }
    const std::string folder =
        make_test_dir("refused " + std::to_string(index++));
    make_band_picture(join(folder, "p.png"), next_colour(), next_colour());

    program_run run{folder, labwc_session};
    run.env.push_back("PATH=" + bin);
    const auto start = std::chrono::steady_clock::now();
    const program_result result = run_program(run);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(6500));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.err);
    EXPECT_EQ(screen(), filled_with(shown));
    EXPECT_EQ(the_one_swaybg(), before);
  }
}

// --next and --random choose as on every desktop, and each run changes the
// screen to the picture it chose, which it keeps for the next --next;
// --notify and -C change nothing of a run that sets the picture.
TEST(WlrootsWallpaper, NextRandomAndNotifyShowTheirChoice) {
  const std::string folder = make_test_dir("next and random");
  std::map<uint32_t, std::string> names;
  for (const char* name : {"one.png", "two.png", "three.png"}) {
    const uint32_t colour = next_colour();
    make_band_picture(join(folder, name), colour, next_colour());
    names[colour] = name;
  }
  const auto shown_name = [&] {
    const std::optional<uint32_t> centre =
        pixel(outputs()[0].x + outputs()[0].width / 2,
              outputs()[0].y + outputs()[0].height / 2);
    return centre && names.count(*centre) ? names.at(*centre) : hex(centre);
  };
  std::set<std::string> seen;
  // --notify: the run's deadline is then kept by a thread, not a timer;
  // with -C from another folder, as the file managers' "Next Wallpaper from
  // Folder" runs it.
  const std::string elsewhere = make_test_dir("elsewhere");
  const std::vector<std::vector<std::string>> runs = {
      {"--next"},
      {"--next"},
      {"--notify", "--next", "-C", folder},
      {"--random"}};
  for (const std::vector<std::string>& args : runs) {
    std::string label;
    for (const std::string& arg : args) label += arg + " ";
    SCOPED_TRACE(label);
    const bool entering = args.back() == folder;
    const std::string before = shown_name();
    const program_result run =
        run_program({entering ? elsewhere : folder, labwc_session, args});
    const std::string after = shown_name();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_NE(std::find_if(names.begin(), names.end(),
                           [&](const auto& n) { return n.second == after; }),
              names.end())
        << after;
    EXPECT_NE(after, before);
    if (args[0] != "--random") seen.insert(after);
    EXPECT_EQ(the_one_swaybg(), swaybg_drawing(join(folder, after)));
  }
  EXPECT_EQ(seen.size(), 3u) << "three --next runs showed every picture";
}

// swaybg takes the path as one argument of its own: nothing expands,
// splits or runs any part of it.
TEST(WlrootsWallpaper, HostileNamesReachSwaybgByteForByte) {
  struct row {
    const char* what;
    std::string folder;
    std::string picture;
  };
  const std::vector<row> rows = {
      {"command substitution", "a", "$(touch made-by-dollar).png"},
      {"backticks and quotes", "b", "`touch x`'\"q\".png"},
      {"separators and redirections", "c", "x;touch y|z>w&.png"},
      {"looks like options", "d", "-o * -m tile.png"},
      {"globs and a tilde", "e", "~*?[ab].png"},
      {"newline and tab", "f", "new\nline\tand tab.png"},
      {"U+2028, CJK and emoji", "g",
       "line\u2028sep \u4e2d\u6587 \U0001F600.png"},
      {"control characters", "h", "bell\a esc\x1b del\x7f.png"},
      {"hostile folder", "$(touch made-by-folder) 'q' $HOME", "p.png"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = make_test_dir("hostile " + r.folder);
    const uint32_t colour = next_colour();
    make_band_picture(join(folder, r.picture), colour, next_colour());
    const std::string before = folder_snapshot(folder);

    const program_result run = run_program({folder, labwc_session});
    const std::string seen = screen();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(seen, filled_with(colour));
    EXPECT_EQ(the_one_swaybg(), swaybg_drawing(join(folder, r.picture)));
    EXPECT_EQ(folder_snapshot(folder), before) << "part of the path was run";
  }
}

// niri and river (not packaged here) name themselves so, with labwc standing
// in; any compositor can say wlroots. A name with no Wayland display is no
// session of theirs.
TEST(WlrootsWallpaper, NiriRiverAndOtherNamesUnderLabwc) {
  struct row {
    const char* what;
    std::vector<std::string> env;
    bool set;
  };
  const row rows[] = {
      {"niri", {"XDG_CURRENT_DESKTOP=niri"}, true},
      {"river", {"XDG_CURRENT_DESKTOP=river"}, true},
      {"wlroots alone", {"XDG_CURRENT_DESKTOP=wlroots"}, true},
      {"labwc by its session name",
       {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=labwc"},
       true},
      {"labwc with no Wayland display",
       {"XDG_CURRENT_DESKTOP=labwc:wlroots", "WAYLAND_DISPLAY"},
       false},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string before = screen();
    const std::string folder =
        make_test_dir("named " + std::to_string(index++));
    const uint32_t colour = next_colour();
    make_band_picture(join(folder, "p.png"), colour, next_colour());
    program_run run{folder, {"DISPLAY"}};
    run.env.insert(run.env.end(), r.env.begin(), r.env.end());

    const program_result result = run_program(run);
    const std::string seen = screen();
    if (r.set) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(seen, filled_with(colour));
    } else {
      EXPECT_EQ(result.status, 4) << result.err;
      EXPECT_EQ(seen, before);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (getenv("WAYLAND_DISPLAY") == nullptr || getenv("DISPLAY") != nullptr ||
      getenv("FOLDERWALL_LABWC_PID") == nullptr) {
    fprintf(stderr, "run this under tests/linux/desktops/labwc.sh\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
