/*
 * Runs is_showable_picture over a table of generated files and checks both its verdict and its
 * exact message. The PNG and JPEG rows come from lambdas that capture a declared size and build
 * the file only when the loop reaches the row. Each test gets its own temporary folder, removed
 * afterwards.
 */
#include "linux/picture_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/test_support.h"
#include "huge_picture.h"
#include "picture_support.h"

namespace {

class PictureCheck : public testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { remove_tree(dir_); }
  std::string dir_;
};

// The size limit is judged from the header alone, on the pixels the picture
// takes once decoded as small as its decoder allows.
TEST_F(PictureCheck, RefusesPicturesThatDeclareMoreThan268Megapixels) {
  struct row {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* why;  // "" when the picture passes
  };
  const auto png = [](int w, int h) {
    return [=](const std::string& path) { make_png_declaring(path, w, h); };
  };
  const auto jpeg = [](int w, int h) {
    return [=](const std::string& path) { make_jpeg_declaring(path, w, h); };
  };
  // The limit falls between 16384 x 16384 = 268,435,456 pixels, which passes, and one column more.
  // The thin PNGs show that area counts, not side length: 1000000 x 268 is 268,000,000 and passes,
  // while x 300 is 300,000,000 and is refused. 65536 x 65536 is 2^32, so a 32-bit product would be
  // 0 and look small.
  const row rows[] = {
      {"PNG of exactly 16384 x 16384", png(16384, 16384), ""},
      {"PNG one column wider", png(16385, 16384),
       "16385 x 16384 pixels is more than the 268 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"PNG of 40000 x 40000", png(40000, 40000),
       "40000 x 40000 pixels is more than the 268 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"PNG whose pixel count wraps a 32-bit int to 0", png(65536, 65536),
       "65536 x 65536 pixels is more than the 268 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"long thin PNG", png(1000000, 300),
       "1000000 x 300 pixels is more than the 268 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"long thin PNG within the limit", png(1000000, 268), ""},
      {"baseline JPEG of 30000 x 20000: 3750 x 2500 at 1/8", jpeg(30000, 20000),
       ""},
      {"the largest JPEG libjpeg reads", jpeg(65500, 65500), ""},
      {"small real PNG",
       [](const std::string& path) { make_picture(path, 0x102030); }, ""},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir_ + "/" + std::to_string(++index) + ".png";
    r.make(path);
    std::string why;
    // An empty expected message doubles as the expected verdict, so a picture that passes must
    // also leave why empty.
    EXPECT_EQ(is_showable_picture(path, why), *r.why == '\0');
    EXPECT_EQ(why, r.why);
  }
}

}  // namespace
