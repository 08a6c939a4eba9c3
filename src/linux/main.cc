#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <new>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/arguments.h"
#include "linux/desktop.h"
#include "linux/notify.h"
#include "linux/report.h"
#include "linux/run_end.h"
#include "linux/session_bus.h"
#include "linux/state/rotation.h"
#include "linux/support/deadline.h"

int main(int argc, char** argv) {
  // Set-user-ID, set-group-ID or with file capabilities, the run would act
  // with rights its caller lacks, on the caller's environment: GdkPixbuf's,
  // GIO's and dconf's variables name code and files to load, and the state
  // folder one to write. No use of folderwall needs that: it stops first.
  if (getauxval(AT_SECURE) != 0) {
    fputs(
        "folderwall: refusing to run with rights that are not its "
        "caller's (set-user-ID, set-group-ID or file capabilities): run a "
        "copy without them (chmod u-s,g-s)\n",
        stderr);
    return status_internal_error;
  }
  settle_session_bus();
  const arguments args = parse_arguments(argc, argv, FOLDERWALL_VERSION);
  if (args.notify) notify_when_unchanged();
  if (args.status) {
    if (*args.status == status_usage) {
      report(args.error_line);
      fputs("Try 'folderwall --help'.\n", stderr);
      notify_if_unchanged(status_usage,
                          args.folder ? args.folder->c_str() : nullptr);
      return status_usage;
    }
    fputs(args.out.c_str(), stdout);
    return fflush(stdout) == 0 ? status_ok : status_internal_error;
  }
  // As "cd FOLDER && folderwall": the run never sees the path as given.
  if (args.folder && chdir(args.folder->c_str()) != 0) {
    report("cannot enter the folder " + printable(*args.folder) + ": " +
           strerror(errno));
    notify_if_unchanged(status_folder_unreadable, args.folder->c_str());
    return status_folder_unreadable;
  }
  enable_run_deadline(args.notify);
  start_connecting_session_bus(session_desktop());
  int status = status_internal_error;
  try {
    int folder_error = 0;
    status = args.choice == picture_choice::last && !args.per_monitor
                 ? run_folderwall(&folder_error)
                 : run_from_state(args.choice, args.per_monitor, &folder_error);
    if (status == status_folder_unreadable) {
      report(std::string("cannot read the current folder: ") +
             strerror(folder_error));
    }
  } catch (const std::bad_alloc&) {
    report("out of memory");
  } catch (...) {
    report("internal error");
  }
  try {
    notify_if_unchanged(status);
  } catch (...) {
    // The lines are on standard error already.
  }
  return status;
}
