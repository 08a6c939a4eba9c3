#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/desktop.h"
#include "linux/report.h"
#include "linux/support/jpeg_orientation.h"
#include "linux/support/json.h"
#include "linux/support/socket.h"

namespace {

// i3-ipc: this magic, then the payload's length and the message type, each a
// little-endian u32.
constexpr std::string_view ipc_magic = "i3-ipc";
constexpr size_t ipc_header_size = ipc_magic.size() + 8;
constexpr uint32_t ipc_run_command = 0;
constexpr uint32_t ipc_get_outputs = 3;
constexpr uint32_t ipc_get_version = 7;
// A reply to one command is about 20 bytes, an error one sentence; anything
// larger is not sway, and is refused before it is read.
constexpr uint32_t max_reply_size = 4096;
// A version reply also names the config file, a path of up to 4 kB.
constexpr uint32_t max_version_reply_size = 16384;
// An output's description, its modes included, is a few kB.
constexpr uint32_t max_outputs_reply_size = 1 << 20;
// Output names sway gives back unquoted in a command: connector names
// (DP-1, HDMI-A-1, HEADLESS-1, WL-1). Others are not risked.
constexpr std::string_view output_name_bytes =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.:+@";
// A command's result is nested two deep; the parser recurses once per level,
// so deeper replies are refused before they reach it.
constexpr int max_reply_depth = 16;
// How long the whole exchange (connect, send, reply) may take on a sway that
// has stopped answering or answers a byte at a time.
constexpr int ipc_timeout_seconds = 5;

// sway parses the command, then runs wordexp(3) on the path. Single quotes
// keep it one argument for sway; a backslash before each of these reaches
// wordexp, which drops it, so nothing is expanded, split or executed.
constexpr std::string_view wordexp_specials = " \t\\'\"$`*?[]{}()|&;<>#~!=%^,";

using deadline_clock = std::chrono::steady_clock;

// Whether the exchange ran out of its time: a sway that did not answer said
// no to nothing.
bool exchange_timed_out = false;

std::string errno_text(const std::string& what, int error) {
  return what + ": " + strerror(error);
}

// The path as one argument that sway hands to wordexp byte for byte. Before
// wordexp, sway replaces its config variables ($mod) at every '$' that has
// not exactly one backslash before it: after an escaped backslash, an empty
// "" (nothing to wordexp) keeps the next escaped '$' from having two.
std::string quoted_for_sway(const std::string& path) {
  std::string quoted = "'";
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (wordexp_specials.find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
    if (c == '\\' && i + 1 < path.size() && path[i + 1] == '$')
      quoted += "\"\"";
  }
  quoted += '\'';
  return quoted;
}

// i3-ipc's integers are little-endian whatever the machine.
void put_u32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out += static_cast<char>(value >> shift & 0xff);
  }
}

uint32_t get_u32(const char* in) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(in[i]);
  }
  return value;
}

// A socket connected to path, or -1 with the reason in why.
int connect_to(const char* path, std::string& why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof address.sun_path) {
    why = std::string("the socket path in SWAYSOCK is too long: ") + path;
    return -1;
  }
  strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = errno_text("cannot open a socket", errno);
    return -1;
  }
  // Bounds connect alone; the exchange after it keeps to the deadline.
  const timeval timeout{ipc_timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) != 0) {
    why = errno_text(std::string("cannot reach sway at ") + path, errno);
    close(fd);
    return -1;
  }
  return fd;
}

std::string timeout_or_errno(const char* what, int error) {
  if (error == EAGAIN || error == EWOULDBLOCK) {
    exchange_timed_out = true;
    return std::string("sway did not ") + what + " within " +
           std::to_string(ipc_timeout_seconds) + " s";
  }
  return errno_text(std::string("cannot ") + what, error);
}

