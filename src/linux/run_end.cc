/*
 * Ends a run that cannot go on, and hands the deadline both that ending and the builder of its
 * line, so the two word a reason alike.
 */
#include "linux/run_end.h"

#include <unistd.h>

#include "common/exit_status.h"
#include "linux/notify.h"
#include "linux/report.h"
#include "linux/support/deadline.h"

namespace {

// The line end_run_unchanged writes for reason.
std::string unchanged_end_line(const std::string& reason) {
  return unchanged_line(printable(reason));
}

}  // namespace

void end_run_unchanged(const std::string& reason) {
  report_unchanged(printable(reason));
  notify_if_unchanged(status_all_refused);
  // Skips exit handlers and static destructors.
  _exit(status_all_refused);
}

void enable_run_deadline(bool notifying) {
  enable_desktop_deadline(notifying, end_run_unchanged, unchanged_end_line);
}
