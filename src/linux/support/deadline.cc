#include "linux/support/deadline.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "linux/notify.h"
#include "linux/report.h"

namespace {

using deadline_clock = std::chrono::steady_clock;

// How long past the deadline the watchdog waits, so that a D-Bus call given
// the time left comes back and ends the run the ordinary way first.
constexpr auto watchdog_grace = std::chrono::milliseconds(250);

// The run's deadline and what the main thread waits on. Made once and never
// freed: the watchdog may still wait on it while the process exits.
struct deadline_state {
  std::mutex mutex;
  std::condition_variable changed;
  bool enabled = false;
  bool started = false;
  deadline_clock::time_point deadline;
  // The desktop waited on now, or nullptr between waits.
  const char* waiting_on = nullptr;
  // A call ran out of the deadline (note_desktop_timeout).
  bool timed_out = false;
  // Standard error as it was when the deadline started: open_display points
  // fd 2 elsewhere while Xlib connects, which is where a hang would be.
  int saved_stderr = -1;
};

deadline_state& state() {
  static deadline_state* const made = new deadline_state;
  return *made;
}

// Ends the run once the deadline has passed during a wait. Keeps the mutex
// while it ends it, so that the main thread cannot go on meanwhile.
void watch_deadline() {
  deadline_state& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  const deadline_clock::time_point end = s.deadline + watchdog_grace;
  while (s.waiting_on == nullptr || deadline_clock::now() < end) {
    if (s.waiting_on == nullptr) {
      s.changed.wait(lock);
    } else {
      s.changed.wait_until(lock, end);
    }
  }
  if (s.saved_stderr >= 0) dup2(s.saved_stderr, 2);
  end_run_unchanged(desktop_timeout_reason(s.waiting_on));
}

}  // namespace

std::string desktop_timeout_reason(const char* desktop) {
  return std::string(desktop) + " did not answer within " +
         std::to_string(desktop_deadline_seconds) + " s";
}

void note_desktop_timeout() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.timed_out = true;
}

bool desktop_timed_out() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  return s.timed_out;
}

void enable_desktop_deadline() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.enabled = true;
}

desktop_wait::desktop_wait(const char* desktop) {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.enabled) return;
  if (!s.started) {
    s.started = true;
    s.deadline =
        deadline_clock::now() + std::chrono::seconds(desktop_deadline_seconds);
    s.saved_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::thread(watch_deadline).detach();
  }
  s.waiting_on = desktop;
  s.changed.notify_one();
}

desktop_wait::~desktop_wait() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.waiting_on = nullptr;
}

int desktop_ms_left() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.started) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                        s.deadline - deadline_clock::now())
                        .count();
  return left < 1 ? 1 : static_cast<int>(left);
}

bool finish_within(std::chrono::milliseconds timeout,
                   std::function<void()> work) {
  // Shared with the thread, which may outlive this call.
  struct progress {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  const auto shared = std::make_shared<progress>();
  std::thread([shared, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      // Nothing to add: the run's lines are on standard error already.
    }
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done = true;
    shared->finished.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mutex);
  return shared->finished.wait_for(lock, timeout,
                                   [&shared] { return shared->done; });
}
