/*
 * Checks which names count as pictures, then checks the folder scan that applies this rule to real
 * entries. A table of names goes through split_extension and has_image_extension, and the two
 * answers are compared with the row and with each other. The scan tests each get a fresh folder,
 * filled from a second table of files, folders and links, and compare collect_image_files with
 * that table and with the folder's own listing. Platform differences sit in one constant that both
 * tables use as an expected value, so the same rows run everywhere.
 */
#include "common/image_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "common/test_support.h"

// Defined after the includes, since a macro of this name would rewrite template parameters called
// T in headers read after it.
#define T NATIVE_TEXT

namespace {

#ifdef _WIN32
constexpr bool linux_only = false;
#else
// An expected value, not a switch: the a.heic row expects true here and false on Windows, so both
// platforms run it.
constexpr bool linux_only = true;
#endif

// Whole strings are compared, so case counts: .JPG passes only through an entry of its own, and
// .Jpg has none.
bool in_image_extensions(native_string_view ext) {
  return std::find(std::begin(image_extensions), std::end(image_extensions),
                   ext) != std::end(image_extensions);
}

// One rule, two functions: split_extension cuts the name, and
// has_image_extension (which does not split) must accept exactly the names
// whose cut-off extension is in image_extensions.
TEST(ImageExtension, SplitAndAcceptanceFollowOneRule) {
  // In each row stem and ext joined give name back; where nothing is cut off, stem is the whole
  // name and ext is empty.
  struct row {
    native_string_view name, stem, ext;
    bool accepted;
  };
  // The cut is at the last dot, unless nothing but dots stands before it: "..a.jpg" gives "..a"
  // and ".jpg", while "..png" stays whole. U+014A, U+0150 and U+0147 end in the bytes 4A, 50 and
  // 47, the codes of J, P and G, so a match on the low byte of a wide character would wrongly take
  // that row for .JPG.
  const row rows[] = {
      {T("autumn.jpg"), T("autumn"), T(".jpg"), true},
      {T("a.b.png"), T("a.b"), T(".png"), true},
      {T("photo.png.txt"), T("photo.png"), T(".txt"), false},
      {T(".hidden.jpg"), T(".hidden"), T(".jpg"), true},
      {T("..a.jpg"), T("..a"), T(".jpg"), true},
      {T("a..b"), T("a."), T(".b"), false},
      {T("photo."), T("photo"), T("."), false},
      {T(".png"), T(".png"), T(""), false},
      {T("..png"), T("..png"), T(""), false},
      {T("..."), T("..."), T(""), false},
      {T("noext"), T("noext"), T(""), false},
      {T(""), T(""), T(""), false},
      {T("图片.JPEG"), T("图片"), T(".JPEG"), true},
      {T("a.jpg"), T("a"), T(".jpg"), true},
      {T("a.jpeg"), T("a"), T(".jpeg"), true},
      {T("a.png"), T("a"), T(".png"), true},
      {T("a.gif"), T("a"), T(".gif"), true},
      {T("a.bmp"), T("a"), T(".bmp"), true},
      {T("a.tiff"), T("a"), T(".tiff"), true},
      {T("a.webp"), T("a"), T(".webp"), true},
      {T("a.JPG"), T("a"), T(".JPG"), true},
      {T("a.JPEG"), T("a"), T(".JPEG"), true},
      {T("a.PNG"), T("a"), T(".PNG"), true},
      {T("a.GIF"), T("a"), T(".GIF"), true},
      {T("a.BMP"), T("a"), T(".BMP"), true},
      {T("a.TIFF"), T("a"), T(".TIFF"), true},
      {T("a.WEBP"), T("a"), T(".WEBP"), true},
      {T("a.Jpg"), T("a"), T(".Jpg"), false},
      {T("a.jPG"), T("a"), T(".jPG"), false},
      {T("a.Png"), T("a"), T(".Png"), false},
      {T("a.tif"), T("a"), T(".tif"), false},
      {T("a.TIF"), T("a"), T(".TIF"), false},
      {T("a.jpe"), T("a"), T(".jpe"), false},
      {T("a.jfif"), T("a"), T(".jfif"), false},
      {T("a.ico"), T("a"), T(".ico"), false},
      {T("a.svg"), T("a"), T(".svg"), false},
      // Linux also takes the kinds its desktops decode with a plugin.
      {T("a.heic"), T("a"), T(".heic"), linux_only},
      {T("a.HEIF"), T("a"), T(".HEIF"), linux_only},
      {T("a.avif"), T("a"), T(".avif"), linux_only},
      {T("a.JXL"), T("a"), T(".JXL"), linux_only},
      {T("a.Avif"), T("a"), T(".Avif"), false},
      {T("a.Heic"), T("a"), T(".Heic"), false},
      {T("a.jpg "), T("a"), T(".jpg "), false},
      {T("a.jp"), T("a"), T(".jp"), false},
      {T("a.jpgx"), T("a"), T(".jpgx"), false},
      {T("a.xjpg"), T("a"), T(".xjpg"), false},
      {T("a.webP"), T("a"), T(".webP"), false},
      {T("a.WEBp"), T("a"), T(".WEBp"), false},
      {T("a.jpG"), T("a"), T(".jpG"), false},
      {T("a.j\u0150g"), T("a"), T(".j\u0150g"), false},
      {T("a.\u014a\u0150\u0147"), T("a"), T(".\u014a\u0150\u0147"), false},
      {T(".jpeg"), T(".jpeg"), T(""), false},
      {T("..jpeg"), T("..jpeg"), T(""), false},
      {T(".a.jpeg"), T(".a"), T(".jpeg"), true},
      {T("a..jpg"), T("a."), T(".jpg"), true},
      {T("jpg"), T("jpg"), T(""), false},
      {T(".jpg"), T(".jpg"), T(""), false},
      {T("a."), T("a"), T("."), false},
  };
  for (const row& r : rows) {
    // The brackets make the trailing space of "a.jpg " and the empty name visible in a failure
    // message.
    SCOPED_TRACE(native_string(T("name: [")) + native_string(r.name) +
                 native_string(T("]")));
    const auto [stem, ext] = split_extension(r.name);
    EXPECT_EQ(native_string(stem), native_string(r.stem));
    EXPECT_EQ(native_string(ext), native_string(r.ext));
    EXPECT_EQ(has_image_extension(r.name), r.accepted);
    // Takes the ext just cut rather than the row's, so the two functions are compared directly,
    // whatever the table says.
    EXPECT_EQ(has_image_extension(r.name), in_image_extensions(ext))
        << "the two functions disagree";
  }
}

// What to put in the scanned folder under a row's name.
enum class entry_kind {
  file,
  hidden_file,
  folder,
  file_in_subfolder,  // the name is a file inside a subfolder "nested"
  link_to_file,
  link_to_folder,
  broken_link,
};

// The table says only whether a name is selected; the order depends on the system and is worked
// out in the test.
struct scan_row {
  native_string_view name;
  entry_kind kind;
  bool selected;
};

// Names differ in more than case: Windows folders do not tell case apart.
const scan_row scan_rows[] = {
    {T("autumn.jpg"), entry_kind::file, true},
    {T("SEA.JPG"), entry_kind::file, true},
    {T("mixed.Jpg"), entry_kind::file, false},
    {T("mixed2.jPG"), entry_kind::file, false},
    {T("logo.Png"), entry_kind::file, false},
    {T("deep.tiff"), entry_kind::file, true},
    {T("DEEPER.TIFF"), entry_kind::file, true},
    {T("web.webp"), entry_kind::file, true},
    {T("WEBBY.WEBP"), entry_kind::file, true},
    {T("scan.tif"), entry_kind::file, false},
    {T("shot.jpe"), entry_kind::file, false},
    {T("shot.jfif"), entry_kind::file, false},
    {T("icon.ico"), entry_kind::file, false},
    {T("vector.svg"), entry_kind::file, false},
    {T("phone.heic"), entry_kind::file, linux_only},
    {T("PHONE.AVIF"), entry_kind::file, linux_only},
    {T("browser.Avif"), entry_kind::file, false},
    {T("a.b.png"), entry_kind::file, true},
    {T("photo.png.txt"), entry_kind::file, false},
    {T(".png"), entry_kind::file, false},
    {T("..png"), entry_kind::file, false},
    {T(".hidden.jpg"), entry_kind::file, true},
    {T("photo."), entry_kind::file, false},
    {T("jpg"), entry_kind::file, false},
    {T("图片 一.jpg"), entry_kind::file, true},
    {T("🌅 sunrise.png"), entry_kind::file, true},
    {T("secret.gif"), entry_kind::hidden_file, true},
    {T("album.png"), entry_kind::folder, false},
    {T("inside.png"), entry_kind::file_in_subfolder, false},
    {T("link.bmp"), entry_kind::link_to_file, true},
    {T("linked folder.jpeg"), entry_kind::link_to_folder, false},
    {T("broken.png"), entry_kind::broken_link, false},
};

// Link targets live in a second folder, so that they do not turn up as entries of the scanned one.
class ImageScan : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    outside_ = make_temp_dir();
  }
  void TearDown() override {
    remove_tree(dir_);
    remove_tree(outside_);
  }

  void create(const scan_row& row) {
    const native_string path = join(dir_, row.name);
    switch (row.kind) {
      case entry_kind::file:
        make_file(path);
        break;
      case entry_kind::hidden_file:
        make_file(path);
        make_hidden(path);
        break;
      case entry_kind::folder:
        make_dir(path);
        break;
      case entry_kind::file_in_subfolder:
        // The table has one row of this kind; a second would ask for the folder "nested" when it
        // already exists.
        make_dir(join(dir_, T("nested")));
        make_file(join(join(dir_, T("nested")), row.name));
        break;
      case entry_kind::link_to_file:
        // The target has no picture extension, so the link can be selected only by its own name
        // together with the target's kind.
        make_file(join(outside_, T("target.dat")));
        make_symlink(join(outside_, T("target.dat")), path);
        break;
      case entry_kind::link_to_folder:
        // The link's name passes the extension rule, so only following it shows that it leads to a
        // folder.
        make_dir(join(outside_, T("target folder")));
        make_symlink(join(outside_, T("target folder")), path);
        break;
      case entry_kind::broken_link:
        // Nothing creates missing.png, so following the link fails and the scan must drop the
        // entry without failing as a whole.
        make_symlink(join(outside_, T("missing.png")), path);
        break;
    }
  }

  native_string dir_;
  native_string outside_;
};

