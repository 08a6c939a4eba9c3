/*
 * Relays X connections between a program and a real display on a background thread, ending a
 * connection once a chosen number of server bytes has passed. The x_cut_proxy constructor claims a
 * display number and starts run_forwarder, which accepts programs, pairs each with its own server
 * connection and passes ready data to forward. The counts go back through the proxy's atomics, so
 * a test can read them while the thread runs. expect_every_cut_ends_the_run measures an uncut run
 * first, then starts a new proxy for each cut derived from those counts.
 */
#include "x_cut_proxy.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Display numbers tried for the proxy: far above what -displayfd hands out
// (it counts up from 0), and a bind that fails moves on to the next.
constexpr int first_display = 1000;
constexpr int last_display = 1999;

// One program connection and its own connection to the real server.
struct x_link {
  int client;
  int server;
  // Never goes above cut_after, so the subtraction in forward cannot wrap.
  size_t from_server;
};

// The address of display number's socket: abstract (a leading NUL, as Xlib
// tries first on Linux) or the file under /tmp/.X11-unix.
socklen_t display_address(int number, bool abstract, sockaddr_un& address) {
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  const size_t start = abstract ? 1 : 0;
  memcpy(address.sun_path + start, path.data(), path.size());
  // An abstract name is as long as the length says, so padding counted here would make a different
  // name. For display 1000 the path has 20 characters: 2 + 1 + 20 = 23 with the leading NUL, and 2
  // + 20 + 1 = 23 for the file with its closing NUL.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start +
                                path.size() + (abstract ? 0 : 1));
}

// The display number in ":N" or ":N.S"; -1 for anything else.
int display_number(const std::string& name) {
  if (name.size() < 2 || name[0] != ':') return -1;
  char* end = nullptr;
  const long number = strtol(name.c_str() + 1, &end, 10);
  // ":1.0" gives 1; ":x" gives -1 because strtol consumed nothing.
  return end != name.c_str() + 1 && (*end == '\0' || *end == '.')
             ? static_cast<int>(number)
             : -1;
}

int connect_to_display(const std::string& name) {
  const int number = display_number(name);
  if (number < 0) return -1;
  for (const bool abstract : {true, false}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t length = display_address(number, abstract, address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
      return fd;
    }
    close(fd);
  }
  return -1;
}

bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; SIGPIPE would end the whole test
    // process. A send may take only part of the data, hence the loop.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void close_link(x_link& link) {
  shutdown(link.client, SHUT_RDWR);
  shutdown(link.server, SHUT_RDWR);
  close(link.client);
  close(link.server);
  // The link keeps its place in the vector; -1 makes poll ignore its entries and run_forwarder
  // skip it.
  link.client = link.server = -1;
}

// Moves what is waiting on one side of link to the other; false when the
// link is done (either side closed, or the cut was reached). The setup
// reply's length is in its bytes 6-7, in 4-byte units after 8 bytes.
bool forward(x_link& link, bool from_server, x_cut_proxy& proxy,
             std::string& setup_head) {
  char buffer[65536];
  const ssize_t got =
      read(from_server ? link.server : link.client, buffer, sizeof buffer);
  if (got <= 0) return false;
  size_t size = static_cast<size_t>(got);
  if (!from_server) return send_all(link.server, buffer, size);
  // The header may arrive in pieces, so it is gathered over several reads, before the cut is
  // applied. With bytes 6 and 7 as 0x10 and 0x02 the length is 528 units, and setup_bytes becomes
  // 8 + 4 * 528 = 2120.
  if (setup_head.size() < 8) {
    setup_head.append(buffer, std::min(size, 8 - setup_head.size()));
    if (setup_head.size() == 8) {
      const unsigned char* head =
          reinterpret_cast<const unsigned char*>(setup_head.data());
      // The server answers in the byte order the client asked for: Xlib
      // asks for its own, little-endian here.
      proxy.setup_bytes = 8 + 4 * (head[6] | head[7] << 8);
    }
  }
  // With cut_after 4 and a first read of 2120 bytes, left is 4: four bytes are sent, then false
  // ends the link. With cut_after 0 the program's request still reaches the server, and the first
  // reply is dropped whole.
  const size_t left = proxy.cut_after - link.from_server;
  const bool cut = size >= left;
  if (cut) size = left;
  link.from_server += size;
  // Stored before sending, so a program that has received these bytes finds them already counted.
  proxy.server_bytes = link.from_server;
  return send_all(link.client, buffer, size) && !cut;
}

