/*
 * Turns key-file text into a flat list of entries in file order, then reads single values out of
 * that list as strings or booleans. The parser keeps values raw: escapes and UTF-8 are looked at
 * only when a string is asked for, so one bad value does not spoil the rest. Lookups scan from the
 * end, which makes the list's order part of the result. Nothing is kept between calls; the folder
 * functions read the environment anew each time.
 */
#include "linux/support/key_file.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "linux/support/utf8.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

// A key name as GKeyFile takes one: not empty, no '=' , no space at either
// end, and a '[' only as the start of a locale that ends the name.
bool is_key_name(std::string_view key) {
  if (key.empty() || key.front() == ' ' || key.back() == ' ') return false;
  const size_t bracket = key.find('[');
  if (key.substr(0, bracket).find_first_of("=]") != std::string_view::npos)
    return false;
  if (bracket == std::string_view::npos) return true;
  // For "Name[de]" bracket is 4 and the size 8, at least 4 + 3, so the locale is the 2 characters
  // from 5, "de". "Name[]" has size 6 and is refused.
  if (bracket == 0 || key.back() != ']' || key.size() < bracket + 3)
    return false;
  const std::string_view locale =
      key.substr(bracket + 1, key.size() - bracket - 2);
  return locale.find_first_of("[]= ") == std::string_view::npos;
}

// A group name as GKeyFile takes one: no '[' or ']', no control character.
bool is_group_name(std::string_view name) {
  // An empty name passes, so "[]" opens a group named "". Without the cast, UTF-8 bytes from 0x80
  // up would be negative where char is signed and count as control characters.
  for (const char c : name) {
    if (c == '[' || c == ']' || (static_cast<unsigned char>(c) < 0x20))
      return false;
  }
  return true;
}

// The last entry of key in group, which GKeyFile keeps.
const key_file_entry* find_entry(const std::vector<key_file_entry>& entries,
                                 std::string_view group, std::string_view key) {
  // A group opened twice counts as one here, since only its name is compared. The pointer is into
  // entries and holds only until the vector changes.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->group == group && it->key == key) return &*it;
  }
  return nullptr;
}

// HOME, else the account's home, as GLib finds it.
std::string home_dir() {
  if (const char* home = getenv("HOME")) return home;
  const passwd* account = getpwuid(getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir
                                                          : "/";
}

// dir + "/" + name without a doubled separator, as g_build_filename joins.
std::string joined(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

bool parse_key_file(std::string_view text,
                    std::vector<key_file_entry>& entries) {
  // On false the entries read before the bad line stay in the vector, so the result must be
  // checked before they are used.
  entries.clear();
  std::string group;
  bool in_group = false;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size()
                                                         : newline + 1);
    // One CR goes, for CRLF files; other space at the end of an entry's line stays in its value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) return false;
      std::string_view after = line.substr(close + 1);
      while (!after.empty() && (after.front() == ' ' || after.front() == '\t'))
        after.remove_prefix(1);
      if (!after.empty()) return false;
      const std::string_view name = line.substr(1, close - 1);
      if (!is_group_name(name)) return false;
      group.assign(name);
      // A flag of its own, since group is empty both before the first group line and after "[]".
      in_group = true;
      continue;
    }
    // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    if (!in_group) return false;
    std::string_view key = line.substr(0, equals);
    while (!key.empty() && is_space(key.back())) key.remove_suffix(1);
    if (!is_key_name(key)) return false;
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    entries.push_back({group, std::string(key), std::string(value)});
  }
  return true;
}

std::optional<std::string> key_file_string(
    const std::vector<key_file_entry>& entries, std::string_view group,
    std::string_view key) {
  const key_file_entry* entry = find_entry(entries, group, key);
  if (entry == nullptr || !is_valid_utf8(entry->raw_value)) return std::nullopt;
  std::string value;
  const std::string& raw = entry->raw_value;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      value += raw[i];
      continue;
    }
    // A bad escape gives no value, as Debian 13's GLib reads it (Debian 12's
    // gives one, with an error besides).
    if (++i == raw.size()) return std::nullopt;
    // The backslash and the character after it are taken as a pair, so a raw \\n gives a backslash
    // and an n, not a newline.
    switch (raw[i]) {
      case 's':
        value += ' ';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case '\\':
        value += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return value;
}

std::optional<bool> key_file_boolean(const std::vector<key_file_entry>& entries,
                                     std::string_view group,
                                     std::string_view key) {
  const key_file_entry* entry = find_entry(entries, group, key);
  if (entry == nullptr) return std::nullopt;
  std::string_view word = entry->raw_value;
  // Only the word up to the first space counts: "true x" is true, while "True" and "" match
  // neither pair and give nullopt.
  word = word.substr(
      0, std::min(word.size(),
                  static_cast<size_t>(
                      std::find_if(word.begin(), word.end(), is_space) -
                      word.begin())));
  if (word == "true" || word == "1") return true;
  if (word == "false" || word == "0") return false;
  return std::nullopt;
}

std::string c_escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Each continue goes on to the next character of the for loop, past the octal step; only
    // default's break leads there.
    switch (c) {
      case '\b':
        escaped += "\\b";
        continue;
      case '\f':
        escaped += "\\f";
        continue;
      case '\n':
        escaped += "\\n";
        continue;
      case '\r':
        escaped += "\\r";
        continue;
      case '\t':
        escaped += "\\t";
        continue;
      case '\v':
        escaped += "\\v";
        continue;
      case '\\':
        escaped += "\\\\";
        continue;
      case '"':
        escaped += "\\\"";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte >= 0x7f) {
      escaped += '\\';
      // Digits of 2, 3 and 3 bits: 0xC3 is 195, giving 3, 0 and 3, so \303. Leading zeros stay
      // (0x1B gives \033), so a digit that follows in text is not taken into the escape.
      escaped += static_cast<char>('0' + (byte >> 6));
      escaped += static_cast<char>('0' + ((byte >> 3) & 7));
      escaped += static_cast<char>('0' + (byte & 7));
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string user_runtime_dir() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // A variable set to "" counts as unset, so the cache folder is tried next.
  if (is_set(runtime)) return runtime;
  const char* cache = getenv("XDG_CACHE_HOME");
  return is_set(cache) ? cache : joined(home_dir(), ".cache");
}

std::string user_config_dir() {
  const char* config = getenv("XDG_CONFIG_HOME");
  return is_set(config) ? config : joined(home_dir(), ".config");
}
