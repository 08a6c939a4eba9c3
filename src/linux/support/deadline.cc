#include "linux/support/deadline.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/exit_status.h"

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
  // Whether the watchdog is a thread (a run that notifies: the notification
  // goes over D-Bus) or a timer whose signal ends the run by itself.
  bool on_thread = false;
  bool started = false;
  deadline_clock::time_point deadline;
  // The desktop waited on now, or nullptr between waits; the timer's signal
  // handler reads it.
  std::atomic<const char*> waiting_on{nullptr};
  // The desktop waited on when the run's own work began (begin_own_work),
  // nullptr outside it, and since when.
  const char* own_work_of = nullptr;
  deadline_clock::time_point own_work_since;
  // When the last wait ended: the deadline stands still between waits,
  // while the run checks its next picture.
  deadline_clock::time_point last_wait_end;
  // A call ran out of the deadline (note_desktop_timeout).
  bool timed_out = false;
  // Standard error as it was when the deadline started: open_display points
  // fd 2 elsewhere while Xlib connects, which is where a hang would be.
  int saved_stderr = -1;
  timer_t timer{};
  // How the run ends past the deadline, and the whole line that says so,
  // given by the program (enable_desktop_deadline).
  void (*end_run)(const std::string& reason) = nullptr;
  std::string (*end_line)(const std::string& reason) = nullptr;
  // The line the timer's handler writes for the desktop waited on, made
  // before the wait, since the handler may not allocate.
  std::string timeout_line;
};

static_assert(std::atomic<const char*>::is_always_lock_free,
              "the signal handler reads waiting_on");

deadline_state& state() {
  static deadline_state* const made = new deadline_state;
  return *made;
}

// The timer's signal handler: past the deadline during a wait, writes the
// line the program's end of the run would and ends the run as it does, doing
// only what a signal handler may.
void on_deadline_signal(int) {
  deadline_state& s = state();
  if (s.waiting_on.load() == nullptr) return;
  const char* line = s.timeout_line.data();
  size_t left = s.timeout_line.size();
  while (left > 0) {
    const ssize_t written =
        write(s.saved_stderr >= 0 ? s.saved_stderr : 2, line, left);
    if (written <= 0) break;
    line += written;
    left -= static_cast<size_t>(written);
  }
  _exit(status_all_refused);
}

// The timer that raises SIGALRM once the deadline and its grace have passed;
// false when it cannot be made.
bool make_deadline_timer(deadline_state& s) {
  struct sigaction action {};
  action.sa_handler = on_deadline_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  return sigaction(SIGALRM, &action, nullptr) == 0 &&
         timer_create(CLOCK_MONOTONIC, &event, &s.timer) == 0;
}

// Arms the timer for what is left until the deadline and its grace (at
// least a nanosecond: zero would disarm it), or disarms it.
void set_deadline_timer(deadline_state& s, bool armed) {
  itimerspec when{};
  if (armed) {
    const auto left = std::max<deadline_clock::duration::rep>(
        1, (s.deadline + watchdog_grace - deadline_clock::now()).count());
    static_assert(std::ratio_equal_v<deadline_clock::period, std::nano>);
    when.it_value.tv_sec = static_cast<time_t>(left / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(left % 1000000000);
  }
  timer_settime(s.timer, 0, &when, nullptr);
}

// Ends the run once the deadline has passed during a wait. Keeps the mutex
// while it ends it, so that the main thread cannot go on meanwhile.
void watch_deadline() {
  deadline_state& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  // The deadline moves on after the run's own work (end_own_work).
  for (;;) {
    if (s.waiting_on.load() == nullptr) {
      s.changed.wait(lock);
      continue;
    }
    const deadline_clock::time_point end = s.deadline + watchdog_grace;
    if (deadline_clock::now() >= end) break;
    s.changed.wait_until(lock, end);
  }
  if (s.saved_stderr >= 0) dup2(s.saved_stderr, 2);
  s.end_run(desktop_timeout_reason(s.waiting_on));
  _exit(status_all_refused);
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

void enable_desktop_deadline(
    bool notifying, void (*end_run)(const std::string& reason),
    std::string (*end_line)(const std::string& reason)) {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.enabled = true;
  s.on_thread = notifying;
  s.end_run = end_run;
  s.end_line = end_line;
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
    if (!s.on_thread && !make_deadline_timer(s)) s.on_thread = true;
    if (s.on_thread) std::thread(watch_deadline).detach();
  } else {
    s.deadline += deadline_clock::now() - s.last_wait_end;
  }
  if (s.on_thread) {
    s.waiting_on = desktop;
    s.changed.notify_one();
    return;
  }
  s.timeout_line = s.end_line(desktop_timeout_reason(desktop));
  s.waiting_on = desktop;
  set_deadline_timer(s, true);
}

desktop_wait::~desktop_wait() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.enabled) return;
  s.waiting_on = nullptr;
  s.own_work_of = nullptr;
  s.last_wait_end = deadline_clock::now();
  if (!s.on_thread) set_deadline_timer(s, false);
}

void begin_own_work() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.enabled || s.waiting_on.load() == nullptr) return;
  s.own_work_of = s.waiting_on.exchange(nullptr);
  s.own_work_since = deadline_clock::now();
  if (!s.on_thread) set_deadline_timer(s, false);
}

void end_own_work() {
  deadline_state& s = state();
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (s.own_work_of == nullptr) return;
  s.deadline += deadline_clock::now() - s.own_work_since;
  s.waiting_on = s.own_work_of;
  s.own_work_of = nullptr;
  if (s.on_thread) {
    s.changed.notify_one();
  } else {
    set_deadline_timer(s, true);
  }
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
