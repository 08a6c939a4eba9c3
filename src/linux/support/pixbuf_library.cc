/*
 * Fills two tables of function pointers from GdkPixbuf at run time, one for checking pictures and
 * one for painting them, and hands each out through a loader that tries once per process. The
 * deleters release objects and strings through the painting table. Apart from the tables, the
 * catcher swaps file descriptor 2 for a temporary file while it lives, then puts it back and
 * replays the lines that begin with the program's own prefix.
 */
#include "linux/support/pixbuf_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The soname the program was built against (libgdk-pixbuf-2.0-0).
constexpr char pixbuf_soname[] = "libgdk_pixbuf-2.0.so.0";

// Sets *into to the library's symbol name; false when it has none.
template <typename function>
bool find(void* library, const char* name, function* into) {
  *into = reinterpret_cast<function>(dlsym(library, name));
  return *into != nullptr;
}

// Loads the library and all its calls; the reason on failure.
bool load(pixbuf_library& calls, std::string& why) {
  // RTLD_NOW resolves the library's functions here, so a broken install fails now and not at some
  // later call. dlsym on this handle also searches the library's dependencies, which is how the g_
  // names are found. The handle is left open, since the pointers in calls are good only while the
  // library stays loaded.
  void* library = dlopen(pixbuf_soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr ||
      !(find(library, "gdk_pixbuf_get_formats", &calls.get_formats) &&
        find(library, "gdk_pixbuf_format_get_name", &calls.format_get_name) &&
        find(library, "gdk_pixbuf_format_is_disabled",
             &calls.format_is_disabled) &&
        find(library, "gdk_pixbuf_format_get_mime_types",
             &calls.format_get_mime_types) &&
        find(library, "gdk_pixbuf_loader_new_with_type",
             &calls.loader_new_with_type) &&
        find(library, "gdk_pixbuf_loader_set_size", &calls.loader_set_size) &&
        find(library, "gdk_pixbuf_loader_write", &calls.loader_write) &&
        find(library, "gdk_pixbuf_loader_close", &calls.loader_close) &&
        find(library, "g_free", &calls.free) &&
        find(library, "g_slist_free", &calls.slist_free) &&
        find(library, "g_slist_reverse", &calls.slist_reverse) &&
        find(library, "g_strfreev", &calls.strfreev) &&
        find(library, "g_object_unref", &calls.object_unref) &&
        find(library, "g_signal_connect_data", &calls.signal_connect_data) &&
        find(library, "g_content_type_guess", &calls.content_type_guess) &&
        find(library, "g_content_type_from_mime_type",
             &calls.content_type_from_mime_type))) {
    // The chain of && stops at the first missing symbol, so dlerror still speaks of that one. It
    // may return nullptr, which must not reach std::string.
    const char* error = dlerror();
    why = std::string("GdkPixbuf cannot be loaded (") +
          (error != nullptr ? error : pixbuf_soname) +
          "): reinstall the package libgdk-pixbuf-2.0-0";
    return false;
  }
  return true;
}

// How the program's own lines begin (report).
constexpr char own_line_start[] = "folderwall: ";

}  // namespace

const pixbuf_library* load_pixbuf_library(std::string& why) {
  static pixbuf_library calls;
  static std::string failure;
  // Must come after calls and failure, which load writes to. The static is set up once even with
  // several threads, and a failure is kept too: later calls get the same reason without another
  // try.
  static const bool loaded = load(calls, failure);
  if (!loaded) why = failure;
  return loaded ? &calls : nullptr;
}

pixbuf_output_catcher::pixbuf_output_catcher() {
  // Text already buffered belongs to the real standard error and must leave before descriptor 2
  // changes.
  fflush(stderr);
  caught = tmpfile();
  // Not handed to the loaders' processes.
  saved_stderr = caught != nullptr ? fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
  // A saved_stderr of -1 means nothing was redirected, and the destructor then restores and
  // replays nothing.
  if (saved_stderr >= 0 && dup2(fileno(caught), 2) < 0) {
    close(saved_stderr);
    saved_stderr = -1;
  }
}

