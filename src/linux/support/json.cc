/*
 * Parses one JSON text into a tree of json_value by recursive descent. parse_json starts a parser
 * at byte 0, and parse_value picks the kind from the first character, calling itself for elements
 * and member values. The functions share the parser's position, each leaving it just past what it
 * read, and a false return passes straight up to parse_json, which hands out the reason. Numbers
 * are checked for form but kept as text.
 */
#include "linux/support/json.h"

#include <cstdint>

namespace {

struct parser {
  std::string_view text;
  size_t at = 0;
  std::string why;

  // Keeps only the first reason, with the byte offset where it arose, and returns false so that a
  // caller can fail in one statement.
  bool fail(const std::string& what) {
    if (why.empty()) why = "at byte " + std::to_string(at) + ": " + what;
    return false;
  }
  bool done() const { return at >= text.size(); }
  // At the end gives a NUL, which matches none of the characters the callers test for, so they
  // need no bounds check before it.
  char peek() const { return done() ? '\0' : text[at]; }
  void skip_space() {
    while (!done() && (text[at] == ' ' || text[at] == '\t' ||
                       text[at] == '\n' || text[at] == '\r')) {
      ++at;
    }
  }
  // Looks at nothing past the word: in "truex" the x is left for the caller, which rejects it.
  bool literal(std::string_view word) {
    if (text.substr(at, word.size()) != word) {
      return fail("expected " + std::string(word));
    }
    at += word.size();
    return true;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The top bits go in the lead byte and six in each byte after it: 0xE9 becomes 0xC3 0xA9.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The four hex digits of a \u escape, at p.at.
bool hex4(parser& p, uint32_t& code) {
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(p.peek());
    if (digit < 0) return p.fail("expected four hex digits after \\u");
    code = code << 4 | static_cast<uint32_t>(digit);
    ++p.at;
  }
  return true;
}

bool parse_string(parser& p, std::string& out) {
  ++p.at;  // the opening quote
  for (;;) {
    if (p.done()) return p.fail("unterminated string");
    // Unsigned, so that bytes from 0x80 up do not pass for control characters where char is
    // signed.
    const unsigned char c = static_cast<unsigned char>(p.text[p.at]);
    if (c == '"') {
      ++p.at;
      return true;
    }
    if (c < 0x20) return p.fail("control character in a string");
    if (c != '\\') {
      out += static_cast<char>(c);
      ++p.at;
      continue;
    }
    ++p.at;
    const char escape = p.peek();
    ++p.at;
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += escape;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        uint32_t code = 0;
        if (!hex4(p, code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) {
          return p.fail("a low surrogate without a high one");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
          uint32_t low = 0;
          if (p.text.substr(p.at, 2) != "\\u") {
            return p.fail("a high surrogate without a low one");
          }
          p.at += 2;
          if (!hex4(p, low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            return p.fail("a high surrogate without a low one");
          }
          // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        break;
      }
      default:
        // Back onto the escape character, so that the offset names it; at the end of the text this
        // undoes the step past it.
        --p.at;
        return p.fail("unknown escape in a string");
    }
  }
}

bool parse_number(parser& p) {
  if (p.peek() == '-') ++p.at;
  // A leading zero stands alone: of "01" the 1 is left, and the caller rejects it.
  if (p.peek() == '0') {
    ++p.at;
  } else if (is_digit(p.peek())) {
    while (is_digit(p.peek())) ++p.at;
  } else {
    return p.fail("expected a digit");
  }
  if (p.peek() == '.') {
    ++p.at;
    if (!is_digit(p.peek())) return p.fail("expected a digit after '.'");
    while (is_digit(p.peek())) ++p.at;
  }
  if (p.peek() == 'e' || p.peek() == 'E') {
    ++p.at;
    if (p.peek() == '+' || p.peek() == '-') ++p.at;
    if (!is_digit(p.peek())) return p.fail("expected a digit in the exponent");
    while (is_digit(p.peek())) ++p.at;
  }
  return true;
}

// depth_left is how many arrays and objects may still open inside one another, which bounds the
// recursion: with 1, [1] parses and [[1]] fails.
bool parse_value(parser& p, int depth_left, json_value& value) {
  p.skip_space();
  const char c = p.peek();
  if (c == '[' || c == '{') {
    if (depth_left == 0) return p.fail("nested too deep");
    const bool object = c == '{';
    const char close = object ? '}' : ']';
    value.type = object ? json_value::kind::object : json_value::kind::array;
    ++p.at;
    p.skip_space();
    // Only an empty container may close here; after a comma the loop wants another element, so
    // [1,] fails.
    if (p.peek() == close) {
      ++p.at;
      return true;
    }
    for (;;) {
      json_value element;
      if (object) {
        p.skip_space();
        std::string name;
        if (p.peek() != '"') return p.fail("expected a member name");
        if (!parse_string(p, name)) return false;
        p.skip_space();
        if (p.peek() != ':') return p.fail("expected ':'");
        ++p.at;
        if (!parse_value(p, depth_left - 1, element)) return false;
        value.members.emplace_back(std::move(name), std::move(element));
      } else {
        if (!parse_value(p, depth_left - 1, element)) return false;
        value.elements.push_back(std::move(element));
      }
      p.skip_space();
      if (p.peek() == close) {
        ++p.at;
        return true;
      }
      if (p.peek() != ',') {
        return p.fail(std::string("expected ',' or '") + close + "'");
      }
      ++p.at;
    }
  }
  if (c == '"') {
    value.type = json_value::kind::string;
    return parse_string(p, value.text);
  }
  if (c == 't' || c == 'f') {
    value.type = json_value::kind::boolean;
    value.boolean = c == 't';
    return p.literal(c == 't' ? "true" : "false");
  }
  if (c == 'n') {
    value.type = json_value::kind::null;
    return p.literal("null");
  }
  value.type = json_value::kind::number;
  if (c == '-' || is_digit(c)) {
    const size_t start = p.at;
    if (!parse_number(p)) return false;
    value.text.assign(p.text.substr(start, p.at - start));
    return true;
  }
  return p.fail(p.done() ? "expected a value, found the end"
                         : "expected a value");
}

}  // namespace

// Searches in the order of the text, so the first of repeated names wins; the pointer is into
// members and lasts only while they are unchanged.
const json_value* json_value::member(std::string_view name) const {
  for (const auto& [key, value] : members) {
    if (key == name) return &value;
  }
  return nullptr;
}

bool parse_json(std::string_view text, int max_depth, json_value& value,
                std::string& why) {
  parser p{text, 0, {}};
  // Clears what an earlier parse left; after a failure value may hold the part read so far.
  value = json_value{};
  if (!parse_value(p, max_depth, value)) {
    why = p.why;
    return false;
  }
  // Space may follow the value but nothing else: "1 2" fails at byte 2.
  p.skip_space();
  if (!p.done()) {
    p.fail("more after the value");
    why = p.why;
    return false;
  }
  return true;
}
