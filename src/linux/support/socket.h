#ifndef FOLDERWALL_LINUX_SUPPORT_SOCKET_H_
#define FOLDERWALL_LINUX_SUPPORT_SOCKET_H_

#include <chrono>

// What waiting for a socket came to.
enum class socket_wait { ready, timed_out, failed };

// Waits until fd is ready for events (POLLIN, POLLOUT), at most until
// deadline, so that one deadline bounds a whole exchange however its bytes
// trickle in; failed leaves poll's errno.
socket_wait wait_for_socket(int fd, short events,
                            std::chrono::steady_clock::time_point deadline);

#endif  // FOLDERWALL_LINUX_SUPPORT_SOCKET_H_
