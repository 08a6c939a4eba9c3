// What GdkPixbuf's loaders may and may not do to a run: write on its
// standard error (glycin's sandbox warning), or decode a picture whose
// header declares more pixels than folderwall accepts (glycin decodes
// before it tells the size).
#include "linux/support/pixbuf_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/test_support.h"
#include "huge_picture.h"
#include "linux/picture_check.h"
#include "picture_support.h"

namespace {

void say(const std::string& text) {
  ASSERT_EQ(write(2, text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
}

// A loader's lines are dropped, the program's own (another thread's warning)
// passed on whole, and standard error is the program's again after.
TEST(PixbufOutput, OnlyTheProgramsOwnLinesReachStandardError) {
  struct row {
    const char* what;
    std::string written;
    std::string shown;
  };
  const row rows[] = {
      {"glycin's warning",
       "WARNING: Glycin running without sandbox. Bubblewrap (bwrap) doesn't "
       "work in the environment.\n",
       ""},
      {"a program's line between a loader's",
       "loader: one\nfolderwall: dconf: failed to commit\nloader: two\n",
       "folderwall: dconf: failed to commit\n"},
      {"a program's line longer than a read",
       "folderwall: " + std::string(1500, 'x') + "\n",
       "folderwall: " + std::string(1500, 'x') + "\n"},
      {"a loader's line without its end", "partial", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    testing::internal::CaptureStderr();
    {
      const pixbuf_output_catcher catcher;
      say(r.written);
    }
    say("after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.shown + "after\n");
  }
}

// A picture whose header declares more than 67 megapixels, counted whole,
// is refused before any loader sees it, whatever the loader would make of
// it: glycin's pads a 700-byte JPEG declaring 30000 x 20000 to a 1.8 GB
// decode, and says it is whole.
TEST(PixbufOutput, NoLoaderDecodesAPictureDeclaringTooManyPixels) {
  struct row {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* size;
  };
  const auto header_of = [](const char* type, std::string patch(std::string)) {
    return [=](const std::string& path) {
      make_picture(path, 0x406080, 16, 16, type);
      write_bytes(path, patch(read_bytes(path)));
    };
  };
  const row rows[] = {
      {"a JPEG with an arithmetic-coding table, 30000 x 20000",
       [](const std::string& path) {
         make_jpeg_declaring(path, 30000, 20000);
         // An empty DAC segment after the start: the plain reading leaves
         // such a JPEG to the loader.
         write_bytes(path, "\xFF\xD8\xFF\xCC" + std::string("\0\x02", 2) +
                               read_bytes(path).substr(2));
       },
       "30000 x 20000"},
      {"a BMP of 20000 x 20000",
       header_of("bmp",
                 [](std::string b) {
                   b[18] = b[22] = 0x20;
                   b[19] = b[23] = 0x4E;
                   return b;
                 }),
       "20000 x 20000"},
      {"a GIF of 65535 x 65535",
       header_of("png",
                 [](std::string) {
                   return std::string("GIF89a\xFF\xFF\xFF\xFF\0\0\0;", 14);
                 }),
       "65535 x 65535"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/picture";
    r.make(path);
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(is_showable_picture(path, why));
    EXPECT_EQ(why, std::string(r.size) +
                       " pixels is more than the 67 megapixels folderwall "
                       "accepts; scale it down to use it");
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(1));
    remove_tree(dir);
  }
}

}  // namespace
