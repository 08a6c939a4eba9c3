// --per-monitor against a real headless sway with two outputs, started once
// for this binary by sway.sh --outputs 2. Where each output lies comes from
// swaymsg -t get_outputs; what each shows is read back with grim.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "linux/support/json.h"
#include "picture_support.h"

namespace {

constexpr auto show_timeout = std::chrono::seconds(5);

const std::vector<std::string> sway_session = {"XDG_CURRENT_DESKTOP",
                                               "DESKTOP_SESSION", "DISPLAY"};

struct output {
  std::string name;
  int x, y, width, height;
};

// The active outputs as sway lists them, sorted by left edge: the order
// the monitors take their pictures in.
std::vector<output> sway_outputs() {
  const program_result listed =
      run_command({"swaymsg", "-r", "-t", "get_outputs"});
  json_value root;
  std::string why;
  std::vector<output> outputs;
  if (listed.status != 0 || !parse_json(listed.out, 64, root, why)) {
    ADD_FAILURE() << "swaymsg: " << listed.err << why;
    return outputs;
  }
  for (const json_value& o : root.elements) {
    const json_value* rect = o.member("rect");
    if (o.member("active") == nullptr || !o.member("active")->boolean) continue;
    outputs.push_back({o.member("name")->text,
                       atoi(rect->member("x")->text.c_str()),
                       atoi(rect->member("y")->text.c_str()),
                       atoi(rect->member("width")->text.c_str()),
                       atoi(rect->member("height")->text.c_str())});
  }
  std::sort(outputs.begin(), outputs.end(),
            [](const output& a, const output& b) { return a.x < b.x; });
  return outputs;
}

std::optional<uint32_t> centre_of(const output& o) {
  const program_result shot =
      run_command({"grim", "-t", "ppm", "-g",
                   std::to_string(o.x + o.width / 2) + "," +
                       std::to_string(o.y + o.height / 2) + " 1x1",
                   "-"});
  if (shot.status != 0 || shot.out.size() < 3) {
    ADD_FAILURE() << "grim failed: " << shot.err;
    return std::nullopt;
  }
  const auto* rgb = reinterpret_cast<const unsigned char*>(shot.out.data() +
                                                           shot.out.size() - 3);
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

// Each output's centre, leftmost first, as hex joined by spaces.
std::string shown(const std::vector<output>& outputs) {
  std::string text;
  for (const output& o : outputs)
    text += (text.empty() ? "" : " ") + hex(centre_of(o));
  return text;
}

// Waits until the outputs show wanted; returns what they showed last.
std::string wait_for_screens(const std::vector<output>& outputs,
                             const std::string& wanted) {
  std::string seen;
  wait_for([&] { return (seen = shown(outputs)) == wanted; }, show_timeout);
  return seen;
}

uint32_t next_colour() {
  static uint32_t n = 0;
  return (0x2a4d6b + ++n * 0x0c1b29) & 0xffffff;
}

// A folder sway's user can read, with a picture of its own colour for each
// name; colours by name.
std::string sway_folder(const std::string& name,
                        const std::vector<std::string>& pictures,
                        std::map<std::string, uint32_t>& colours) {
  const std::string folder = make_test_dir(name);
  const std::string base = folder.substr(0, folder.size() - name.size() - 1);
  chmod(base.c_str(), 0755);
  chmod(folder.c_str(), 0755);
  for (const std::string& picture : pictures) {
    colours[picture] = next_colour();
    make_picture(join(folder, picture), colours[picture]);
  }
  return folder;
}

std::string colours_of(const std::map<std::string, uint32_t>& colours,
                       const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : " ") + hex(colours.at(name));
  return text;
}

class SwayMonitors : public testing::Test {
 protected:
  void SetUp() override {
    outputs_ = sway_outputs();
    ASSERT_EQ(outputs_.size(), 2u) << "sway.sh --outputs 2 gives two";
    state_home_ = make_test_dir(
        std::string("state ") +
        testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  program_result run(const std::string& folder, std::vector<std::string> args) {
    args.push_back(folder);
    std::vector<std::string> env = sway_session;
    env.push_back("XDG_STATE_HOME=" + state_home_);
    return run_program({folder, env, args});
  }

  std::vector<output> outputs_;
  std::string state_home_;
};

const std::vector<std::string> five = {"a.png", "B.png", "c.png", "D.png",
                                       "e.png"};

// Run by run, the pictures each output shows, leftmost first: the last
// two, the rightmost the plain run's; --next's pairs wrapping, and
// --previous the pair before.
TEST_F(SwayMonitors, EachOutputShowsItsPictureOfTheGroup) {
  struct row {
    const char* what;
    std::vector<std::string> pictures;
    std::vector<std::vector<std::string>> runs;   // options of each run
    std::vector<std::vector<std::string>> shown;  // per run, leftmost first
  };
  const row rows[] = {
      {"plain: the last two", five, {{"--per-monitor"}}, {{"D.png", "e.png"}}},
      {"next: pairs from the first, wrapping, then previous",
       five,
       {{"--per-monitor", "--next"},
        {"--next", "--per-monitor"},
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
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::map<std::string, uint32_t> colours;
    const std::string folder = sway_folder(r.what, r.pictures, colours);
    for (size_t i = 0; i < r.runs.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      const program_result result = run(folder, r.runs[i]);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      const std::string wanted = colours_of(colours, r.shown[i]);
      EXPECT_EQ(wait_for_screens(outputs_, wanted), wanted);
    }
  }
}

// A picture that cannot be shown, in the middle of the group or under a
// name sway cannot take, gives its place to the next earlier one, with its
// line; a hostile name on one output reaches sway as it is.
TEST_F(SwayMonitors, APicturePassedOverGivesItsPlaceToTheOneBefore) {
  struct row {
    const char* what;
    std::vector<std::string> pictures;
    std::string broken;  // made unshowable, "" for none
    std::vector<std::string> shown;
    std::string err;
  };
  const row rows[] = {
      {"the left one cut short",
       five,
       "D.png",
       {"c.png", "e.png"},
       "folderwall: skipped D.png: not a picture that can be shown\n"},
      {"a newline in the right one's name",
       {"a.png", "b.png", "z\nnl.png"},
       "",
       {"a.png", "b.png"},
       "folderwall: skipped z\\x0Anl.png: sway cannot be given a path with a "
       "newline in it\n"},
      {"a hostile name on the right",
       {"a.png", "x';exec touch made-by-quote;'$(touch made).png"},
       "",
       {"a.png", "x';exec touch made-by-quote;'$(touch made).png"},
       ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::map<std::string, uint32_t> colours;
    const std::string folder = sway_folder(r.what, r.pictures, colours);
    if (!r.broken.empty()) {
      make_broken_picture(join(folder, r.broken), broken_picture::text);
    }
    const program_result result = run(folder, {"--per-monitor"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, r.err);
    const std::string wanted = colours_of(colours, r.shown);
    EXPECT_EQ(wait_for_screens(outputs_, wanted), wanted);
    EXPECT_EQ(list_dir(getenv("FOLDERWALL_SWAY_CWD")).size(), 0u)
        << "sway ran part of a name";
  }
}

// What each output showed is kept beside the place, and counts only while
// the place is its last picture: a run that kept the place alone (an older
// folderwall's --next) leaves it behind, and --previous goes back from the
// place.
TEST_F(SwayMonitors, TheOutputsRecordCountsOnlyWithItsPlace) {
  std::map<std::string, uint32_t> colours;
  const std::string folder = sway_folder("record and place", five, colours);
  gchar* hash =
      g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
  const std::string state = state_home_ + "/folderwall/" + hash;
  g_free(hash);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(run(folder, {"--per-monitor", "--next"}).status, 0);
  }
  EXPECT_EQ(read_bytes(state), std::string("D.png") + '\0');
  EXPECT_EQ(read_bytes(state + ".monitors"), outputs_[0].name + '\0' + "c.png" +
                                                 '\0' + outputs_[1].name +
                                                 '\0' + "D.png" + '\0');
  // With the record: the pair before c.png.
  program_result result = run(folder, {"--per-monitor", "--previous"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string wanted = colours_of(colours, {"a.png", "B.png"});
  EXPECT_EQ(wait_for_screens(outputs_, wanted), wanted);
  // The place moved on without it: the pair before that place.
  write_bytes(state, std::string("e.png") + '\0');
  result = run(folder, {"--per-monitor", "--previous"});
  EXPECT_EQ(result.status, 0) << result.err;
  wanted = colours_of(colours, {"c.png", "D.png"});
  EXPECT_EQ(wait_for_screens(outputs_, wanted), wanted);
  // A run of one picture forgets it.
  EXPECT_EQ(run(folder, {"--next"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(state + ".monitors"));
}

// A damaged record counts for nothing, follows no link, and is replaced
// by the run: --previous then goes back from the place (e.png), not from
// the record's first picture (a.png).
TEST_F(SwayMonitors, ADamagedOutputsRecordIsNoneAndIsReplaced) {
  const std::string outside = make_test_dir("record elsewhere");
  const std::string left = outputs_[0].name, right = outputs_[1].name;
  const std::string whole =
      left + '\0' + "a.png" + '\0' + right + '\0' + "e.png" + '\0';
  struct row {
    const char* what;
    std::function<void(const std::string& path)> make;
    std::vector<std::string> shown;
  };
  const row rows[] = {
      {"whole: it counts",
       [&](const std::string& path) { write_bytes(path, whole); },
       {"D.png", "e.png"}},
      {"a field too many",
       [&](const std::string& path) { write_bytes(path, whole + "x" + '\0'); },
       {"c.png", "D.png"}},
      {"bytes after its last end",
       [&](const std::string& path) { write_bytes(path, whole + "x"); },
       {"c.png", "D.png"}},
      {"a symlink to a whole record elsewhere",
       [&](const std::string& path) {
         write_bytes(outside + "/record", whole);
         make_symlink(outside + "/record", path);
       },
       {"c.png", "D.png"}},
      {"a directory",
       [](const std::string& path) { make_dir(path); },
       {"c.png", "D.png"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::map<std::string, uint32_t> colours;
    const std::string folder =
        sway_folder(std::string("damaged record ") + r.what, five, colours);
    gchar* hash =
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
    const std::string state = state_home_ + "/folderwall/" + hash;
    g_free(hash);
    std::filesystem::create_directories(state_home_ + "/folderwall");
    write_bytes(state, std::string("e.png") + '\0');
    r.make(state + ".monitors");
    const std::string outside_before = folder_snapshot(outside);
    const program_result result = run(folder, {"--per-monitor", "--previous"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string wanted = colours_of(colours, r.shown);
    EXPECT_EQ(wait_for_screens(outputs_, wanted), wanted);
    EXPECT_EQ(
        read_bytes(state + ".monitors"),
        left + '\0' + r.shown[0] + '\0' + right + '\0' + r.shown[1] + '\0');
    EXPECT_FALSE(std::filesystem::is_symlink(state + ".monitors"));
    EXPECT_EQ(folder_snapshot(outside), outside_before);
  }
}

// --random: two different pictures each run, neither the one its output
// showed before; with exactly two, they swap.
TEST_F(SwayMonitors, RandomGivesEachOutputAPictureItDidNotShow) {
  struct row {
    const char* what;
    std::vector<std::string> pictures;
    int runs;
  };
  const row rows[] = {
      {"five pictures", five, 8},
      {"two pictures: they swap", {"l.png", "r.png"}, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::map<std::string, uint32_t> colours;
    const std::string folder = sway_folder(r.what, r.pictures, colours);
    std::map<uint32_t, std::string> names;
    for (const auto& [name, colour] : colours) names[colour] = name;
    std::vector<std::optional<uint32_t>> before;
    for (int i = 0; i < r.runs; ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      const program_result result = run(folder, {"--per-monitor", "--random"});
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      std::vector<std::optional<uint32_t>> now;
      // The screens settle on the new pair, both changed from before (sway
      // shows its grey while its new swaybg starts).
      wait_for(
          [&] {
            now = {centre_of(outputs_[0]), centre_of(outputs_[1])};
            return now[0] && now[1] && names.count(*now[0]) &&
                   names.count(*now[1]) &&
                   (before.empty() ||
                    (now[0] != before[0] && now[1] != before[1]));
          },
          show_timeout);
      ASSERT_TRUE(now[0] && now[1]);
      EXPECT_TRUE(names.count(*now[0]) && names.count(*now[1]))
          << hex(now[0]) << " " << hex(now[1]);
      EXPECT_NE(now[0], now[1]) << "two different pictures";
      if (!before.empty()) {
        EXPECT_NE(now[0], before[0]) << "the left output kept its picture";
        EXPECT_NE(now[1], before[1]) << "the right output kept its picture";
      }
      before = now;
    }
  }
}

}  // namespace
