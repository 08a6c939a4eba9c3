#include "common/image_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/test_support.h"

#define T NATIVE_TEXT

namespace {

TEST(SplitExtension, SplitsAtTheLastDotUnlessOnlyDotsLeadIt) {
  struct row {
    native_string_view name, stem, ext;
  };
  const row rows[] = {
      {T("autumn.jpg"), T("autumn"), T(".jpg")},
      {T("a.b.png"), T("a.b"), T(".png")},
      {T("photo.png.txt"), T("photo.png"), T(".txt")},
      {T(".hidden.jpg"), T(".hidden"), T(".jpg")},
      {T("..a.jpg"), T("..a"), T(".jpg")},
      {T("a..b"), T("a."), T(".b")},
      {T("photo."), T("photo"), T(".")},
      {T(".png"), T(".png"), T("")},
      {T("..png"), T("..png"), T("")},
      {T("..."), T("..."), T("")},
      {T("noext"), T("noext"), T("")},
      {T(""), T(""), T("")},
      {T("图片.JPEG"), T("图片"), T(".JPEG")},
  };
  for (const row& r : rows) {
    const auto [stem, ext] = split_extension(r.name);
    EXPECT_EQ(native_string(stem), native_string(r.stem))
        << native_string(r.name);
    EXPECT_EQ(native_string(ext), native_string(r.ext))
        << native_string(r.name);
  }
}

TEST(HasImageExtension, AcceptsExactlyTheLowerAndUpperCaseForms) {
  struct row {
    native_string_view name;
    bool accepted;
  };
  const row rows[] = {
      {T("a.jpg"), true},   {T("a.jpeg"), true}, {T("a.png"), true},
      {T("a.gif"), true},   {T("a.bmp"), true},  {T("a.tiff"), true},
      {T("a.webp"), true},  {T("a.JPG"), true},  {T("a.JPEG"), true},
      {T("a.PNG"), true},   {T("a.GIF"), true},  {T("a.BMP"), true},
      {T("a.TIFF"), true},  {T("a.WEBP"), true}, {T("a.Jpg"), false},
      {T("a.jPG"), false},  {T("a.Png"), false}, {T("a.tif"), false},
      {T("a.TIF"), false},  {T("a.jpe"), false}, {T("a.jfif"), false},
      {T("a.ico"), false},  {T("a.svg"), false}, {T("a.heic"), false},
      {T("a.jpg "), false}, {T("a.jp"), false},  {T("a.jpgx"), false},
      {T("jpg"), false},    {T(".jpg"), false},  {T("a."), false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(has_image_extension(r.name), r.accepted) << native_string(r.name);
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
    {T("phone.heic"), entry_kind::file, false},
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
        make_dir(join(dir_, T("nested")));
        make_file(join(join(dir_, T("nested")), row.name));
        break;
      case entry_kind::link_to_file:
        make_file(join(outside_, T("target.dat")));
        make_symlink(join(outside_, T("target.dat")), path);
        break;
      case entry_kind::link_to_folder:
        make_dir(join(outside_, T("target folder")));
        make_symlink(join(outside_, T("target folder")), path);
        break;
      case entry_kind::broken_link:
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
  for (const scan_row& row : scan_rows) create(row);
  const std::optional<std::vector<native_string>> found =
      collect_image_files(dir_);
  ASSERT_TRUE(found.has_value());
  for (const scan_row& row : scan_rows) {
    EXPECT_EQ(contains(*found, row.name), row.selected)
        << native_string(row.name);
  }
  EXPECT_FALSE(contains(*found, T("nested")));

  // The system's own order, whatever it is (readdir's, or Wine's sorted one):
  // the scan must not impose an order of its own.
  std::vector<native_string> expected;
  for (const native_string& name : list_dir(dir_)) {
    for (const scan_row& row : scan_rows) {
      if (row.selected && row.name == name) expected.push_back(name);
    }
  }
  EXPECT_EQ(*found, expected);
}

TEST_F(ImageScan, EmptyFolderYieldsNoNames) {
  const std::optional<std::vector<native_string>> found =
      collect_image_files(dir_);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
}

TEST_F(ImageScan, MissingFolderIsAFailureNotAnEmptyList) {
  EXPECT_FALSE(collect_image_files(join(dir_, T("gone"))).has_value());
}

}  // namespace
