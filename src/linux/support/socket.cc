/*
 * Polls again after an interrupting signal, with the time left recomputed so that interruptions
 * cannot extend the deadline.
 */
#include "linux/support/socket.h"

#include <errno.h>
#include <poll.h>

socket_wait wait_for_socket(int fd, short events,
                            std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Rounded up, so a remaining 0.3 ms becomes a 1 ms poll, not an early timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return socket_wait::timed_out;
    pollfd waiting{fd, events, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left));
    if (ready > 0) return socket_wait::ready;
    if (ready < 0 && errno != EINTR) return socket_wait::failed;
  }
}
