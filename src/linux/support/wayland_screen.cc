/*
 * Samples a grid of pixels from every output through wlr-screencopy and tells where each output
 * lies. The library is opened at run time, so each Wayland call goes through the table wl, which
 * loaded() must fill first. Opening a screen binds the globals and gathers the outputs' properties
 * in two round trips; reading then requests frames, waits for the offers, has them copied into
 * shared memory and samples that. Events reach the handlers only while dispatch_until runs, and
 * they write through raw pointers into the screen's outputs, so that list must not grow or move
 * once its listeners are attached.
 */
#include "linux/support/wayland_screen.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <cstdint>

namespace {

using deadline_clock = std::chrono::steady_clock;

// The soname every distribution ships libwayland-client as.
constexpr char wayland_soname[] = "libwayland-client.so.0";
// Points read on each output: a grid of this many a side, away from the
// edges where panels sit.
constexpr int grid_side = 5;
// wlr-screencopy as labwc 0.8, sway and niri offer it; version 3 adds the
// buffer_done event that ends the buffer offers.
constexpr uint32_t screencopy_version = 3;
// wl_output 4 names the output (HEADLESS-1).
constexpr uint32_t output_version = 4;
// Opcodes of the requests made here.
constexpr uint32_t display_sync = 0;
constexpr uint32_t display_get_registry = 1;
constexpr uint32_t registry_bind = 0;
constexpr uint32_t shm_create_pool = 0;
constexpr uint32_t shm_pool_create_buffer = 0;
constexpr uint32_t shm_pool_destroy = 1;
constexpr uint32_t buffer_destroy = 0;
constexpr uint32_t output_release = 0;  // wl_output 3 and later
// An opcode is the request's position in its interface's request list, so these four must match
// manager_requests and frame_requests below: manager_destroy is 2 because "destroy" is the third
// entry there.
constexpr uint32_t manager_capture_output = 0;
constexpr uint32_t manager_destroy = 2;
constexpr uint32_t frame_copy = 0;
constexpr uint32_t frame_destroy = 1;

// The library's calls and the core interfaces it defines, found once.
struct wayland_calls {
  // decltype takes only the types from the header, so naming the functions here makes no link-time
  // reference to the library.
  decltype(&wl_display_connect) display_connect;
  decltype(&wl_display_disconnect) display_disconnect;
  decltype(&wl_display_get_fd) display_get_fd;
  decltype(&wl_display_flush) display_flush;
  decltype(&wl_display_prepare_read) display_prepare_read;
  decltype(&wl_display_cancel_read) display_cancel_read;
  decltype(&wl_display_read_events) display_read_events;
  decltype(&wl_display_dispatch_pending) display_dispatch_pending;
  decltype(&wl_proxy_marshal_flags) proxy_marshal_flags;
  decltype(&wl_proxy_add_listener) proxy_add_listener;
  decltype(&wl_proxy_destroy) proxy_destroy;
  decltype(&wl_proxy_get_version) proxy_get_version;
  const wl_interface* registry_interface;
  const wl_interface* callback_interface;
  const wl_interface* output_interface;
  const wl_interface* shm_interface;
  const wl_interface* shm_pool_interface;
  const wl_interface* buffer_interface;
};

wayland_calls wl;

// wlr-screencopy-unstable-v1, which no Debian package ships as XML: the
// manager's and the frame's messages, their argument types filled in once
// the core interfaces are loaded.
const wl_interface* screencopy_types[15] = {};
// In a signature n is a new object, o an object, i and u integers, and a leading digit the version
// that added the message. Each message points at one type entry per argument: "nio" at 4 uses
// entries 4 to 6, "nioiiii" at 7 uses 7 to 13. Entries 0 to 3 stay null and serve every message
// without objects, of which the longest has four arguments.
const wl_message manager_requests[] = {
    {"capture_output", "nio", screencopy_types + 4},
    {"capture_output_region", "nioiiii", screencopy_types + 7},
    {"destroy", "", screencopy_types},
};
const wl_message frame_requests[] = {
    {"copy", "o", screencopy_types + 14},
    {"destroy", "", screencopy_types},
    {"copy_with_damage", "2o", screencopy_types + 14},
};
// The order is the wire order of the events, and frame_listener's members must follow it.
const wl_message frame_events[] = {
    {"buffer", "uuuu", screencopy_types},
    {"flags", "u", screencopy_types},
    {"ready", "uuu", screencopy_types},
    {"failed", "", screencopy_types},
    {"damage", "2uuuu", screencopy_types},
    {"linux_dmabuf", "3uuu", screencopy_types},
    {"buffer_done", "3", screencopy_types},
};
// xdg-output-unstable-v1 the same way: where each output lies in the
// compositor's layout (wl_output's own position is 0,0 on wlroots).
const wl_interface* xdg_output_types[3] = {};
const wl_message xdg_manager_requests[] = {
    {"destroy", "", xdg_output_types},
    {"get_xdg_output", "no", xdg_output_types + 1},
};
const wl_message xdg_output_requests[] = {{"destroy", "", xdg_output_types}};
// The "ii" events run over entry 1, which is not null; that does no harm, since libwayland looks
// at a type entry only for object and new-object arguments.
const wl_message xdg_output_events[] = {
    {"logical_position", "ii", xdg_output_types},
    {"logical_size", "ii", xdg_output_types},
    {"done", "", xdg_output_types},
    {"name", "2s", xdg_output_types},
    {"description", "2s", xdg_output_types},
};
// The numbers are the version and the lengths of the request and event arrays; a length must
// change together with its array.
const wl_interface xdg_manager_interface = {
    "zxdg_output_manager_v1", 3, 2, xdg_manager_requests, 0, nullptr};
const wl_interface xdg_output_interface = {
    "zxdg_output_v1", 3, 1, xdg_output_requests, 5, xdg_output_events};
constexpr uint32_t xdg_manager_version = 3;
constexpr uint32_t xdg_manager_destroy = 0;
constexpr uint32_t xdg_manager_get_output = 1;
constexpr uint32_t xdg_output_destroy = 0;

const wl_interface manager_interface = {
    "zwlr_screencopy_manager_v1", 3, 3, manager_requests, 0, nullptr};
const wl_interface frame_interface = {
    "zwlr_screencopy_frame_v1", 3, 3, frame_requests, 7, frame_events};

// Stores the symbol's address in into, whose type chooses the cast; a null address counts as
// missing.
template <typename symbol>
bool find(void* library, const char* name, symbol* into) {
  *into = reinterpret_cast<symbol>(dlsym(library, name));
  return *into != nullptr;
}

// Fills wl and then the type tables that depend on it. The chain stops at the first missing
// symbol, so dlerror still describes that one. The library is not closed, because wl keeps
// pointers into it.
bool load(std::string& why) {
  void* library = dlopen(wayland_soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr ||
      !(find(library, "wl_display_connect", &wl.display_connect) &&
        find(library, "wl_display_disconnect", &wl.display_disconnect) &&
        find(library, "wl_display_get_fd", &wl.display_get_fd) &&
        find(library, "wl_display_flush", &wl.display_flush) &&
        find(library, "wl_display_prepare_read", &wl.display_prepare_read) &&
        find(library, "wl_display_cancel_read", &wl.display_cancel_read) &&
        find(library, "wl_display_read_events", &wl.display_read_events) &&
        find(library, "wl_display_dispatch_pending",
             &wl.display_dispatch_pending) &&
        find(library, "wl_proxy_marshal_flags", &wl.proxy_marshal_flags) &&
        find(library, "wl_proxy_add_listener", &wl.proxy_add_listener) &&
        find(library, "wl_proxy_destroy", &wl.proxy_destroy) &&
        find(library, "wl_proxy_get_version", &wl.proxy_get_version) &&
        find(library, "wl_registry_interface", &wl.registry_interface) &&
        find(library, "wl_callback_interface", &wl.callback_interface) &&
        find(library, "wl_output_interface", &wl.output_interface) &&
        find(library, "wl_shm_interface", &wl.shm_interface) &&
        find(library, "wl_shm_pool_interface", &wl.shm_pool_interface) &&
        find(library, "wl_buffer_interface", &wl.buffer_interface))) {
    const char* error = dlerror();
    why = std::string("libwayland-client cannot be loaded (") +
          (error != nullptr ? error : wayland_soname) +
          "): install the package libwayland-client0";
    return false;
  }
  // The interface addresses are known only at run time, so the entries for object arguments are
  // set here, before a request using these tables can be sent.
  screencopy_types[4] = &frame_interface;
  screencopy_types[6] = wl.output_interface;
  screencopy_types[7] = &frame_interface;
  screencopy_types[9] = wl.output_interface;
  screencopy_types[14] = wl.buffer_interface;
  xdg_output_types[1] = &xdg_output_interface;
  xdg_output_types[2] = wl.output_interface;
  return true;
}

// Loads on the first call only and remembers the outcome: after a failure, every later call
// returns the same reason without trying again. failure must stay declared before ok, whose
// initializer writes to it.
bool loaded(std::string& why) {
  static std::string failure;
  static const bool ok = load(failure);
  if (!ok) why = failure;
  return ok;
}

// A shared-memory buffer an output is copied into, kept between readings.
struct shm_buffer {
  wl_proxy* pool = nullptr;
  wl_proxy* buffer = nullptr;
  // MAP_FAILED, not null, marks that nothing is mapped; release_buffer tests for it.
  void* data = MAP_FAILED;
  size_t size = 0;
  uint32_t format = 0, width = 0, height = 0, stride = 0;
};

// One copy of an output in flight: what the compositor offered, and how it
// ended.
struct capture {
  wl_proxy* frame = nullptr;
  uint32_t format = 0, width = 0, height = 0, stride = 0;
  // Set by the frame's event handlers and cleared together by end_capture; the waits in
  // read_outputs test them.
  bool offered = false, offers_done = false, ready = false, failed = false;
};

struct output {
  wl_proxy* proxy = nullptr;
  uint32_t global = 0;
  std::string name;
  bool named = false;  // by the compositor (wl_output 4)
  // Its place: the layout position, the current mode, scale and transform;
  // xdg-output's logical rectangle where the compositor gives it.
  int x = 0, y = 0, mode_width = 0, mode_height = 0, scale = 1, transform = 0;
  wl_proxy* xdg = nullptr;
  bool logical = false;
  int logical_x = 0, logical_y = 0, logical_width = 0, logical_height = 0;
  shm_buffer shm;
  capture copy;
};

}  // namespace

