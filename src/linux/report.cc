#include "linux/report.h"

#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include "common/exit_status.h"

void report(const std::string& line) {
  fprintf(stderr, "folderwall: %s\n", line.c_str());
}

void end_run_as_refused(const char* desktop, const char* why) {
  report(std::string(desktop) + " refused the wallpaper: " + why);
  _exit(status_all_refused);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
        c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 ||
        c == 0x2029) {
      // One escape per byte of the character, or of the invalid sequence.
      const char* next =
          c < 0x80 || c >= 0x110000 ? p + 1 : g_utf8_next_char(p);
      for (; p < next; ++p) {
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02X",
                 static_cast<unsigned char>(*p));
        out += escape;
      }
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (c == '\\') out += '\\';
    out.append(p, next);
    p = next;
  }
  return out;
}