bool contains(const std::vector<native_string>& names,
              native_string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(ImageScan, SelectsPicturesByKindAndExtensionInSystemOrder) {
  // All rows share one folder, so a new row's name must not collide with an existing one.
  for (const scan_row& row : scan_rows) create(row);
  const std::optional<std::vector<native_string>> found =
      collect_image_files(dir_);
  ASSERT_TRUE(found.has_value());
  for (const scan_row& row : scan_rows) {
    // Checks both directions: a selected name must be found and an unselected one must be absent.
    EXPECT_EQ(contains(*found, row.name), row.selected)
        << native_string(row.name);
  }
  // This folder is a by-product of the file_in_subfolder row and has no row of its own, so the
  // loop above does not cover it.
  EXPECT_FALSE(contains(*found, T("nested")));

  // The system's own order, whatever it is (readdir's, or Wine's sorted one):
  // the scan must not impose an order of its own.
  std::vector<native_string> expected;
  for (const native_string& name : list_dir(dir_)) {
    for (const scan_row& row : scan_rows) {
      if (row.selected && row.name == name) expected.push_back(name);
    }
  }
  // Comparing whole lists also catches a name returned twice or one that no row mentions, which
  // the lookups above would miss.
  EXPECT_EQ(*found, expected);
}

TEST_F(ImageScan, EmptyFolderYieldsNoNames) {
  const std::optional<std::vector<native_string>> found =
      collect_image_files(dir_);
  // An empty folder is a success with an empty list; the assertion also guards the dereference on
  // the next line.
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
}

TEST_F(ImageScan, MissingFolderIsAFailureNotAnEmptyList) {
  // The path is never created, so opening it fails; the caller must be able to tell this from a
  // folder without pictures.
  EXPECT_FALSE(collect_image_files(join(dir_, T("gone"))).has_value());
}

}  // namespace
