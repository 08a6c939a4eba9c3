/*
 * Checks a file name ordering against a table of short lists, each already in the expected order.
 * The first test compares names pair by pair, and the second checks that sorting restores both the
 * single lists and a merged list of all their names. Both read the same table, so a new row is
 * covered by both without further code.
 */
#include "linux/picture_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each row: names in the order NTFS lists them, first to last.
struct order_row {
  const char* what;
  std::vector<std::string> names;
};

// Every pair in a row is checked, not just neighbours, so a row must be strictly ordered
// throughout and must not repeat a name. In the surrogates row, U+1F30A starts with the UTF-16
// unit 0xD83C, which is below 0xE000, although its code point is higher.
const order_row order_rows[] = {
    {"'_' (0x5F) after 'Z' (0x5A)", {"zza.png", "z_a.png"}},
    {"digits one by one", {"photo10.png", "photo9.png"}},
    {"case ignored", {"apple.png", "Banana.png"}},
    {"é after f", {"f.png", "été.png"}},
    {"a prefix first", {"sea 3.png", "sea-2.png", "sea.png"}},
    {"σ as Σ, before Τ", {"σ.png", "Τ.png"}},
    {"simple mapping: ß stays ß", {"st.png", "ß.png"}},
    {"ÿ as Ÿ (U+0178), after Ā (U+0100)", {"Ā.png", "ÿ.png"}},
    {"outside the BMP: surrogates before U+E000-U+FFFF",
     {"\U0001F30A.png", "\uE000.png", "\uFF5A.png"}},
    {"outside the BMP: no case mapping",
     {"\U00010400b.png", "\U00010428a.png"}},
    {"a name equal but for case: by its bytes", {"A.png", "a.png"}},
    {"bytes that are not UTF-8 as U+DC80-U+DCFF",
     {"\U0001F30A.png", "\x80.png", "\xff.png", "\xff\xfe.png", "\uE000.png"}},
    {"a cut sequence is stray bytes", {"\xe5\x9b.png", "\uE000.png"}},
    {"U+0345 as Ι (U+0399), after Ͱ (U+0370)", {"Ͱ.png", "\u0345.png"}},
    {"ⅰ (U+2170) as Ⅰ, before Ⅱ", {"ⅰ.png", "Ⅱ.png"}},
    {"ⅿ (U+217F) as Ⅿ, before Ⅿa", {"ⅿ.png", "Ⅿa.png"}},
    {"ⓐ (U+24D0) as Ⓐ, before Ⓑ", {"ⓐ.png", "Ⓑ.png"}},
    {"ⓩ (U+24E9) as Ⓩ, before Ⓩa", {"ⓩ.png", "Ⓩa.png"}},
    {"a folder of numerals and circled letters: Ⓑ last",
     {"ⅰ.png", "Ⅱ.png", "ⓐ.png", "Ⓑ.png"}},
    {"ƛ (U+019B) as U+A7DC, after U+A7DB", {"\uA7DB.png", "ƛ.png"}},
};

TEST(WindowsOrder, ComparesAsNtfsLists) {
  for (const order_row& r : order_rows) {
    SCOPED_TRACE(r.what);
    for (size_t i = 0; i < r.names.size(); ++i) {
      // A name must not come before itself: std::sort needs a strict ordering.
      EXPECT_FALSE(comes_before_in_windows_order(r.names[i], r.names[i]))
          << r.names[i];
      for (size_t j = i + 1; j < r.names.size(); ++j) {
        EXPECT_TRUE(comes_before_in_windows_order(r.names[i], r.names[j]))
            << r.names[i] << " before " << r.names[j];
        EXPECT_FALSE(comes_before_in_windows_order(r.names[j], r.names[i]))
            << r.names[j] << " not before " << r.names[i];
      }
    }
  }
}

TEST(WindowsOrder, SortsEveryStartingOrderTheSame) {
  std::vector<std::string> expected;
  for (const order_row& r : order_rows) {
    expected.insert(expected.end(), r.names.begin(), r.names.end());
  }
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  std::sort(expected.begin(), expected.end(), comes_before_in_windows_order);
  for (const order_row& r : order_rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> sorted = r.names;
    // Reversed input makes the sort move names; a row passed in its listed order would pass even
    // if nothing were sorted.
    std::reverse(sorted.begin(), sorted.end());
    sort_in_windows_order(sorted);
    EXPECT_EQ(sorted, r.names);
  }
  std::vector<std::string> names = expected;
  for (size_t shift = 0; shift < names.size(); ++shift) {
    std::vector<std::string> turned = names;
    std::rotate(turned.begin(), turned.begin() + shift, turned.end());
    // After the rotation, this reverses the first shift elements: a b c d e with shift 2 becomes c
    // d e a b, then d c e a b. Shift 0 leaves the input already sorted.
    std::reverse(turned.begin(), turned.begin() + shift);
    sort_in_windows_order(turned);
    EXPECT_EQ(turned, expected) << "starting at " << shift;
  }
}

}  // namespace