// Owns the connection and all proxies made on it; close_wayland_screen gives them back.
struct wayland_screen {
  wl_display* display = nullptr;
  wl_proxy* registry = nullptr;
  wl_proxy* shm = nullptr;
  wl_proxy* manager = nullptr;
  wl_proxy* xdg_manager = nullptr;
  std::vector<output> outputs;
  // Set once the outputs are known: one plugged in later is not read, as
  // its place in the list is kept by its listeners.
  bool outputs_known = false;
  // Cleared by roundtrip before it asks and set by on_sync_done when the reply comes.
  bool synced = false;
};

namespace {

// Called for each global the compositor announces. It takes the first shm, screencopy manager and
// xdg-output manager it meets, and every output until the list is closed.
void on_global(void* data, wl_proxy* registry, uint32_t name,
               const char* interface, uint32_t version) {
  auto* screen = static_cast<wayland_screen*>(data);
  const auto bind = [&](const wl_interface* type, uint32_t wanted) {
    // Binding above the advertised version is a protocol error, and binding above the wanted one
    // could bring events the listeners have no slot for. An output offered at version 3 is bound
    // at 3, one at 5 is bound at 4.
    const uint32_t v = std::min(version, wanted);
    // A registry bind sends the interface name and version along with the new object, hence the
    // two extra arguments before the null placeholder for its id.
    return wl.proxy_marshal_flags(registry, registry_bind, type, v, 0, name,
                                  type->name, v, nullptr);
  };
  if (strcmp(interface, "wl_shm") == 0 && screen->shm == nullptr) {
    screen->shm = bind(wl.shm_interface, 1);
  } else if (strcmp(interface, manager_interface.name) == 0 &&
             screen->manager == nullptr) {
    screen->manager = bind(&manager_interface, screencopy_version);
  } else if (strcmp(interface, xdg_manager_interface.name) == 0 &&
             screen->xdg_manager == nullptr) {
    screen->xdg_manager = bind(&xdg_manager_interface, xdg_manager_version);
  } else if (strcmp(interface, "wl_output") == 0 && !screen->outputs_known) {
    output added;
    added.global = name;
    added.name = "output " + std::to_string(screen->outputs.size() + 1);
    added.proxy = bind(wl.output_interface, output_version);
    // Copying the entry and growing the list are harmless here, as no listener holds an entry's
    // address yet.
    screen->outputs.push_back(added);
  }
}

// An unplugged output keeps its entry and its last known place.
void on_global_remove(void*, wl_proxy*, uint32_t) {}

// libwayland reads a listener as a plain array of function pointers indexed by event opcode, so
// the members must keep the protocol's order and nothing else may be added to the struct. The same
// holds for the other listener structs.
struct registry_listener {
  void (*global)(void*, wl_proxy*, uint32_t, const char*, uint32_t);
  void (*global_remove)(void*, wl_proxy*, uint32_t);
} const registry_events = {on_global, on_global_remove};

void on_sync_done(void* data, wl_proxy*, uint32_t) {
  static_cast<wayland_screen*>(data)->synced = true;
}
struct callback_listener {
  void (*done)(void*, wl_proxy*, uint32_t);
} const callback_events = {on_sync_done};

void on_geometry(void* data, wl_proxy*, int32_t x, int32_t y, int32_t, int32_t,
                 int32_t, const char*, const char*, int32_t transform) {
  auto* out = static_cast<output*>(data);
  out->x = x;
  out->y = y;
  out->transform = transform;
}
// wl_output's mode flag for the mode in use.
constexpr uint32_t mode_current = 1;
void on_mode(void* data, wl_proxy*, uint32_t flags, int32_t width,
             int32_t height, int32_t) {
  auto* out = static_cast<output*>(data);
  // Other modes may be announced too; only the current one tells the output's size, still without
  // its transform.
  if (flags & mode_current) {
    out->mode_width = width;
    out->mode_height = height;
  }
}
// Nothing waits for this event, but the slot must be filled: libwayland aborts on an event whose
// handler is null.
void on_output_done(void*, wl_proxy*) {}
void on_scale(void* data, wl_proxy*, int32_t scale) {
  // output_places divides by the scale, so it must never become zero.
  if (scale > 0) static_cast<output*>(data)->scale = scale;
}
void on_name(void* data, wl_proxy*, const char* name) {
  // Copied into the string, because the event's text lasts only as long as this call.
  static_cast<output*>(data)->name = name;
  static_cast<output*>(data)->named = true;
}
void on_description(void*, wl_proxy*, const char*) {}
// Covers the events up to version 4; raising output_version needs slots for whatever a newer
// version adds.
struct output_listener {
  void (*geometry)(void*, wl_proxy*, int32_t, int32_t, int32_t, int32_t,
                   int32_t, const char*, const char*, int32_t);
  void (*mode)(void*, wl_proxy*, uint32_t, int32_t, int32_t, int32_t);
  void (*done)(void*, wl_proxy*);
  void (*scale)(void*, wl_proxy*, int32_t);
  void (*name)(void*, wl_proxy*, const char*);
  void (*description)(void*, wl_proxy*, const char*);
} const output_events = {on_geometry, on_mode, on_output_done,
                         on_scale,    on_name, on_description};

void on_logical_position(void* data, wl_proxy*, int32_t x, int32_t y) {
  auto* out = static_cast<output*>(data);
  out->logical_x = x;
  out->logical_y = y;
  // From here on output_places prefers the logical rectangle to the mode and scale.
  out->logical = true;
}
void on_logical_size(void* data, wl_proxy*, int32_t width, int32_t height) {
  auto* out = static_cast<output*>(data);
  out->logical_width = width;
  out->logical_height = height;
}
void on_xdg_done(void*, wl_proxy*) {}
void on_xdg_name(void*, wl_proxy*, const char*) {}
void on_xdg_description(void*, wl_proxy*, const char*) {}
struct xdg_output_listener {
  void (*logical_position)(void*, wl_proxy*, int32_t, int32_t);
  void (*logical_size)(void*, wl_proxy*, int32_t, int32_t);
  void (*done)(void*, wl_proxy*);
  void (*name)(void*, wl_proxy*, const char*);
  void (*description)(void*, wl_proxy*, const char*);
} const xdg_output_events_listener = {on_logical_position, on_logical_size,
                                      on_xdg_done, on_xdg_name,
                                      on_xdg_description};

// Only records the offer: the buffer is made later, in read_outputs, once the offers have ended. A
// further offer would replace this one.
void on_buffer(void* data, wl_proxy*, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
  auto* copy = static_cast<capture*>(data);
  copy->format = format;
  copy->width = width;
  copy->height = height;
  copy->stride = stride;
  copy->offered = true;
}
void on_flags(void*, wl_proxy*, uint32_t) {}
// The pixels are in the shared memory once this event has come; its time stamp is not needed.
void on_ready(void* data, wl_proxy*, uint32_t, uint32_t, uint32_t) {
  static_cast<capture*>(data)->ready = true;
}
void on_failed(void* data, wl_proxy*) {
  static_cast<capture*>(data)->failed = true;
}
void on_damage(void*, wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_linux_dmabuf(void*, wl_proxy*, uint32_t, uint32_t, uint32_t) {}
// Comes only from version 3 on; read_outputs falls back to the first offer below that.
void on_buffer_done(void* data, wl_proxy*) {
  static_cast<capture*>(data)->offers_done = true;
}
struct frame_listener {
  void (*buffer)(void*, wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*flags)(void*, wl_proxy*, uint32_t);
  void (*ready)(void*, wl_proxy*, uint32_t, uint32_t, uint32_t);
  void (*failed)(void*, wl_proxy*);
  void (*damage)(void*, wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*linux_dmabuf)(void*, wl_proxy*, uint32_t, uint32_t, uint32_t);
  void (*buffer_done)(void*, wl_proxy*);
} const frame_events_listener = {on_buffer,     on_flags,  on_ready,
                                 on_failed,     on_damage, on_linux_dmabuf,
                                 on_buffer_done};

template <typename listener>
void listen(wl_proxy* proxy, const listener& events, void* data) {
  // Both pointers are kept, not copied: events must outlive the proxy, which the constants above
  // do, and data must stay at its address while events can arrive.
  wl.proxy_add_listener(
      proxy, reinterpret_cast<void (**)(void)>(const_cast<listener*>(&events)),
      data);
}

// Dispatches the compositor's events until done() holds; false by the
// deadline, or when the connection fails, with the reason in why.
template <typename predicate>
bool dispatch_until(wayland_screen* screen, predicate done,
                    deadline_clock::time_point deadline, std::string& why) {
  wl_display* display = screen->display;
  while (!done()) {
    // Events already queued are handled first, since they may satisfy done() without touching the
    // socket.
    if (wl.display_dispatch_pending(display) < 0) break;
    if (done()) return true;
    // A nonzero result means that events are still queued, so they are dispatched first. After
    // success, each path must end in a read or a cancel, or other readers of this display would
    // wait forever.
    if (wl.display_prepare_read(display) != 0) continue;
    // EAGAIN only means that the socket is full; the wait for input goes on, and the rest is
    // flushed on a later pass.
    if (wl.display_flush(display) < 0 && errno != EAGAIN) {
      wl.display_cancel_read(display);
      break;
    }
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                          deadline - deadline_clock::now())
                          .count();
    pollfd ready{wl.display_get_fd(display), POLLIN, 0};
    // With no time left poll is skipped and the result reads as a timeout.
    const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
    if (polled <= 0) {
      wl.display_cancel_read(display);
      // A signal does not extend the wait, because the next pass computes the time left from the
      // same deadline.
      if (polled < 0 && errno == EINTR) continue;
      why = polled == 0 ? "the compositor did not answer in time"
                        : std::string("cannot wait for the compositor: ") +
                              strerror(errno);
      return false;
    }
    if (wl.display_read_events(display) < 0) break;
  }
  // The loop also ends by break on a connection error, which counts only if done() still does not
  // hold.
  if (done()) return true;
  why = std::string("the connection to the compositor failed: ") +
        strerror(errno);
  return false;
}

// Waits until the compositor has handled everything sent so far: it answers requests in order, so
// the events caused by earlier requests arrive before the sync reply.
bool roundtrip(wayland_screen* screen, deadline_clock::time_point deadline,
               std::string& why) {
  screen->synced = false;
  wl_proxy* callback = wl.proxy_marshal_flags(
      reinterpret_cast<wl_proxy*>(screen->display), display_sync,
      wl.callback_interface, 1, 0, nullptr);
  if (callback == nullptr) {
    why = "cannot ask the compositor for a reply";
    return false;
  }
  listen(callback, callback_events, screen);
  const bool ok = dispatch_until(
      screen, [&] { return screen->synced; }, deadline, why);
  // A callback has no destroy request, so only the local proxy goes. After a timeout this also
  // keeps a late reply from marking the next round trip as done.
  wl.proxy_destroy(callback);
  return ok;
}

// Each part is checked on its own, as make_buffer can stop halfway. The reset at the end makes a
// second call do nothing.
void release_buffer(shm_buffer& shm) {
  if (shm.buffer != nullptr) {
    wl.proxy_marshal_flags(shm.buffer, buffer_destroy, nullptr,
                           wl.proxy_get_version(shm.buffer),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  if (shm.pool != nullptr) {
    wl.proxy_marshal_flags(shm.pool, shm_pool_destroy, nullptr,
                           wl.proxy_get_version(shm.pool),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  if (shm.data != MAP_FAILED) munmap(shm.data, shm.size);
  shm = shm_buffer{};
}

// A buffer of the size and format the compositor offered for this output.
bool make_buffer(wayland_screen* screen, output& out, std::string& why) {
  const capture& c = out.copy;
  shm_buffer& shm = out.shm;
  // The usual case after the first reading: an unchanged offer keeps its mapping and buffer.
  if (shm.buffer != nullptr && shm.format == c.format && shm.width == c.width &&
      shm.height == c.height && shm.stride == c.stride) {
    return true;
  }
  release_buffer(shm);
  // Widened before multiplying; a 1920x1080 output with a stride of 7680 needs 8294400 bytes.
  const size_t size = size_t{c.stride} * c.height;
  // The protocol passes sizes as signed 32-bit numbers, and this bound also makes the casts of
  // width, height and stride below lossless. A stride below the width would leave less than one
  // byte per pixel, and grid_samples divides by the width.
  if (c.width == 0 || c.height == 0 || c.stride < c.width || size > INT32_MAX) {
    why = "the compositor offered a buffer of no usable size for " + out.name;
    return false;
  }
  const int fd = memfd_create("folderwall-screencopy", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    why =
        std::string("cannot make a buffer for the screen: ") + strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  shm.data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (shm.data == MAP_FAILED) {
    why = std::string("cannot map a buffer for the screen: ") + strerror(errno);
    close(fd);
    return false;
  }
  shm.size = size;
  shm.pool = wl.proxy_marshal_flags(screen->shm, shm_create_pool,
                                    wl.shm_pool_interface, 1, 0, nullptr, fd,
                                    static_cast<int32_t>(size));
  // The mapping and the request to the compositor hold on to the memory without this descriptor.
  close(fd);
  if (shm.pool != nullptr) {
    shm.buffer = wl.proxy_marshal_flags(
        shm.pool, shm_pool_create_buffer, wl.buffer_interface, 1, 0, nullptr, 0,
        static_cast<int32_t>(c.width), static_cast<int32_t>(c.height),
        static_cast<int32_t>(c.stride), c.format);
  }
  // Also reached when the pool could not be made. What exists by now stays in shm, and the next
  // release_buffer frees it.
  if (shm.buffer == nullptr) {
    why = "cannot give the compositor a buffer for the screen";
    return false;
  }
  shm.format = c.format;
  shm.width = c.width;
  shm.height = c.height;
  shm.stride = c.stride;
  return true;
}

// The bytes of the grid's points in the copy; a pixel's bytes are compared
// as they are, whatever its format.
std::string grid_samples(const shm_buffer& shm) {
  // The stride may include padding, which the division drops: 5504 / 1366 gives 4. At least one
  // and at most four bytes are taken, so a sample always stays inside its row.
  const uint32_t bytes_per_pixel =
      std::min<uint32_t>(4, std::max<uint32_t>(1, shm.stride / shm.width));
  const auto* pixels = static_cast<const char*>(shm.data);
  std::string samples;
  for (int row = 1; row <= grid_side; ++row) {
    // Dividing by one more than the grid's side keeps the points off the edges: a height of 1080
    // gives rows 180, 360, 540, 720 and 900. With four bytes per pixel the 25 points make 100
    // bytes.
    const uint32_t y = shm.height * row / (grid_side + 1);
    for (int column = 1; column <= grid_side; ++column) {
      const uint32_t x = shm.width * column / (grid_side + 1);
      samples.append(pixels + size_t{y} * shm.stride + x * bytes_per_pixel,
                     bytes_per_pixel);
    }
  }
  return samples;
}

// Destroys the frame and clears the flags for the next one. The capture keeps its address, which
// is what a new frame's listener is given.
void end_capture(capture& c) {
  if (c.frame != nullptr) {
    wl.proxy_marshal_flags(c.frame, frame_destroy, nullptr,
                           wl.proxy_get_version(c.frame),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  c = capture{};
}

}  // namespace

// Returns null with why set when the library, the connection or a round trip fails; otherwise the
// caller owns the screen and ends it with close_wayland_screen. read_outputs may be called only if
// can_read came back true, as it uses the manager and shm unchecked.
wayland_screen* open_wayland_screen(deadline_clock::time_point deadline,
                                    bool& can_read, std::string& why) {
  can_read = false;
  if (!loaded(why)) return nullptr;
  auto* screen = new wayland_screen;
  screen->display = wl.display_connect(nullptr);
  if (screen->display == nullptr) {
    why = std::string("cannot connect to the compositor at WAYLAND_DISPLAY: ") +
          strerror(errno);
    delete screen;
    return nullptr;
  }
  screen->registry = wl.proxy_marshal_flags(
      reinterpret_cast<wl_proxy*>(screen->display), display_get_registry,
      wl.registry_interface, 1, 0, nullptr);
  listen(screen->registry, registry_events, screen);
  // The registry announces its globals before this reply, so the outputs and managers are bound
  // when it returns.
  if (!roundtrip(screen, deadline, why)) {
    close_wayland_screen(screen);
    return nullptr;
  }
  // Must come before the loop below, which hands out the addresses of the list's entries: another
  // push_back could move them.
  screen->outputs_known = true;
  for (output& out : screen->outputs) {
    listen(out.proxy, output_events, &out);
    // Optional: without this manager, output_places works from the mode, scale and transform.
    if (screen->xdg_manager != nullptr) {
      out.xdg = wl.proxy_marshal_flags(
          screen->xdg_manager, xdg_manager_get_output, &xdg_output_interface,
          wl.proxy_get_version(screen->xdg_manager), 0, nullptr, out.proxy);
      if (out.xdg != nullptr) listen(out.xdg, xdg_output_events_listener, &out);
    }
  }
  // A second reply, after the outputs have told their names.
  if (!roundtrip(screen, deadline, why)) {
    close_wayland_screen(screen);
    return nullptr;
  }
  // The screen is returned even when it cannot be read, since output_places needs no screencopy.
  can_read = screen->manager != nullptr && screen->shm != nullptr &&
             !screen->outputs.empty();
  return screen;
}

// Gives objects back before those they were made from: frames, buffers and xdg outputs first, then
// the outputs and managers, and the connection last. screen must not be null.
void close_wayland_screen(wayland_screen* screen) {
  for (output& out : screen->outputs) {
    end_capture(out.copy);
    release_buffer(out.shm);
    if (out.xdg != nullptr) {
      wl.proxy_marshal_flags(out.xdg, xdg_output_destroy, nullptr,
                             wl.proxy_get_version(out.xdg),
                             WL_MARSHAL_FLAG_DESTROY);
    }
    // The release request exists only from version 3; an older output just loses its local proxy.
    if (wl.proxy_get_version(out.proxy) >= 3) {
      wl.proxy_marshal_flags(out.proxy, output_release, nullptr,
                             wl.proxy_get_version(out.proxy),
                             WL_MARSHAL_FLAG_DESTROY);
    } else {
      wl.proxy_destroy(out.proxy);
    }
  }
  if (screen->manager != nullptr) {
    wl.proxy_marshal_flags(screen->manager, manager_destroy, nullptr,
                           wl.proxy_get_version(screen->manager),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  if (screen->xdg_manager != nullptr) {
    wl.proxy_marshal_flags(screen->xdg_manager, xdg_manager_destroy, nullptr,
                           wl.proxy_get_version(screen->xdg_manager),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  // wl_shm was bound at version 1, which has no destroy request, and the registry has none at all.
  if (screen->shm != nullptr) wl.proxy_destroy(screen->shm);
  if (screen->registry != nullptr) wl.proxy_destroy(screen->registry);
  // Sends the queued destroy requests while the connection still exists.
  wl.display_flush(screen->display);
  wl.display_disconnect(screen->display);
  delete screen;
}

// Fills readings with one entry per output, in the list's order. It succeeds only if every output
// was copied; a false return can leave readings partly filled, and frames still open are ended by
// the next call or by closing.
bool read_outputs(wayland_screen* screen, deadline_clock::time_point deadline,
                  std::vector<output_reading>& readings, std::string& why) {
  // Every output is asked at once, so each waits for one frame only.
  const uint32_t version = wl.proxy_get_version(screen->manager);
  for (output& out : screen->outputs) {
    end_capture(out.copy);
    // The arguments are the new frame's placeholder, 0 to leave the mouse pointer out of the
    // picture, and the output.
    out.copy.frame = wl.proxy_marshal_flags(
        screen->manager, manager_capture_output, &frame_interface, version, 0,
        nullptr, 0, out.proxy);
    listen(out.copy.frame, frame_events_listener, &out.copy);
  }
  // A failed output counts as finished, so it does not hold up the wait until the deadline; the
  // loops after each wait report it.
  const auto all = [&](auto holds) {
    return std::all_of(
        screen->outputs.begin(), screen->outputs.end(),
        [&](const output& out) { return out.copy.failed || holds(out.copy); });
  };
  // Before version 3, the one buffer offer is all there is.
  if (!dispatch_until(
          screen,
          [&] {
            return all([&](const capture& c) {
              return version >= 3 ? c.offers_done : c.offered;
            });
          },
          deadline, why)) {
    return false;
  }
  for (output& out : screen->outputs) {
    // From version 3 on, the offers can end without a shared-memory one, so offered is checked
    // too.
    if (out.copy.failed || !out.copy.offered) {
      why = "the compositor cannot copy " + out.name;
      return false;
    }
    if (!make_buffer(screen, out, why)) return false;
    // The buffer must match the offer exactly, which is why this request waits for make_buffer.
    // The copying itself then runs for all outputs at once.
    wl.proxy_marshal_flags(out.copy.frame, frame_copy, nullptr, version, 0,
                           out.shm.buffer);
  }
  if (!dispatch_until(
          screen, [&] { return all([](const capture& c) { return c.ready; }); },
          deadline, why)) {
    return false;
  }
  readings.clear();
  for (output& out : screen->outputs) {
    if (out.copy.failed) {
      why = "the compositor failed to copy " + out.name;
      return false;
    }
    readings.push_back({out.name, grid_samples(out.shm)});
    // A frame serves for one copy only, while the buffer stays for the next reading.
    end_capture(out.copy);
  }
  return true;
}

// Sends nothing and waits for nothing: it reports what the handlers have stored so far, in the
// order of the outputs.
std::vector<wayland_output_place> output_places(const wayland_screen* screen) {
  std::vector<wayland_output_place> places;
  for (const output& out : screen->outputs) {
    if (out.logical) {
      places.push_back({out.named ? out.name : "", out.logical_x, out.logical_y,
                        out.logical_width, out.logical_height});
      continue;
    }
    // Transforms 1, 3, 5 and 7 turn it a quarter.
    const bool turned = out.transform % 2 == 1;
    // The mode describes the unturned panel, so a quarter turn swaps its sides: 1920x1080 with
    // transform 1 and scale 2 becomes 540x960.
    const int width = turned ? out.mode_height : out.mode_width;
    const int height = turned ? out.mode_width : out.mode_height;
    places.push_back({out.named ? out.name : "", out.x, out.y,
                      width / out.scale, height / out.scale});
  }
  return places;
}
