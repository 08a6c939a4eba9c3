/*
 * Gathers what the program says about a run. Lines go to standard error and, once keeping is on,
 * into a list for the notification; a quiet run only adds to the list. Warnings from libraries
 * arrive through log_warning, which either reports them or, while a held_warnings lives, joins
 * them into one text for the back end's refusal.
 */
#include "linux/report.h"

#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <mutex>

#include "common/exit_status.h"
#include "linux/notify.h"

namespace {

// What keep_reported_lines asked for; only the main thread reports.
bool keeping_lines = false;
std::vector<std::string> kept_lines;
bool unchanged_quietly = false;

}  // namespace

namespace {

// What log_warning keeps while a held_warnings lives; guarded by held_mutex,
// since dconf warns from its own thread.
std::mutex held_mutex;
bool holding = false;
std::string held;

// Covers the C0 and C1 controls, DEL, the line and paragraph separators and Unicode's format
// characters.
bool is_escaped(gunichar c) {
  return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 ||
         c == 0x2029 || g_unichar_type(c) == G_UNICODE_FORMAT;
}

}  // namespace

void report(const std::string& line) {
  fprintf(stderr, "folderwall: %s\n", line.c_str());
  if (keeping_lines) kept_lines.push_back(line);
}

void keep_reported_lines() { keeping_lines = true; }

std::vector<std::string> reported_lines() { return kept_lines; }

void report_quietly_unchanged(const std::string& line) {
  unchanged_quietly = true;
  if (keeping_lines) kept_lines.push_back(line);
}

bool quietly_unchanged() { return unchanged_quietly; }

void end_run_as_refused(const char* desktop, const char* why) {
  report(std::string(desktop) + " refused the wallpaper: " + printable(why));
  notify_if_unchanged(status_all_refused);
  // Leaves at once, without exit handlers or static destructors; the notification therefore has to
  // be sent before this.
  _exit(status_all_refused);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // Gives -1 for an invalid sequence and -2 for one cut off by the end; as unsigned values both
    // lie above 0x110000, so below they advance by one byte.
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
        is_escaped(c)) {
      // One escape per byte of the character, or of the invalid sequence.
      const char* next =
          c < 0x80 || c >= 0x110000 ? p + 1 : g_utf8_next_char(p);
      // U+200B, for example, is three bytes and comes out as \xE2\x80\x8B.
      for (; p < next; ++p) {
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02X",
                 static_cast<unsigned char>(*p));
        out += escape;
      }
      continue;
    }
    const char* next = g_utf8_next_char(p);
    // Doubled, so that a name holding the four characters \x0A differs from an escaped newline.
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
    // The inner block frees the mutex before report writes.
    const std::lock_guard<std::mutex> lock(held_mutex);
    if (holding) {
      held += (held.empty() ? "" : "; ") + line;
      return;
    }
  }
  report(line);
}

held_warnings::held_warnings() {
  const std::lock_guard<std::mutex> lock(held_mutex);
  holding = true;
  held.clear();
}

// One flag and one text serve every instance, so two must not overlap: the first to end would drop
// the other's warnings.
held_warnings::~held_warnings() {
  const std::lock_guard<std::mutex> lock(held_mutex);
  holding = false;
  held.clear();
}

std::string held_warnings::text() const {
  const std::lock_guard<std::mutex> lock(held_mutex);
  return held;
}
