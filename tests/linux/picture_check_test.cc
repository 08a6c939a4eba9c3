/*
 * Writes picture files into a temporary directory and checks both what is_showable_picture returns
 * and the reason it leaves in its second argument. The tests are tables: each row makes one file,
 * the check judges it with a fresh reason string, and verdict and reason are compared, so a
 * refusal for the wrong reason fails as well. Reasons are compared word for word, so rewording a
 * message in the check means changing the tables here. Rows share the fixture's directory within a
 * test, which is why each needs a path of its own.
 */
#include "linux/picture_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/test_support.h"
#include "huge_picture.h"
#include "picture_support.h"

namespace {

// GoogleTest builds a new fixture object for every test, so each one starts with an empty
// directory and no files left from another.
class PictureCheck : public testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  // Runs even when an expectation in the test has failed, so failed runs leave no directories
  // behind either.
  void TearDown() override { remove_tree(dir_); }
  std::string dir_;
};

// The size limit is judged from the header alone, on the pixels the picture
// takes once decoded as small as its decoder allows.
TEST_F(PictureCheck, RefusesPicturesThatDeclareMoreThan67Megapixels) {
  struct row {
    const char* what;
    std::function<void(const std::string&)> make;
    // Serves as both expectations: an empty string means the check must return true and leave the
    // reason empty.
    const char* why;  // "" when the picture passes
  };
  // Returns a maker for the row. The inner lambda must capture by value, because it is called in
  // the loop, long after w and h have gone.
  const auto png = [](int w, int h) {
    return [=](const std::string& path) { make_png_declaring(path, w, h); };
  };
  const auto jpeg = [](int w, int h) {
    return [=](const std::string& path) { make_jpeg_declaring(path, w, h); };
  };
  // The limit lies at 8192 x 8192 = 67108864 pixels, itself accepted: 1000000 x 67 = 67000000
  // passes and 1000000 x 68 = 68000000 does not. A JPEG counts at an eighth of each side, so 65500
  // x 65500 becomes 8188 x 8188 = 67043344 and just fits. The 65536 x 65536 row needs a product
  // wider than 32 bits, since 2^32 would wrap to 0 and pass.
  const row rows[] = {
      {"PNG of exactly 8192 x 8192", png(8192, 8192), ""},
      {"PNG one column wider", png(8193, 8192),
       "8193 x 8192 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"PNG of 16384 x 16384 (1 GB as RGBA)", png(16384, 16384),
       "16384 x 16384 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"PNG of 40000 x 40000", png(40000, 40000),
       "40000 x 40000 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"PNG whose pixel count wraps a 32-bit int to 0", png(65536, 65536),
       "65536 x 65536 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"long thin PNG", png(1000000, 68),
       "1000000 x 68 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"long thin PNG within the limit", png(1000000, 67), ""},
      {"baseline JPEG of 30000 x 20000: 3750 x 2500 at 1/8", jpeg(30000, 20000),
       ""},
      {"the largest JPEG libjpeg reads", jpeg(65500, 65500), ""},
      {"small real PNG",
       [](const std::string& path) { make_picture(path, 0x102030); }, ""},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Every file is named .png, the JPEGs too; the check goes by content, so the name does not
    // matter.
    const std::string path = dir_ + "/" + std::to_string(++index) + ".png";
    r.make(path);
    std::string why;
    // EXPECT rather than ASSERT, so that one failing row does not hide the rows after it.
    EXPECT_EQ(is_showable_picture(path, why), *r.why == '\0');
    EXPECT_EQ(why, r.why);
  }
}

// A noise JPEG with a whole small JPEG (its own end marker included) in an
// APP2 segment after its start, as cameras store a thumbnail.
void make_jpeg_with_thumbnail(const std::string& path) {
  // The same path serves first for the thumbnail, which is read back into memory before the noise
  // picture overwrites it.
  make_picture(path, 0x102030, 16, 16, "jpeg");
  const std::string thumbnail = read_bytes(path);
  make_noise_picture(path, "jpeg");
  const std::string jpeg = read_bytes(path);
  // A segment's length counts its own two bytes but not the marker, and is stored high byte first:
  // a thumbnail of 700 bytes gives 702, written 02 BE. It must fit 16 bits, so the thumbnail may
  // have at most 65533 bytes.
  const size_t length = 2 + thumbnail.size();
  // The segment goes right after the two-byte start marker, ahead of everything else. A search for
  // the first end marker would then find the thumbnail's and take a cut picture for a whole one.
  write_bytes(
      path, jpeg.substr(0, 2) + "\xFF\xE2" + static_cast<char>(length >> 8) +
                static_cast<char>(length & 0xff) + thumbnail + jpeg.substr(2));
}

// A noise PNG with a private ancillary chunk after its header, which the
// plain reading leaves to GdkPixbuf's loader.
void make_png_with_private_chunk(const std::string& path) {
  make_noise_picture(path, "png");
  const std::string png = read_bytes(path);
  // The first 33 bytes are the 8-byte signature and the IHDR chunk: 4 of length, 4 of type, 13 of
  // data and 4 of checksum. The lower-case first letter of prVt marks it ancillary and the
  // lower-case second letter private.
  write_bytes(path,
              png.substr(0, 33) + png_chunk("prVt", "mine") + png.substr(33));
}

// A file that ends before the picture its own structure describes is cut
// short; bytes after a picture's end (cameras' and editors' trailers) are
// not. Each row names one format's end.
TEST_F(PictureCheck, RefusesPicturesCutShortAndKeepsThoseWithTrailers) {
  struct row {
    const char* what;
    const char* type;  // as make_noise_picture takes it
    long long cut;     // bytes kept (less, when negative); 0 keeps all
    size_t trailer;    // zero bytes added after the end
    bool cut_short;
  };
  // The smallest cuts remove just the end: 12 bytes are a whole IEND chunk (length, type and
  // checksum, no data), 2 are JPEG's end marker and 1 is GIF's trailer. The larger ones must land
  // inside the image data, so the noise pictures have to stay well over 5000 bytes; a cut reaching
  // the header could bring another reason.
  const row rows[] = {
      {"whole PNG", "png", 0, 0, false},
      {"PNG cut inside its image data", "png", -5000, 0, true},
      {"PNG cut 200 bytes in, its header whole", "png", 200, 0, true},
      {"PNG without its end chunk", "png", -12, 0, true},
      {"PNG with bytes after its end chunk", "png", 0, 100, false},
      {"PNG with 20 kB after its end chunk", "png", 0, 20000, false},
      {"PNG judged by its loader", "png+private", 0, 0, false},
      {"PNG judged by its loader, cut inside its image data", "png+private",
       -5000, 0, true},
      {"whole JPEG", "jpeg", 0, 0, false},
      {"JPEG cut inside its scan", "jpeg", -3000, 0, true},
      {"JPEG without its end marker", "jpeg", -2, 0, true},
      {"JPEG with 100 kB after its end marker", "jpeg", 0, 100000, false},
      {"JPEG holding a whole JPEG before its scan, cut inside its scan",
       "jpeg+thumbnail", -3000, 0, true},
      {"whole GIF", "gif", 0, 0, false},
      {"GIF without its trailer", "gif", -1, 0, true},
      {"GIF cut inside its image data", "gif", -3000, 0, true},
      {"GIF with bytes after its trailer", "gif", 0, 10, false},
      {"whole BMP", "bmp", 0, 0, false},
      {"BMP shorter than its header says", "bmp", -10, 0, true},
      {"BMP with bytes after its pixels", "bmp", 0, 10, false},
      {"whole TIFF", "tiff", 0, 0, false},
      {"TIFF shorter than its strips", "tiff", -10, 0, true},
      {"whole WebP", "webp", 0, 0, false},
      {"WebP shorter than its RIFF header says", "webp", -10, 0, true},
      {"WebP with bytes after its RIFF chunk", "webp", 0, 10, false},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir_ + "/" + std::to_string(++index) + ".pic";
    // The types are C strings, so they are wrapped in std::string to compare their text instead of
    // their addresses. The two combined types are handled here, and the rest go to
    // make_noise_picture as they stand.
    if (std::string(r.type) == "jpeg+thumbnail") {
      make_jpeg_with_thumbnail(path);
    } else if (std::string(r.type) == "png+private") {
      make_png_with_private_chunk(path);
    } else {
      make_noise_picture(path, r.type);
    }
    if (r.cut != 0) cut_file(path, r.cut);
    if (r.trailer != 0) append_zeros(path, r.trailer);
    std::string why;
    EXPECT_EQ(is_showable_picture(path, why), !r.cut_short) << why;
    // Checking the reason too tells a file found cut short from one refused as no picture at all.
    EXPECT_EQ(why, r.cut_short ? "the file is cut short" : "");
  }
}

// The format is the content's, as GdkPixbuf's loader tells it, whatever the
// name says; what it cannot read is not a picture.
TEST_F(PictureCheck, JudgesTheContentNotTheName) {
  struct row {
    const char* what;
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const row rows[] = {
      {"a JPEG named .png", "photo.png",
       [](const std::string& path) { make_noise_picture(path, "jpeg"); }, ""},
      {"a PNG named .gif", "anim.gif",
       [](const std::string& path) { make_noise_picture(path, "png"); }, ""},
      {"a cut JPEG named .png", "cut.png",
       [](const std::string& path) {
         // The picture must be on disk before it can be cut; losing its last 3000 bytes takes the
         // end marker with it.
         make_noise_picture(path, "jpeg");
         cut_file(path, -3000);
       },
       "the file is cut short"},
      {"a GIF named .jpg", "still.jpg",
       [](const std::string& path) { make_noise_picture(path, "gif"); }, ""},
      {"a BMP named .png", "scan.png",
       [](const std::string& path) { make_noise_picture(path, "bmp"); }, ""},
      {"a PNG's signature before text", "sig.png",
       [](const std::string& path) {
         // The signature alone is right; the text after it does not form a chunk, so the file is
         // refused as no picture rather than as one cut short.
         write_bytes(path, std::string("\x89PNG\r\n\x1a\n", 8) + "not a chunk");
       },
       "not a picture that can be shown"},
      {"a JPEG's start marker before text", "sig.jpg",
       [](const std::string& path) {
         write_bytes(path, "\xFF\xD8\xFF not a segment");
       },
       "not a picture that can be shown"},
      {"text", "notes.png",
       [](const std::string& path) {
         make_broken_picture(path, broken_picture::text);
       },
       "not a picture that can be shown"},
      {"empty", "empty.jpg",
       [](const std::string& path) {
         make_broken_picture(path, broken_picture::empty);
       },
       "not a picture that can be shown"},
      {"cut in its header", "header.png",
       [](const std::string& path) {
         make_broken_picture(path, broken_picture::cut_in_header);
       },
       "not a picture that can be shown"},
      {"missing", "missing.png", [](const std::string&) {},
       "cannot be read: No such file or directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The names in the table must stay distinct, and no other row may create missing.png, whose
    // maker does nothing so that opening it fails.
    const std::string path = dir_ + "/" + r.name;
    r.make(path);
    std::string why;
    EXPECT_EQ(is_showable_picture(path, why), *r.why == '\0');
    EXPECT_EQ(why, r.why);
  }
}

}  // namespace