pixbuf_output_catcher::~pixbuf_output_catcher() {
  if (saved_stderr >= 0) {
    // Flushed while descriptor 2 is still the file; after the dup2 the buffered text would go to
    // the real standard error unfiltered.
    fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    // The duplicated descriptor shares its offset with caught, so after the writes it stands at
    // the end.
    rewind(caught);
    std::string line;
    char piece[512];
    while (fgets(piece, sizeof piece, caught) != nullptr) {
      line += piece;
      // fgets returns at most 511 characters, so a line of 600 comes as 511 and 89. The pieces are
      // joined first, as only the first one shows the prefix.
      if (line.back() != '\n' && !feof(caught)) continue;
      if (line.rfind(own_line_start, 0) == 0) fputs(line.c_str(), stderr);
      line.clear();
    }
  }
  // Closing also deletes the file, as tmpfile promises; it may be open even when the redirection
  // failed.
  if (caught != nullptr) fclose(caught);
}

namespace {

// Kept apart from load, so that a symbol missing for painting does not stop the picture check, nor
// the other way round.
bool load_paint(pixbuf_paint_library& calls, std::string& why) {
  void* library = dlopen(pixbuf_soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr ||
      !(find(library, "gdk_pixbuf_error_quark", &calls.error_quark) &&
        find(library, "gdk_pixbuf_new", &calls.make) &&
        find(library, "gdk_pixbuf_new_from_data", &calls.new_from_data) &&
        find(library, "gdk_pixbuf_new_from_file", &calls.new_from_file) &&
        find(library, "gdk_pixbuf_get_width", &calls.get_width) &&
        find(library, "gdk_pixbuf_get_height", &calls.get_height) &&
        find(library, "gdk_pixbuf_get_rowstride", &calls.get_rowstride) &&
        find(library, "gdk_pixbuf_get_n_channels", &calls.get_n_channels) &&
        find(library, "gdk_pixbuf_get_has_alpha", &calls.get_has_alpha) &&
        find(library, "gdk_pixbuf_read_pixels", &calls.read_pixels) &&
        find(library, "gdk_pixbuf_get_option", &calls.get_option) &&
        find(library, "gdk_pixbuf_set_option", &calls.set_option) &&
        find(library, "gdk_pixbuf_apply_embedded_orientation",
             &calls.apply_embedded_orientation) &&
        find(library, "gdk_pixbuf_fill", &calls.fill) &&
        find(library, "gdk_pixbuf_scale", &calls.scale) &&
        find(library, "gdk_pixbuf_composite", &calls.composite) &&
        find(library, "gdk_pixbuf_loader_new", &calls.loader_new) &&
        find(library, "gdk_pixbuf_loader_get_format",
             &calls.loader_get_format) &&
        find(library, "gdk_pixbuf_loader_get_pixbuf",
             &calls.loader_get_pixbuf) &&
        find(library, "gdk_pixbuf_loader_set_size", &calls.loader_set_size) &&
        find(library, "gdk_pixbuf_loader_write", &calls.loader_write) &&
        find(library, "gdk_pixbuf_loader_close", &calls.loader_close) &&
        find(library, "gdk_pixbuf_format_get_name", &calls.format_get_name) &&
        find(library, "g_free", &calls.free) &&
        find(library, "g_object_ref", &calls.object_ref) &&
        find(library, "g_object_unref", &calls.object_unref) &&
        find(library, "g_signal_connect_data", &calls.signal_connect_data) &&
        find(library, "g_error_matches", &calls.error_matches) &&
        find(library, "g_clear_error", &calls.clear_error))) {
    const char* error = dlerror();
    why = std::string("GdkPixbuf cannot be loaded (") +
          (error != nullptr ? error : pixbuf_soname) +
          "): reinstall the package libgdk-pixbuf-2.0-0";
    return false;
  }
  return true;
}

}  // namespace

const pixbuf_paint_library* load_pixbuf_paint_library(std::string& why) {
  static pixbuf_paint_library calls;
  static std::string failure;
  static const bool loaded = load_paint(calls, failure);
  if (!loaded) why = failure;
  return loaded ? &calls : nullptr;
}

// Only objects the loaded library made reach these, so it is loaded.
void paint_object_deleter::operator()(void* object) const {
  // By now this only returns the filled table, so unused stays empty. unique_ptr does not call its
  // deleter for nullptr, so an empty pointer never gets here.
  std::string unused;
  load_pixbuf_paint_library(unused)->object_unref(object);
}

void paint_string_deleter::operator()(char* text) const {
  std::string unused;
  load_pixbuf_paint_library(unused)->free(text);
}