void run_forwarder(x_cut_proxy* proxy) {
  std::vector<x_link> links;
  std::vector<std::string> setup_heads;
  for (;;) {
    // Rebuilt on each turn: entry 0 is the stop pipe, 1 the listener, then link i has its client
    // at 2 + 2 * i and its server right after.
    std::vector<pollfd> fds{{proxy->stop_pipe[0], POLLIN, 0},
                            {proxy->listen_fd, POLLIN, 0}};
    for (const x_link& link : links) {
      fds.push_back({link.client, POLLIN, 0});
      fds.push_back({link.server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    for (size_t i = 0; i < links.size(); ++i) {
      for (const bool from_server : {false, true}) {
        const short events = fds[2 + 2 * i + (from_server ? 1 : 0)].revents;
        // The client check is repeated for the second side because the first may just have closed
        // the link. Any event counts, hang-ups included: the read in forward then finds the end.
        if (links[i].client < 0 || events == 0) continue;
        if (!forward(links[i], from_server, *proxy, setup_heads[i])) {
          close_link(links[i]);
        }
      }
    }
    // New links are added only after the loop above, since fds has no entries for them yet.
    if (fds[1].revents & POLLIN) {
      const int client =
          accept4(proxy->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int server = connect_to_display(proxy->real_display);
        if (server < 0) {
          close(client);
        } else {
          links.push_back({client, server, 0});
          setup_heads.emplace_back();
          // Counting starts again with each accepted connection, so the totals describe the latest
          // one.
          proxy->server_bytes = 0;
          proxy->setup_bytes = 0;
        }
      }
    }
  }
  for (x_link& link : links) {
    if (link.client >= 0) close_link(link);
  }
}

}  // namespace

x_cut_proxy::x_cut_proxy(const std::string& real, size_t cut)
    : real_display(real), cut_after(cut) {
  for (int number = first_display; number <= last_display; ++number) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t length = display_address(number, true, address);
    // A number whose abstract name is already bound fails here, and the next is tried.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        listen(fd, 8) == 0) {
      listen_fd = fd;
      display = ":" + std::to_string(number);
      break;
    }
    close(fd);
  }
  if (listen_fd < 0 || pipe(stop_pipe) != 0) {
    ADD_FAILURE() << "no free display number for the X proxy";
    display.clear();
    return;
  }
  // Started last, because the thread uses listen_fd and stop_pipe at once.
  forwarder = std::thread(run_forwarder, this);
}

x_cut_proxy::~x_cut_proxy() {
  if (forwarder.joinable()) {
    const char stop = 0;
    // Wakes the poll, which waits without a time limit. The join must come before the descriptors
    // are closed, as the thread still uses them.
    if (write(stop_pipe[1], &stop, 1) != 1) ADD_FAILURE() << "cannot stop";
    forwarder.join();
  }
  for (const int fd : {listen_fd, stop_pipe[0], stop_pipe[1]}) {
    if (fd >= 0) close(fd);
  }
}

// Needs total_bytes above 0, or the last point wraps around. For a setup of 2120 and a total of
// 5000 the cuts are 0, 4, 1060, 2120, 3560 and 4999.
std::vector<x_cut_point> x_cut_points(size_t setup_bytes, size_t total_bytes) {
  return {{"before any reply", 0},
          {"inside the setup's header", 4},
          {"halfway through the setup", setup_bytes / 2},
          {"right after the setup", setup_bytes},
          {"halfway through the replies", (setup_bytes + total_bytes) / 2},
          {"before the last byte", total_bytes - 1}};
}

void expect_every_cut_ends_the_run(
    const std::string& real_display, const std::string& opening,
    const std::function<program_result(const std::string& display)>& run,
    const std::function<void(bool cut)>& after_run) {
  size_t setup = 0, total = 0;
  {
    x_cut_proxy proxy(real_display);
    ASSERT_FALSE(proxy.display.empty());
    const program_result whole = run(proxy.display);
    ASSERT_EQ(whole.status, 0) << "uncut: " << whole.err;
    setup = proxy.setup_bytes;
    total = proxy.server_bytes;
  }
  if (after_run) after_run(false);
  // Zero would mean no complete header was seen, and 8 a reply with no body to cut in.
  ASSERT_GT(setup, 8u);
  ASSERT_GT(total, setup);
  for (const x_cut_point& cut : x_cut_points(setup, total)) {
    SCOPED_TRACE(cut.what + ", after " + std::to_string(cut.cut_after) +
                 " of " + std::to_string(total) + " bytes");
    x_cut_proxy proxy(real_display, cut.cut_after);
    const program_result result = run(proxy.display);
    const std::string unchanged = "; the wallpaper was not changed\n";
    const std::string not_opened = "folderwall: cannot open the X display " +
                                   proxy.display + opening + unchanged;
    const std::string lost =
        "folderwall: the connection to the X server was lost" + unchanged;
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err == not_opened || result.err == lost) << result.err;
    // A smaller count means the connection ended before the cut was reached.
    EXPECT_EQ(proxy.server_bytes, cut.cut_after) << "cut elsewhere";
    if (after_run) after_run(true);
  }
}