// Waits until fd is ready for events, at most until deadline; false with the
// reason in why ("sway did not WHAT within 5 s").
bool wait_until_ready(int fd, short events, deadline_clock::time_point deadline,
                      const char* what, std::string& why) {
  switch (wait_for_socket(fd, events, deadline)) {
    case socket_wait::ready:
      return true;
    case socket_wait::timed_out:
      why = timeout_or_errno(what, EAGAIN);
      return false;
    case socket_wait::failed:
      break;
  }
  why = errno_text("cannot wait for sway", errno);
  return false;
}

// Sends all of bytes by the deadline; a sway gone away is a refusal, not a
// SIGPIPE.
bool send_all(int fd, const std::string& bytes,
              deadline_clock::time_point deadline, std::string& why) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (!wait_until_ready(fd, POLLOUT, deadline, "take the command", why)) {
      return false;
    }
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    if (n < 0) {
      why = timeout_or_errno("take the command", errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly size bytes by the deadline: a reply may arrive in pieces,
// and one trickled a byte at a time must not stretch the wait.
bool receive_all(int fd, char* out, size_t size,
                 deadline_clock::time_point deadline, std::string& why) {
  size_t done = 0;
  while (done < size) {
    if (!wait_until_ready(fd, POLLIN, deadline, "answer", why)) return false;
    const ssize_t n = recv(fd, out + done, size - done, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    if (n < 0) {
      why = timeout_or_errno("answer", errno);
      return false;
    }
    if (n == 0) {
      why = "sway closed the connection before it answered";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// How deep arrays and objects nest in JSON text, strings skipped.
int json_depth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Sends one message of type (RUN_COMMAND unless told) on fd and reads
// sway's reply payload into reply.
bool exchange(int fd, const std::string& command,
              deadline_clock::time_point deadline, std::string& reply,
              std::string& why, uint32_t message_type = ipc_run_command) {
  std::string message(ipc_magic);
  put_u32(message, static_cast<uint32_t>(command.size()));
  put_u32(message, message_type);
  message += command;
  if (!send_all(fd, message, deadline, why)) return false;
  char header[ipc_header_size];
  if (!receive_all(fd, header, sizeof header, deadline, why)) return false;
  if (std::string_view(header, ipc_magic.size()) != ipc_magic) {
    why = "the socket in SWAYSOCK does not speak sway's protocol";
    return false;
  }
  const uint32_t size = get_u32(header + ipc_magic.size());
  const uint32_t type = get_u32(header + ipc_magic.size() + 4);
  if (type != message_type) {
    why = "sway sent a reply of another kind (type " + std::to_string(type) +
          ", " + std::to_string(size) + " bytes)";
    return false;
  }
  const uint32_t max_size =
      message_type == ipc_get_version   ? max_version_reply_size
      : message_type == ipc_get_outputs ? max_outputs_reply_size
                                        : max_reply_size;
  if (size > max_size) {
    why = "sway's reply would be " + std::to_string(size) +
          " bytes, more than one command's result can be";
    return false;
  }
  reply.assign(size, '\0');
  if (!receive_all(fd, reply.data(), size, deadline, why)) return false;
  if (json_depth(reply) > max_reply_depth) {
    why = "sway's reply is nested more than " +
          std::to_string(max_reply_depth) +
          " deep, which no command's result is";
    return false;
  }
  return true;
}

// sway's answer to one command: [{"success":true}], or success false with
// its reason in "error".
bool command_succeeded(const std::string& reply, std::string& why) {
  json_value root;
  std::string parse_error;
  if (!parse_json(reply, max_reply_depth, root, parse_error)) {
    why = "sway's reply is not JSON: " + parse_error;
    return false;
  }
  if (root.type != json_value::kind::array || root.elements.size() != 1) {
    why = "sway's reply is not one command result: " + reply.substr(0, 200);
    return false;
  }
  const json_value* success = root.elements[0].member("success");
  if (success == nullptr || success->type != json_value::kind::boolean) {
    why = "sway's reply has no success field: " + reply.substr(0, 200);
    return false;
  }
  if (success->boolean) return true;
  const json_value* reason = root.elements[0].member("error");
  why = reason != nullptr && reason->type == json_value::kind::string
            ? reason->text
            : "sway gave no reason";
  return false;
}

// Whether the sway on fd is older than 1.10, from its GET_VERSION reply's
// "human_readable" ("1.7", "1.10.1"): its swaybg draws a photo as stored.
// False when it does not say.
bool draws_photos_as_stored(int fd, deadline_clock::time_point deadline) {
  std::string reply;
  std::string why;
  json_value root;
  if (!exchange(fd, "", deadline, reply, why, ipc_get_version) ||
      !parse_json(reply, max_reply_depth, root, why)) {
    return false;
  }
  const json_value* version = root.member("human_readable");
  if (version == nullptr || version->type != json_value::kind::string) {
    return false;
  }
  const char* text = version->text.c_str();
  char* end = nullptr;
  const long major = strtol(text, &end, 10);
  if (end == text || *end != '.') return false;
  const char* minor_text = end + 1;
  const long minor = strtol(minor_text, &end, 10);
  if (end == minor_text) return false;
  return major < 1 || (major == 1 && minor < 10);
}

// The socket SWAYSOCK names, connected; -1 with why when sway cannot be
// reached that way.
int connect_to_sway(std::string& why) {
  const char* socket_path = getenv("SWAYSOCK");
  if (socket_path == nullptr || *socket_path == '\0') {
    why = "SWAYSOCK is not set, so sway cannot be reached";
    return -1;
  }
  return connect_to(socket_path, why);
}

// One command: set once sway says it succeeded; unreached when sway does
// not answer in time, refused when it answers no or what sway would not.
set_result run_command(int fd, const std::string& command,
                       deadline_clock::time_point deadline, std::string& why) {
  std::string reply;
  if (!exchange(fd, command, deadline, reply, why)) {
    return exchange_timed_out ? set_result::unreached : set_result::refused;
  }
  return command_succeeded(reply, why) ? set_result::set : set_result::refused;
}

// The line for each photo set that sway before 1.10 shows on its side;
// sway's version is asked once, and only for such a photo.
void report_photos_on_their_side(int fd, deadline_clock::time_point deadline,
                                 const std::vector<std::string>& paths) {
  bool asked_version = false;
  bool as_stored = false;
  for (const std::string& path : paths) {
    const std::string side = shown_on_its_side(path, "sway before 1.10");
    if (side.empty()) continue;
    if (!asked_version) as_stored = draws_photos_as_stored(fd, deadline);
    asked_version = true;
    if (as_stored) report(side);
  }
}

// Unreached when sway cannot be asked (no socket to connect to) or does not
// answer in time; refused when it answers no, or answers what sway would not.
set_result set_sway_wallpaper(const std::string& image_path, std::string& why) {
  const auto deadline =
      deadline_clock::now() + std::chrono::seconds(ipc_timeout_seconds);
  const int fd = connect_to_sway(why);
  if (fd < 0) return set_result::unreached;
  const set_result result =
      run_command(fd, "output * bg " + quoted_for_sway(image_path) + " fill",
                  deadline, why);
  if (result == set_result::set) {
    report_photos_on_their_side(fd, deadline, {image_path});
  }
  close(fd);
  return result;
}

// Every active output GET_OUTPUTS listed last, mirrors included: each
// gets the picture of the monitor with its rectangle.
std::vector<desktop_monitor> listed_outputs;

// An integer member of an object, as JSON writes it; false if it is none.
bool int_member(const json_value& object, const char* name, int& value) {
  const json_value* member = object.member(name);
  if (member == nullptr || member->type != json_value::kind::number)
    return false;
  char* end = nullptr;
  errno = 0;
  const long parsed = strtol(member->text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < -(1L << 30) ||
      parsed > (1L << 30)) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// The outputs sway shows on: active ones, by name and their rectangle in
// its layout. Refused for a reply sway would not give.
set_result list_sway_outputs(std::vector<desktop_monitor>& monitors,
                             std::string& why) {
  const auto deadline =
      deadline_clock::now() + std::chrono::seconds(ipc_timeout_seconds);
  const int fd = connect_to_sway(why);
  if (fd < 0) return set_result::unreached;
  std::string reply;
  const bool answered = exchange(fd, "", deadline, reply, why, ipc_get_outputs);
  close(fd);
  if (!answered) {
    return exchange_timed_out ? set_result::unreached : set_result::refused;
  }
  json_value root;
  std::string parse_error;
  if (!parse_json(reply, max_reply_depth, root, parse_error)) {
    why = "sway's list of outputs is not JSON: " + parse_error;
    return set_result::refused;
  }
  if (root.type != json_value::kind::array) {
    why = "sway's list of outputs is not a list";
    return set_result::refused;
  }
  listed_outputs.clear();
  for (const json_value& output : root.elements) {
    const json_value* active = output.member("active");
    if (active == nullptr || active->type != json_value::kind::boolean ||
        !active->boolean) {
      continue;
    }
    const json_value* name = output.member("name");
    const json_value* rect = output.member("rect");
    desktop_monitor monitor;
    if (name == nullptr || name->type != json_value::kind::string ||
        rect == nullptr || !int_member(*rect, "x", monitor.x) ||
        !int_member(*rect, "y", monitor.y) ||
        !int_member(*rect, "width", monitor.width) ||
        !int_member(*rect, "height", monitor.height)) {
      why = "sway listed an output without its name or place";
      return set_result::refused;
    }
    monitor.name = name->text;
    if (monitor.name.empty() || monitor.name.find_first_not_of(
                                    output_name_bytes) != std::string::npos) {
      why = "sway names an output " + printable(monitor.name) +
            ", which folderwall does not hand back to it";
      return set_result::refused;
    }
    listed_outputs.push_back(monitor);
  }
  monitors = listed_outputs;
  return set_result::set;
}

// Every listed output its monitor's picture: "output NAME bg PATH fill",
// one message each on one connection. sway 1.7 splits a list of commands
// inside a quoted path holding both \' and \; (a name can make it run half
// a path as a command), so each path goes in a command of its own, as the
// one-picture run sends it.
set_result set_sway_per_monitor(const std::vector<desktop_monitor>& monitors,
                                const std::vector<std::string>& paths,
                                size_t& failed, std::string& why) {
  failed = paths.size();
  std::vector<std::string> commands;
  for (const desktop_monitor& output : listed_outputs) {
    for (size_t m = 0; m < monitors.size() && m < paths.size(); ++m) {
      const desktop_monitor& monitor = monitors[m];
      if (monitor.x == output.x && monitor.y == output.y &&
          monitor.width == output.width && monitor.height == output.height) {
        commands.push_back("output " + output.name + " bg " +
                           quoted_for_sway(paths[m]) + " fill");
        break;
      }
    }
  }
  const auto deadline =
      deadline_clock::now() + std::chrono::seconds(ipc_timeout_seconds);
  const int fd = connect_to_sway(why);
  if (fd < 0) return set_result::unreached;
  set_result result = set_result::set;
  for (size_t i = 0; i < commands.size() && result == set_result::set; ++i) {
    result = run_command(fd, commands[i], deadline, why);
  }
  if (result == set_result::set)
    report_photos_on_their_side(fd, deadline, paths);
  close(fd);
  return result;
}

// sway reads a newline as the end of a command, and wordexp drops a
// backslash-newline: no quoting gets one through. Every other byte of a
// UTF-8 path does (control characters, U+2028, 4 kB paths included).
bool sway_skips(const std::string& image_path, std::string& why) {
  if (image_path.find('\n') != std::string::npos) {
    why = "sway cannot be given a path with a newline in it";
    return true;
  }
  return false;
}

constexpr const char* sway_names[] = {"sway", nullptr};

}  // namespace

const desktop_backend sway_desktop{
    "sway", sway_names, set_sway_wallpaper, sway_skips,          false,
    true,   false,      list_sway_outputs,  set_sway_per_monitor};
