// The JSON reader sway's replies go through: every RFC 8259 form a reply
// may take, decoded strings, and refusals that say where.
#include "linux/support/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every row is an array of one object, so a single set of checks fits them all. Members are looked
// up by name, which lets a row put them in another order or among unrelated ones.
TEST(ParseJson, ReadsSwaysRepliesAndDecodesStrings) {
  struct row {
    const char* what;
    std::string text;
    bool success;       // the first result's "success"
    std::string error;  // its "error", decoded; empty for none
  };
  const row rows[] = {
      {"sway 1.7's success", "[ { \"success\": true } ]", true, ""},
      {"sway 1.7's refusal",
       "[ { \"success\": false, \"parse_error\": true, \"error\": \"Missing "
       "background scaling mode.\" } ]",
       false, "Missing background scaling mode."},
      {"no spaces, members in another order",
       R"([{"error":"e","success":false}])", false, "e"},
      {"short escapes", R"([{"success":false,"error":"q\"b\\s\/ \b\f\n\r\t"}])",
       false, "q\"b\\s/ \b\f\n\r\t"},
      {"\\u escapes, a surrogate pair among them",
       R"([{"success":false,"error":"\u00e9\u4E2D\ud83d\ude00"}])", false,
       "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"a NUL by escape", R"([{"success":false,"error":"a\u0000b"}])", false,
       std::string("a\0b", 3)},
      {"raw UTF-8 kept", "[{\"success\":false,\"error\":\"\xE2\x80\xA8\"}]",
       false, "\xE2\x80\xA8"},
      {"other members of every kind",
       R"([{"n":null,"x":[0,-1.5e+3,2E-2,10,{}],"o":{"a":[]},"success":true}])",
       true, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    json_value root;
    std::string why;
    ASSERT_TRUE(parse_json(r.text, 16, root, why)) << why;
    ASSERT_EQ(root.type, json_value::kind::array);
    // Fatal, because elements[0] is read next; a failure here also ends the test before the later
    // rows.
    ASSERT_EQ(root.elements.size(), 1u);
    const json_value* success = root.elements[0].member("success");
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->type, json_value::kind::boolean);
    EXPECT_EQ(success->boolean, r.success);
    // The member may be absent, so null is allowed here and compares as empty text.
    const json_value* error = root.elements[0].member("error");
    EXPECT_EQ(error != nullptr ? error->text : "", r.error);
  }
}

TEST(ParseJson, RefusesWhatIsNotJsonAndSaysWhere) {
  struct row {
    const char* what;
    std::string text;
    std::string why;  // "" where only the refusal is checked
  };
  // Offsets count bytes from 0 and point at what stopped the parser. In "01" the 0 is a whole
  // number, so the 1 at byte 1 is left over. A cut literal is reported where it starts, an
  // unterminated string where the text ends.
  const row rows[] = {
      {"an array closed by a brace", R"([{"success":true]])",
       "at byte 16: expected ',' or '}'"},
      {"a trailing comma", "[1,]", "at byte 3: expected a value"},
      {"nothing", "", "at byte 0: expected a value, found the end"},
      {"more after the value", "[] x", "at byte 3: more after the value"},
      {"a leading zero", "01", "at byte 1: more after the value"},
      {"a lone minus", "-", ""},
      {"no digit after the point", "1.", ""},
      {"no exponent digit", "1e+", ""},
      {"an unterminated string", "\"abc", "at byte 4: unterminated string"},
      {"a raw control character", "\"a\x01\"",
       "at byte 2: control character in a string"},
      {"an unknown escape", R"("\x")", "at byte 2: unknown escape in a string"},
      {"a lone high surrogate", R"("\ud83d")", ""},
      {"a high surrogate before a non-surrogate", R"("\ud83d\u0041")", ""},
      {"a lone low surrogate", R"("\ude00")", ""},
      {"a bad hex digit", R"("\u12g4")", ""},
      {"a cut literal", "tru", "at byte 0: expected true"},
      {"a member without a colon", R"({"a" 1})", "at byte 5: expected ':'"},
      {"a member name not a string", "{1:2}",
       "at byte 1: expected a member name"},
      {"17 deep where 16 are allowed",
       std::string(17, '[') + std::string(17, ']'),
       "at byte 16: nested too deep"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    json_value root;
    std::string why;
    EXPECT_FALSE(parse_json(r.text, 16, root, why));
    // Holds for the rows without an expected message too: a refusal must give some reason.
    EXPECT_FALSE(why.empty());
    if (!r.why.empty()) {
      EXPECT_EQ(why, r.why);
    }
  }
  // The other side of the limit: the 17th bracket, at byte 16, is refused above, while exactly 16
  // must pass, so the limit is inclusive.
  json_value root;
  std::string why;
  EXPECT_TRUE(
      parse_json(std::string(16, '[') + std::string(16, ']'), 16, root, why))
      << "16 deep is allowed: " << why;
}

}  // namespace
