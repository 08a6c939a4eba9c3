/*
 * Writes the program's messages to standard error and, once keep_reported_lines has been called,
 * stores their reasons as well, so that call must precede whatever is to be kept. report prints
 * its line as given: text from outside goes through printable first, as the name lists and
 * log_warning do. A warning takes one of two paths, chosen under held_mutex: into the held text
 * while a held_warnings lives, otherwise on to report.
 */
#include "linux/report.h"

#include <glib.h>
#include <stdio.h>

#include <iterator>
#include <mutex>

#include "common/image_scan.h"

namespace {

// What keep_reported_lines asked for; only the main thread reports.
bool keeping_lines = false;
std::vector<std::string> kept_lines;
bool no_picture = false;

void keep(const std::string& reason) {
  if (keeping_lines) kept_lines.push_back(reason);
}

// What to do with the names left out that are vector pictures (SVG, which
// folderwall never takes: in a folder they are mostly icons and logos);
// "" when there are none.
std::string svg_advice(const std::vector<std::string>& left_out) {
  std::vector<std::string> svgs;
  for (const std::string& name : left_out) {
    const size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".svg", has no extension here and is passed over.
    if (dot == std::string::npos || dot == 0) continue;
    const std::string extension = name.substr(dot + 1);
    if (g_ascii_strcasecmp(extension.c_str(), "svg") == 0 ||
        g_ascii_strcasecmp(extension.c_str(), "svgz") == 0) {
      svgs.push_back(printable(name));
    }
  }
  if (svgs.empty()) return "";
  std::string names;
  for (size_t i = 0; i < svgs.size(); ++i) {
    // Three names join as "a, b and c", two as "a and b".
    names += (i == 0 ? "" : i + 1 == svgs.size() ? " and " : ", ") + svgs[i];
  }
  return "to use " + names + ", convert " + (svgs.size() == 1 ? "it" : "them") +
         " to PNG: folderwall takes no SVG";
}

}  // namespace

namespace {

// What log_warning keeps while a held_warnings lives; guarded by held_mutex,
// since dconf warns from its own thread.
std::mutex held_mutex;
bool holding = false;
std::string held;

// True for C0 and C1 controls and DEL, and for format characters. U+2028 and U+2029 are named one
// by one because Unicode classes them as separators, not as format characters.
bool is_escaped(gunichar c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 ||
         c == 0x2029 || g_unichar_type(c) == G_UNICODE_FORMAT;
}

}  // namespace

void report(const std::string& line) {
  fprintf(stderr, "folderwall: %s\n", line.c_str());
  keep(line);
}

std::string unchanged_line(const std::string& reason) {
  return "folderwall: " + reason + "; the wallpaper was not changed\n";
}

void report_unchanged(const std::string& reason) {
  fputs(unchanged_line(reason).c_str(), stderr);
  keep(reason);
}

void report_no_picture(const std::vector<std::string>& left_out, bool more) {
  // Set before the empty-list return, so found_no_picture holds on both paths.
  no_picture = true;
  const std::string reason = "no picture in this folder";
  if (left_out.empty()) {
    fprintf(stderr, "folderwall: %s, so the wallpaper was not changed\n",
            reason.c_str());
    keep(reason);
    keep(picture_name_rule());
    return;
  }
  std::string names;
  for (const std::string& name : left_out) {
    names += (names.empty() ? "" : ", ") + printable(name);
  }
  if (more) names += " and more";
  const std::string advice = svg_advice(left_out);
  fprintf(stderr,
          "folderwall: %s, so the wallpaper was not changed; left out: %s "
          "(%s)%s%s\n",
          reason.c_str(), names.c_str(), picture_name_rule().c_str(),
          advice.empty() ? "" : "; ", advice.c_str());
  // Kept as separate entries, while standard error gets them as one line.
  keep(reason);
  keep("left out: " + names);
  keep(picture_name_rule());
  if (!advice.empty()) keep(advice);
}

bool found_no_picture() { return no_picture; }

std::string picture_name_rule() {
  std::string rule = "pictures end in";
  // The lower-case half of the table; the upper-case half is the same.
  for (size_t i = 0; i < std::size(image_extensions) / 2; ++i) {
    rule += " " + std::string(image_extensions[i]);
  }
  return rule + ", written all in lower or all in upper case";
}

void keep_reported_lines() { keeping_lines = true; }

std::vector<std::string> reported_lines() { return kept_lines; }

// Walks the text one character at a time. The validated read returns -1 or -2 for bytes that form
// no character; a newline becomes \x0A, and U+202E, three bytes long, becomes \xE2\x80\xAE.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
        is_escaped(c)) {
      // One escape per byte of the character, or of the invalid sequence.
      const char* next =
          c < 0x80 || c >= 0x110000 ? p + 1 : g_utf8_next_char(p);
      for (; p < next; ++p) {
        // Room for the backslash, the x, two digits and the closing null.
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02X",
                 static_cast<unsigned char>(*p));
        out += escape;
      }
      continue;
    }
    const char* next = g_utf8_next_char(p);
    // Doubled, so that a name really containing \x0A cannot be mistaken for an escaped newline.
    if (c == '\\') out += '\\';
    out.append(p, next);
    p = next;
  }
  return out;
}

void log_warning(const char* domain, const char* message) {
  const std::string line = std::string(domain ? domain : "") +
                           (domain ? ": " : "") +
                           printable(message ? message : "");
  {
    // The block ends the lock before report runs, so printing never happens with held_mutex taken.
    const std::lock_guard<std::mutex> lock(held_mutex);
    if (holding) {
      held += (held.empty() ? "" : "; ") + line;
      return;
    }
  }
  report(line);
}

// holding is a flag, not a count: lifetimes must not overlap, since the first to end stops the
// holding and drops the text for both.
held_warnings::held_warnings() {
  const std::lock_guard<std::mutex> lock(held_mutex);
  holding = true;
  held.clear();
}

held_warnings::~held_warnings() {
  const std::lock_guard<std::mutex> lock(held_mutex);
  holding = false;
  held.clear();
}

// Returns a copy made under the lock, as another thread may be appending.
std::string held_warnings::text() const {
  const std::lock_guard<std::mutex> lock(held_mutex);
  return held;
}
