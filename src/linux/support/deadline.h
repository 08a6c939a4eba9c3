#ifndef FOLDERWALL_LINUX_SUPPORT_DEADLINE_H_
#define FOLDERWALL_LINUX_SUPPORT_DEADLINE_H_

#include <chrono>
#include <functional>
#include <string>

// How long a run waits for the desktop in all, from its first contact:
// connecting, authenticating and every call, on the session bus and on X;
// the time between waits (checking the next picture) is not counted.
constexpr int desktop_deadline_seconds = 5;

// The reason a run that waited that long on desktop ends with ("GNOME did
// not answer within 5 s"): no answer is no refusal.
std::string desktop_timeout_reason(const char* desktop);

// A D-Bus call given desktop_ms_left ran out of it; the apply pass then
// ends the run with desktop_timeout_reason, whatever the back end made of it.
void note_desktop_timeout();
bool desktop_timed_out();

// Makes desktop_wait keep the deadline. Only the program does this: a test
// that calls the apply pass many times in one process has no run to bound.
// A run that notifies is ended by a thread, since the notification goes over
// D-Bus; any other by a timer's signal, which costs the run no thread.
// end_run ends the run for a reason (from the watchdog's thread, never
// returning); end_line is the whole line it writes, which the timer's signal
// handler writes instead, made before each wait.
void enable_desktop_deadline(
    bool notifying, void (*end_run)(const std::string& reason),
    std::string (*end_line)(const std::string& reason));

// While one lives, the run waits on desktop (its name in the reason). The
// first one starts the deadline. Past it, and a moment more for a call's own
// timeout to come back, a watchdog ends the run with status 2: Xlib, GIO's
// connecting and dconf's sync take no timeout of their own.
struct desktop_wait {
  explicit desktop_wait(const char* desktop);
  ~desktop_wait();
  desktop_wait(const desktop_wait&) = delete;
  desktop_wait& operator=(const desktop_wait&) = delete;
};

// Between these, inside a desktop_wait, the run does work of its own
// (decoding the picture) that the deadline does not bound: it stands still,
// and moves on by that time at the end. Elsewhere they do nothing.
void begin_own_work();
void end_own_work();

// What is left of the deadline in milliseconds (at least 1), as a D-Bus
// call's timeout; -1 (GIO's default) when no deadline runs.
int desktop_ms_left();

// Runs work on a thread of its own and waits for it at most timeout; false
// when it had not finished by then. It is left running: the caller is about
// to end the process, so work must own what it uses.
bool finish_within(std::chrono::milliseconds timeout,
                   std::function<void()> work);

#endif  // FOLDERWALL_LINUX_SUPPORT_DEADLINE_H_
