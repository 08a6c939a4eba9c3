// --per-monitor against labwc with two headless outputs (desktops/labwc.sh
// --outputs 2), its wallpaper swaybg's. The test first puts HEADLESS-2 left
// of HEADLESS-1 with wlr-randr, so that the names' order is not the
// layout's, then reads the layout back from wlr-randr; what each output
// shows is read with grim.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

namespace {

// Upper bound on the wait for an older swaybg to end after a run; the pictures themselves are read
// without waiting.
constexpr auto show_timeout = std::chrono::seconds(5);

// Entries with no "=" take the variable out of the environment the program gets, rather than
// setting it.
const std::vector<std::string> labwc_session = {"DESKTOP_SESSION", "DISPLAY"};

// Position and size are in the layout's logical pixels, the mode's size divided by the scale, so
// they can be passed straight to grim and wlr-randr.
struct output_box {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

// The outputs as wlr-randr lays them out, leftmost first.
std::vector<output_box> layout() {
  const program_result randr = run_command({"wlr-randr"});
  std::vector<output_box> outputs;
  std::istringstream lines(randr.out);
  std::string line;
  // These carry the current mode from its line to the Scale line further down in the same output's
  // block, where the logical size is worked out.
  int mode_width = 0, mode_height = 0;
  while (std::getline(lines, line)) {
    // A line that is not indented opens a new output, its name running to the first space; the
    // indented lines after it fill in outputs.back().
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
      // The 9 skips the "  Scale: " prefix. A 1920x1080 mode at scale 1.5 gives a logical
      // 1280x720.
      const double scale = atof(line.c_str() + 9);
      outputs.back().width = static_cast<int>(mode_width / scale);
      outputs.back().height = static_cast<int>(mode_height / scale);
    }
  }
  // The tests take index 0 as the left output and 1 as the right, whatever order wlr-randr prints
  // them in.
  std::sort(outputs.begin(), outputs.end(),
            [](const output_box& a, const output_box& b) { return a.x < b.x; });
  return outputs;
}

// Reads the one pixel at the output's middle as 0xRRGGBB. An output of 1280x720 at 1280,0 is asked
// for as "1920,360 1x1".
std::optional<uint32_t> centre_of(const output_box& o) {
  const program_result shot =
      run_command({"grim", "-t", "ppm", "-g",
                   std::to_string(o.x + o.width / 2) + "," +
                       std::to_string(o.y + o.height / 2) + " 1x1",
                   "-"});
  if (shot.status != 0 || shot.out.size() < 3) return std::nullopt;
  // With a single pixel in the PPM, its last three bytes are red, green and blue, so the header
  // need not be parsed.
  const auto* rgb = reinterpret_cast<const unsigned char*>(shot.out.data() +
                                                           shot.out.size() - 3);
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

// Must keep the same order and separator as colours_of(), since the tests compare the two strings.
std::string shown(const std::vector<output_box>& outputs) {
  std::string text;
  for (const output_box& o : outputs)
    text += (text.empty() ? "" : " ") + hex(centre_of(o));
  return text;
}

// The first call gives 0x4179a9. The step is odd, so within 24 bits no colour comes back before
// all the others have been used, and a picture can be told by its colour alone.
uint32_t next_colour() {
  static uint32_t n = 0;
  return (0x365a7c + ++n * 0x0b1f2d) & 0xffffff;
}

// A PNG libpng refuses at its last row (filter 5), which the check passes
// and swaybg cannot load.
void make_undecodable_picture(const std::string& path) {
  constexpr uint32_t side = 32;
  std::string rows;
  for (uint32_t y = 0; y < side; ++y) {
    // Each PNG row starts with its filter byte. The first 31 rows use 0, no filter; PNG defines
    // filters 0 to 4, so the 5 fails only once the decoder gets to the last row.
    rows += static_cast<char>(y + 1 == side ? 5 : 0);
    rows += std::string(side, '\x80');
  }
  // The explicit length 5 keeps the NUL bytes of the header's tail: 8 bits deep, greyscale, so a
  // row is 32 bytes after its filter byte.
  write_bytes(path, std::string("\x89PNG\r\n\x1a\n", 8) +
                        png_chunk("IHDR", be32_bytes(side) + be32_bytes(side) +
                                              std::string("\x08\0\0\0\0", 5)) +
                        png_chunk("IDAT", zlib_compress(rows)) +
                        png_chunk("IEND", ""));
}

// Makes a folder of one-colour pictures and records each one's colour in colours, by which the
// tests later recognise it on an output.
std::string picture_folder(const std::string& name,
                           const std::vector<std::string>& pictures,
                           std::map<std::string, uint32_t>& colours) {
  const std::string folder = make_test_dir(name);
  for (const std::string& picture : pictures) {
    colours[picture] = next_colour();
    make_picture(join(folder, picture), colours[picture]);
  }
  return folder;
}

// at() throws for a name that was never made, so a mistyped expectation fails instead of comparing
// with colour 0.
std::string colours_of(const std::map<std::string, uint32_t>& colours,
                       const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : " ") + hex(colours.at(name));
  return text;
}

// The swaybg processes of this namespace.
int swaybg_count() {
  // pgrep prints one PID to a line and nothing without a match, so the newlines are the count.
  const std::string pids = run_command({"pgrep", "-x", "swaybg"}).out;
  return static_cast<int>(std::count(pids.begin(), pids.end(), '\n'));
}

// The outputs are moved once for the suite; each test then reads the layout afresh and gets a
// state folder of its own.
class WlrootsMonitors : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<output_box> before = layout();
    ASSERT_EQ(before.size(), 2u);
    const output_box& two =
        before[0].name == "HEADLESS-2" ? before[0] : before[1];
    // HEADLESS-1 starts at HEADLESS-2's logical width, so the two touch without overlapping.
    const program_result moved = run_command(
        {"wlr-randr", "--output", "HEADLESS-2", "--pos", "0,0", "--output",
         "HEADLESS-1", "--pos", std::to_string(two.width) + ",0"});
    ASSERT_EQ(moved.status, 0) << moved.err;
  }

  void SetUp() override {
    outputs_ = layout();
    ASSERT_EQ(outputs_.size(), 2u);
    ASSERT_EQ(outputs_[0].name, "HEADLESS-2") << "moved left by wlr-randr";
    // Runs within one test share this folder, while no test sees what another's runs left there.
    state_home_ = make_test_dir(
        std::string("state ") +
        testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  program_result run(const std::string& folder, std::vector<std::string> args) {
    args.push_back(folder);
    std::vector<std::string> env = labwc_session;
    env.push_back("XDG_STATE_HOME=" + state_home_);
    return run_program({folder, env, args});
  }

  std::vector<output_box> outputs_;
  std::string state_home_;
};

// The mixed case tells the order apart: sorted by bytes the capitals would come first and the last
// two would be c.png and e.png, not D.png and e.png.
const std::vector<std::string> five = {"a.png", "B.png", "c.png", "D.png",
                                       "e.png"};

// Run by run, what each output shows once the run has ended, leftmost
// first; one swaybg draws them all.
TEST_F(WlrootsMonitors, EachOutputShowsItsPictureOfTheGroup) {
  // shown[i] is what runs[i] must leave on the outputs, so both lists need the same length.
  struct row {
    const char* what;
    std::vector<std::string> pictures;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<std::string>> shown;
  };
  // The runs of a row build on each other. With five pictures --next shows positions 0 and 1, then
  // 2 and 3, then 4 and 0; --previous goes two back from 4, to 2 and 3.
  const row rows[] = {
      {"plain: the last two", five, {{"--per-monitor"}}, {{"D.png", "e.png"}}},
      {"next: pairs from the first, wrapping, then previous",
       five,
       {{"--per-monitor", "--next"},
        {"--per-monitor", "--next"},
        {"--per-monitor", "--next"},
        {"--per-monitor", "--previous"}},
       {{"a.png", "B.png"},
        {"c.png", "D.png"},
        {"e.png", "a.png"},
        {"c.png", "D.png"}}},
      {"fewer pictures than outputs: repeated",
       {"only.png"},
       {{"--per-monitor"}},
       {{"only.png", "only.png"}}},
      {"a hostile name on the right",
       {"a.png", "z -o * $(touch x) 'q'\".png"},
       {{"--per-monitor"}},
       {{"a.png", "z -o * $(touch x) 'q'\".png"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::map<std::string, uint32_t> colours;
    const std::string folder = picture_folder(r.what, r.pictures, colours);
    for (size_t i = 0; i < r.runs.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      const program_result result = run(folder, r.runs[i]);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      // Read at once: status 0 means every output shows it already.
      EXPECT_EQ(shown(outputs_), colours_of(colours, r.shown[i]));
      // The swaybg of the run before may still be ending, so the count is given time to fall to
      // one.
      wait_for([] { return swaybg_count() == 1; }, show_timeout);
      EXPECT_EQ(swaybg_count(), 1);
    }
  }
}

// A picture swaybg cannot load, on either output, is passed over with
// swaybg's line, and the next earlier one takes its place.
TEST_F(WlrootsMonitors, APictureSwaybgCannotLoadGivesItsPlaceToTheOneBefore) {
  struct row {
    std::string broken;
    std::vector<std::string> shown;
  };
  // Without D.png the last two left are c.png and e.png; without e.png they are c.png and D.png.
  const row rows[] = {{"D.png", {"c.png", "e.png"}},
                      {"e.png", {"c.png", "D.png"}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.broken);
    std::map<std::string, uint32_t> colours;
    const std::string folder =
        picture_folder("undecodable " + r.broken, five, colours);
    // Overwrites the good picture of that name, so the folder's listing stays the same.
    make_undecodable_picture(join(folder, r.broken));
    const program_result result = run(folder, {"--per-monitor"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Only the start of the line is compared; what follows the bracket is left open.
    EXPECT_EQ(result.err.rfind("folderwall: skipped " + r.broken +
                                   ": Failed to load background image (",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
        << result.err;
    EXPECT_EQ(shown(outputs_), colours_of(colours, r.shown));
  }
}

// --random: two different pictures, neither the one its output showed.
TEST_F(WlrootsMonitors, RandomGivesEachOutputAPictureItDidNotShow) {
  std::map<std::string, uint32_t> colours;
  const std::string folder = picture_folder("random", five, colours);
  // The reverse lookup, from a colour on screen to its picture, works because next_colour() gave
  // each picture a different one.
  std::map<uint32_t, std::string> names;
  for (const auto& [name, colour] : colours) names[colour] = name;
  std::optional<uint32_t> left, right;
  // Several runs, since a single random choice could meet the conditions by chance.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    const program_result result = run(folder, {"--per-monitor", "--random"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::optional<uint32_t> now_left = centre_of(outputs_[0]);
    const std::optional<uint32_t> now_right = centre_of(outputs_[1]);
    // Stops the test before an output that could not be read is dereferenced below.
    ASSERT_TRUE(now_left && now_right);
    EXPECT_TRUE(names.count(*now_left) && names.count(*now_right));
    EXPECT_NE(now_left, now_right);
    // The first run has no earlier reading to differ from.
    if (i > 0) {
      EXPECT_NE(now_left, left);
      EXPECT_NE(now_right, right);
    }
    left = now_left;
    right = now_right;
  }
}

}  // namespace
