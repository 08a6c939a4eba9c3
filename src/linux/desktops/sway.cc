#include <errno.h>
#include <json-glib/json-glib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "linux/desktop.h"
#include "linux/support/glib_ptr.h"

namespace {

// i3-ipc: this magic, then the payload's length and the message type, each a
// little-endian u32.
constexpr std::string_view ipc_magic = "i3-ipc";
constexpr size_t ipc_header_size = ipc_magic.size() + 8;
constexpr uint32_t ipc_run_command = 0;
// A reply to one command is a few dozen bytes; anything far larger is not sway.
constexpr uint32_t max_reply_size = 1 << 20;
// How long one send or receive may wait on a sway that has stopped answering.
constexpr int ipc_timeout_seconds = 5;

// sway parses the command, then runs wordexp(3) on the path. Single quotes
// keep it one argument for sway; a backslash before each of these reaches
// wordexp, which drops it, so nothing is expanded, split or executed.
constexpr std::string_view wordexp_specials = " \t\\'\"$`*?[]{}()|&;<>#~!=%^,";

using parser_ptr = gobject_ptr<JsonParser>;

std::string errno_text(const std::string& what, int error) {
  return what + ": " + strerror(error);
}

// The path as one argument that sway hands to wordexp byte for byte.
std::string quoted_for_sway(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) {
    if (wordexp_specials.find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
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
  const timeval timeout{ipc_timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) != 0) {
    why = errno_text(std::string("cannot connect to ") + path, errno);
    close(fd);
    return -1;
  }
  return fd;
}

std::string timeout_or_errno(const char* what, int error) {
  if (error == EAGAIN || error == EWOULDBLOCK) {
    return std::string("sway did not ") + what + " within " +
           std::to_string(ipc_timeout_seconds) + " s";
  }
  return errno_text(std::string("cannot ") + what, error);
}

// Sends all of bytes; a sway gone away is a refusal, not a SIGPIPE.
bool send_all(int fd, const std::string& bytes, std::string& why) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = timeout_or_errno("take the command", errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly size bytes: a reply may arrive in pieces.
bool receive_all(int fd, char* out, size_t size, std::string& why) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = recv(fd, out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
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

// Sends one RUN_COMMAND on fd and reads sway's reply payload into reply.
bool exchange(int fd, const std::string& command, std::string& reply,
              std::string& why) {
  std::string message(ipc_magic);
  put_u32(message, static_cast<uint32_t>(command.size()));
  put_u32(message, ipc_run_command);
  message += command;
  if (!send_all(fd, message, why)) return false;
  char header[ipc_header_size];
  if (!receive_all(fd, header, sizeof header, why)) return false;
  if (std::string_view(header, ipc_magic.size()) != ipc_magic) {
    why = "the socket in SWAYSOCK does not speak sway's protocol";
    return false;
  }
  const uint32_t size = get_u32(header + ipc_magic.size());
  const uint32_t type = get_u32(header + ipc_magic.size() + 4);
  if (type != ipc_run_command || size > max_reply_size) {
    why = "sway sent a reply of another kind (type " + std::to_string(type) +
          ", " + std::to_string(size) + " bytes)";
    return false;
  }
  reply.assign(size, '\0');
  return receive_all(fd, reply.data(), size, why);
}

// sway's answer to one command: [{"success":true}], or success false with
// its reason in "error".
bool command_succeeded(const std::string& reply, std::string& why) {
  parser_ptr parser(json_parser_new());
  GError* error = nullptr;
  if (!json_parser_load_from_data(parser.get(), reply.data(),
                                  static_cast<gssize>(reply.size()), &error)) {
    why = std::string("sway's reply is not JSON: ") + error->message;
    g_error_free(error);
    return false;
  }
  JsonNode* root = json_parser_get_root(parser.get());
  JsonArray* results =
      root && JSON_NODE_HOLDS_ARRAY(root) ? json_node_get_array(root) : nullptr;
  if (results == nullptr || json_array_get_length(results) != 1) {
    why = "sway's reply is not one command result: " + reply.substr(0, 200);
    return false;
  }
  JsonNode* result = json_array_get_element(results, 0);
  JsonObject* fields =
      JSON_NODE_HOLDS_OBJECT(result) ? json_node_get_object(result) : nullptr;
  JsonNode* success =
      fields ? json_object_get_member(fields, "success") : nullptr;
  if (success == nullptr ||
      json_node_get_value_type(success) != G_TYPE_BOOLEAN) {
    why = "sway's reply has no success field: " + reply.substr(0, 200);
    return false;
  }
  if (json_node_get_boolean(success)) return true;
  JsonNode* reason = json_object_get_member(fields, "error");
  why = reason && json_node_get_value_type(reason) == G_TYPE_STRING
            ? json_node_get_string(reason)
            : "sway gave no reason";
  return false;
}

bool set_sway_wallpaper(const std::string& image_path, std::string& why) {
  const char* socket_path = getenv("SWAYSOCK");
  if (socket_path == nullptr || *socket_path == '\0') {
    why = "SWAYSOCK is not set, so sway cannot be reached";
    return false;
  }
  const int fd = connect_to(socket_path, why);
  if (fd < 0) return false;
  std::string reply;
  const bool answered = exchange(
      fd, "output * bg " + quoted_for_sway(image_path) + " fill", reply, why);
  close(fd);
  return answered && command_succeeded(reply, why);
}

// sway reads a newline as the end of a command, and wordexp drops a
// backslash-newline: no quoting gets one through. Every other byte of a
// UTF-8 path does (control characters, U+2028, 4 kB paths included).
bool sway_cannot_take(const std::string& image_path, std::string& why) {
  if (image_path.find('\n') != std::string::npos) {
    why = "sway cannot be given a path with a newline in it";
    return true;
  }
  return false;
}

}  // namespace

constexpr const char* sway_names[] = {"sway", nullptr};

const desktop_backend sway_desktop{
    "sway", sway_names, sets_or_refuses<set_sway_wallpaper>, sway_cannot_take};
