#ifndef FOLDERWALL_LINUX_SUPPORT_JSON_H_
#define FOLDERWALL_LINUX_SUPPORT_JSON_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A JSON value, as much as sway's replies need: its kind, a boolean's or
// string's value (strings decoded to UTF-8, a number as written), an
// array's elements and an object's members in their order.
struct json_value {
  enum class kind { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool boolean = false;
  std::string text;
  std::vector<json_value> elements;
  std::vector<std::pair<std::string, json_value>> members;

  // The first member named name, nullptr for none or when not an object.
  const json_value* member(std::string_view name) const;
};

// Parses text as one JSON value (RFC 8259), nested at most max_depth deep;
// false with where and what went wrong in why ("at byte 12: expected ','").
bool parse_json(std::string_view text, int max_depth, json_value& value,
                std::string& why);

#endif  // FOLDERWALL_LINUX_SUPPORT_JSON_H_
