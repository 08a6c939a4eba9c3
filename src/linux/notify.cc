#include "linux/notify.h"

#include <unistd.h>

#include <optional>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/report.h"
#include "linux/support/deadline.h"

namespace {

constexpr char notify_summary[] = "Wallpaper not changed";
constexpr char changed_summary[] =
    "Wallpaper changed, but its place in the folder is not kept";
// Long enough for a daemon that is there, short enough for one that hangs:
// bounds the whole notification, connecting included.
constexpr int notify_timeout_ms = 1000;
// Lines a body holds at most: the first ones, a count of the rest and the
// last one, which says how the run ended.
constexpr size_t max_body_lines = 8;

bool notifying = false;
bool even_when_changed = false;

// text, made printable already (no control characters), escaped for the
// markup notification daemons read, as GLib's g_markup_escape_text writes
// it.
std::string markup_escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

void notify_when_unchanged() {
  notifying = true;
  keep_reported_lines();
}

void notify_even_when_changed() { even_when_changed = true; }

void notify_if_unchanged(int status, const char* folder) {
  const bool changed = status == status_ok && !found_no_picture();
  if (!notifying || (changed && !even_when_changed)) return;
  std::string where;
  if (folder != nullptr) {
    where = folder;
  } else if (const std::optional<std::string> dir = read_working_dir()) {
    where = *dir;
  } else {
    where = ".";
  }
  // Its own second, connecting included: a bus that takes the connection
  // and never answers must not hold the run.
  finish_within(std::chrono::milliseconds(notify_timeout_ms),
                [summary = changed ? changed_summary : notify_summary,
                 body = notification_body(reported_lines(), where)] {
                  send_notification(summary, body);
                });
}

std::string notification_body(const std::vector<std::string>& reasons,
                              const std::string& folder) {
  const size_t n = reasons.size();
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (n > max_body_lines && i == max_body_lines - 2) {
      text += "(and " + std::to_string(n - (max_body_lines - 1)) + " more)\n";
      i = n - 1;
    }
    std::string line = reasons[i];
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] -= 'a' - 'A';
    text += line + "\n";
  }
  text += "Folder: " + printable(folder);
  return markup_escaped(text);
}
