#include "linux/support/qt_settings.h"

#include <glib.h>

#include <vector>

#include "linux/support/glib_ptr.h"

namespace {

// QSettings' one-character escapes and what they stand for.
constexpr char escape_codes[][2] = {
    {'a', '\a'}, {'b', '\b'},  {'f', '\f'},  {'n', '\n'},
    {'r', '\r'}, {'t', '\t'},  {'v', '\v'},  {'"', '"'},
    {'?', '?'},  {'\'', '\''}, {'\\', '\\'},
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Text without its spaces and tabs at both ends.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Qt 6 writes non-ASCII characters raw, in UTF-8: appends the one that
// starts at raw[i] as UTF-16 units and moves i past it; false, with nothing
// changed, when no valid UTF-8 sequence starts there.
bool push_utf8_char(std::string_view raw, size_t& i,
                    std::vector<gunichar2>& units) {
  const gunichar c = g_utf8_get_char_validated(
      raw.data() + i, static_cast<gssize>(raw.size() - i));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    return false;
  }
  if (c >= 0x10000) {
    units.push_back(static_cast<gunichar2>(0xD800 + ((c - 0x10000) >> 10)));
    units.push_back(static_cast<gunichar2>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    units.push_back(static_cast<gunichar2>(c));
  }
  i += static_cast<size_t>(g_utf8_skip[static_cast<unsigned char>(raw[i])]);
  return true;
}

}  // namespace

// Follows QSettings' own reader: a hex escape takes every hex digit after
// it (the writer escapes a digit that follows one), spaces at the ends are
// dropped unless quoted, and an unquoted ';' starts a comment.
bool decode_qt_settings_value(std::string_view raw, std::string& value) {
  std::vector<gunichar2> units;
  size_t i = 0;
  while (i < raw.size() && is_blank(raw[i])) ++i;
  bool in_quotes = false;
  // Unquoted spaces after this many units are dropped at the end.
  size_t keep = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\\') {
      if (++i >= raw.size()) break;
      const char code = raw[i++];
      bool known = false;
      for (const auto& escape : escape_codes) {
        if (code == escape[0]) {
          units.push_back(static_cast<unsigned char>(escape[1]));
          known = true;
          break;
        }
      }
      if (!known && code == 'x') {
        unsigned unit = 0;
        bool any = false;
        for (; i < raw.size() && hex_digit(raw[i]) >= 0; ++i, any = true) {
          unit =
              (unit << 4 | static_cast<unsigned>(hex_digit(raw[i]))) & 0xFFFFu;
        }
        if (any) units.push_back(static_cast<gunichar2>(unit));
      } else if (!known && code >= '0' && code <= '7') {
        unsigned unit = static_cast<unsigned>(code - '0');
        for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i) {
          unit = (unit << 3 | static_cast<unsigned>(raw[i] - '0')) & 0xFFFFu;
        }
        units.push_back(static_cast<gunichar2>(unit));
      }
      // Any other escaped character is dropped, as QSettings does.
      keep = units.size();
    } else if (c == '"') {
      ++i;
      in_quotes = !in_quotes;
      if (!in_quotes) {
        while (i < raw.size() && is_blank(raw[i])) ++i;
      }
      keep = units.size();
    } else if (!in_quotes && c == ',') {
      return false;
    } else if (!in_quotes && c == ';') {
      break;
    } else if (static_cast<unsigned char>(c) >= 0x80 &&
               push_utf8_char(raw, i, units)) {
      keep = units.size();
    } else {
      // Any other raw byte stands for the Latin-1 character of that number,
      // as Qt 5 reads it.
      units.push_back(static_cast<unsigned char>(c));
      ++i;
      if (in_quotes || !is_blank(c)) keep = units.size();
    }
  }
  units.resize(keep);
  if (units.empty()) {
    value.clear();
    return true;
  }
  GError* raw_error = nullptr;
  glong written = 0;
  gchar_ptr utf8(g_utf16_to_utf8(units.data(), static_cast<glong>(units.size()),
                                 nullptr, &written, &raw_error));
  if (!utf8) {
    g_error_free(raw_error);
    return false;
  }
  value.assign(utf8.get(), static_cast<size_t>(written));
  return true;
}

bool read_qt_settings_string(const std::string& path, std::string_view group,
                             std::string_view key, std::string& value,
                             std::string& why) {
  // Read whole with GLib's reader: a stream would bring the C++ runtime's
  // locales into the session module, a megabyte to map and relocate.
  gchar* raw = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &raw, &size, nullptr)) {
    why = "cannot read " + path;
    return false;
  }
  const gchar_ptr contents(raw);
  std::string_view rest(raw, size);
  bool in_group = false;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size()
                                                         : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view text = trimmed(line);
    if (!text.empty() && text.front() == '[') {
      in_group = text.size() >= 2 && text.back() == ']' &&
                 text.substr(1, text.size() - 2) == group;
      continue;
    }
    const size_t equals = text.find('=');
    if (!in_group || equals == std::string_view::npos ||
        trimmed(text.substr(0, equals)) != key) {
      continue;
    }
    if (decode_qt_settings_value(text.substr(equals + 1), value)) return true;
    why = std::string(key) + " in " + path + " is not one readable string";
    return false;
  }
  why =
      "no " + std::string(key) + " in [" + std::string(group) + "] of " + path;
  return false;
}
