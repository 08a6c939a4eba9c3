#include "linux/session_module/kde_script.h"

#include <gtest/gtest.h>

namespace {

// Each row needs one branch of the escaping; none of these texts can come
// from g_filename_to_uri, which percent-escapes them all.
TEST(KdeScriptLiteral, EscapesEverythingOutsideTheSafeSet) {
  struct row {
    const char* what;
    std::string text;
    std::string literal;
  };
  const row rows[] = {
      {"safe set as it is", "file:///a-b_c.d/~x%20Y9",
       "'file:///a-b_c.d/~x%20Y9'"},
      {"quotes and backslash", "a'b\"c\\d", "'a\\u0027b\\u0022c\\u005Cd'"},
      {"line ends and a tab", "a\nb\rc\td", "'a\\u000Ab\\u000Dc\\u0009d'"},
      {"U+2028 and U+2029, line ends to JavaScript", "\u2028\u2029",
       "'\\u2028\\u2029'"},
      {"DEL and ESC", "\x7f\x1b", "'\\u007F\\u001B'"},
      {"space and other ASCII", " #?&;",
       "'\\u0020\\u0023\\u003F\\u0026\\u003B'"},
      {"Latin-1 and CJK", "\u00e9\u58c1", "'\\u00E9\\u58C1'"},
      {"highest BMP character", "\uffff", "'\\uFFFF'"},
      {"emoji as a surrogate pair", "\U0001F30A", "'\\uD83C\\uDF0A'"},
      {"first and last astral characters", "\U00010000\U0010FFFF",
       "'\\uD800\\uDC00\\uDBFF\\uDFFF'"},
      {"empty", "", "''"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string literal;
    EXPECT_TRUE(to_script_literal(r.text, literal));
    EXPECT_EQ(literal, r.literal);
  }
}

// GLib's validation also stops at a NUL byte, which no path can hold.
TEST(KdeScriptLiteral, RefusesTextThatIsNotUtf8) {
  for (const std::string& text :
       {std::string("bad \xff"), std::string("cut \xe5\x9b"),
        std::string("\xed\xa0\x80"), std::string("nul \0", 5)}) {
    SCOPED_TRACE(text);
    std::string literal;
    EXPECT_FALSE(to_script_literal(text, literal));
  }
}

}  // namespace
