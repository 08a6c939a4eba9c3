/*
 * Checks that text bound for stderr comes out printable: the line end_run_unchanged writes, caught
 * from a forked child through a pipe, and the warnings a live held_warnings collects.
 */
#include "linux/report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/exit_status.h"
#include "linux/notify.h"
#include "linux/run_end.h"

namespace {

// What end_run_unchanged writes and its exit status, from a child process.
std::pair<std::string, int> end_of_run(const char* why) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {"pipe failed", -1};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], 2);
    end_run_unchanged(why);
  }
  // While the parent held a write end, read would never return 0 and the loop would hang.
  close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // -1 stands for a child ended by a signal, since no exit status is negative.
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Report, TheLineThatEndsARunFromAHandlerIsPrintable) {
  const auto [text, status] =
      end_of_run("lost \u202e\x1b[2J\\ \xff connection");
  EXPECT_EQ(status, status_all_refused);
  // U+202E is escaped as its three UTF-8 bytes, and the backslash is doubled to stay distinct from
  // an escape.
  EXPECT_EQ(text,
            "folderwall: lost \\xE2\\x80\\xAE\\x1B[2J\\\\ \\xFF connection; "
            "the wallpaper was not changed\n");
}

TEST(Report, HeldWarningsAreKeptForTheRefusalAndNotPrinted) {
  testing::internal::CaptureStderr();
  std::string kept;
  {
    const held_warnings held;
    log_warning("dconf", "failed to commit changes to dconf: gone");
    // dconf warns from its own worker thread.
    std::thread([] { log_warning(nullptr, "second \x1b[2J"); }).join();
    kept = held.text();
  }
  // held ended with its scope, so this warning is printed.
  log_warning("GLib", "after");
  // A null domain adds no prefix.
  EXPECT_EQ(kept,
            "dconf: failed to commit changes to dconf: gone; second \\x1B[2J");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "folderwall: GLib: after\n");
}

}  // namespace
