// The Qt image plugin check against a process of known layout: this test
// maps a file named like Qt's core library from a folder of its own, whose
// qtN/plugins/imageformats holds the plugins each row gives. Every format
// a Qt desktop needs a plugin for is told by its signature, whatever the
// file's name; the real desktops are in kde_test and lxqt_test.
#include "linux/support/qt_plugins.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "picture_support.h"

namespace {

namespace fs = std::filesystem;

// Maps lib_dir/name into this process, as the dynamic loader would; the
// mapping stays for the test binary's life.
void map_library(const std::string& lib_dir, const std::string& name) {
  const std::string path = lib_dir + "/" + name;
  write_bytes(path, std::string(4096, '\0'));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_NE(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0), MAP_FAILED);
  close(fd);
}

const std::string webp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16);
const std::string tiff_le = std::string("II*\0\x08\0\0\0", 8);
const std::string tiff_be = std::string("MM\0*\0\0\0\x08", 8);
const std::string avif = std::string("\0\0\0\x1C", 4) + "ftypavif" +
                         std::string(4, '\0') + "avifmif1miaf";
const std::string heic_compatible = std::string("\0\0\0\x18", 4) + "ftypmif1" +
                                    std::string(4, '\0') + "mif1heic";
const std::string jxl_stream = "\xFF\x0A\xFA\x7F";
const std::string jxl_box = std::string("\0\0\0\x0CJXL \r\n\x87\n", 12);
const std::string png = "\x89PNG\r\n\x1a\n";
const std::string jpeg = "\xFF\xD8\xFF\xE0";

TEST(QtImagePlugins, SkipsOnlyWhatThisQtCannotRead) {
  const std::string dir = make_temp_dir();
  const std::string lib = dir + "/lib";
  const std::string formats = lib + "/qt6/plugins/imageformats";
  fs::create_directories(formats);
  map_library(lib, "libQt6Core.so.6.8.2");
  struct row {
    const char* what;
    std::string head;
    std::vector<std::string> plugins;  // in imageformats
    std::string why;                   // empty: not skipped
  };
  const std::string qt = " (Qt 6's ";
  const row rows[] = {
      {"WebP without its plugin",
       webp,
       {"libqjpeg.so", "libqgif.so"},
       "KDE Plasma needs the package qt6-image-formats-plugins to show WebP "
       "pictures" +
           qt + "libqwebp.so is not installed)"},
      {"WebP with it", webp, {"libqwebp.so"}, ""},
      {"WebP with an empty file in its place",
       webp,
       {"!libqwebp.so"},
       "KDE Plasma needs the package qt6-image-formats-plugins to show WebP "
       "pictures" +
           qt + "libqwebp.so is not installed)"},
      {"little-endian TIFF",
       tiff_le,
       {"libqwebp.so"},
       "KDE Plasma needs the package qt6-image-formats-plugins to show TIFF "
       "pictures" +
           qt + "libqtiff.so is not installed)"},
      {"big-endian TIFF with its plugin", tiff_be, {"libqtiff.so"}, ""},
      {"AVIF",
       avif,
       {"libqwebp.so", "libqtiff.so"},
       "KDE Plasma needs the package kimageformat6-plugins to show AVIF "
       "pictures" +
           qt + "kimg_avif.so is not installed)"},
      {"AVIF with KDE's plugin", avif, {"kimg_avif.so"}, ""},
      {"HEIC among the compatible brands",
       heic_compatible,
       {},
       "KDE Plasma needs the package kimageformat6-plugins to show HEIC "
       "pictures" +
           qt + "kimg_heif.so is not installed)"},
      {"HEIC with another package's plugin",
       heic_compatible,
       {"libqheif.so"},
       ""},
      {"JPEG XL codestream",
       jxl_stream,
       {},
       "KDE Plasma needs the package kimageformat6-plugins to show JPEG XL "
       "pictures" +
           qt + "kimg_jxl.so is not installed)"},
      {"JPEG XL container", jxl_box, {"kimg_jxl.so"}, ""},
      {"PNG, which Qt reads by itself", png, {}, ""},
      {"JPEG, whose plugin comes with Qt's GUI library", jpeg, {}, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(formats);
    fs::create_directories(formats);
    for (const std::string& plugin : r.plugins) {
      if (plugin[0] == '!') {
        write_bytes(formats + "/" + plugin.substr(1), "");
      } else {
        write_bytes(formats + "/" + plugin,
                    "\x7f"
                    "ELF");
      }
    }
    // Named .png: the content tells, as Qt reads it.
    const std::string picture = dir + "/picture.png";
    write_bytes(picture, r.head + std::string(64, '\0'));
    std::string why;
    EXPECT_EQ(lacks_qt_image_plugin(getpid(), picture, "KDE Plasma", why),
              !r.why.empty());
    EXPECT_EQ(why, r.why);
  }
  // Without Qt's plugin folder where this layout puts it, nothing is judged.
  fs::remove_all(lib + "/qt6");
  std::string why;
  write_bytes(dir + "/picture.webp", webp);
  EXPECT_FALSE(
      lacks_qt_image_plugin(getpid(), dir + "/picture.webp", "LXQt", why));
  EXPECT_EQ(why, "");
  remove_tree(dir);
}

}  // namespace
