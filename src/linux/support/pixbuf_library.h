#ifndef FOLDERWALL_LINUX_SUPPORT_PIXBUF_LIBRARY_H_
#define FOLDERWALL_LINUX_SUPPORT_PIXBUF_LIBRARY_H_

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <stdio.h>

#include <memory>
#include <string>

// The GdkPixbuf calls the picture check makes, found in the library when
// first needed: most pictures are judged from their headers without it, and
// loading it (with libpng and libjpeg) is a tenth of a GNOME run. The GLib,
// GObject and GIO calls that go with them come from the libraries it loads,
// so that the program itself links none of them.
struct pixbuf_library {
  decltype(&gdk_pixbuf_get_formats) get_formats;
  decltype(&gdk_pixbuf_format_get_name) format_get_name;
  decltype(&gdk_pixbuf_format_is_disabled) format_is_disabled;
  decltype(&gdk_pixbuf_format_get_mime_types) format_get_mime_types;
  decltype(&gdk_pixbuf_loader_new_with_type) loader_new_with_type;
  decltype(&gdk_pixbuf_loader_set_size) loader_set_size;
  decltype(&gdk_pixbuf_loader_write) loader_write;
  decltype(&gdk_pixbuf_loader_close) loader_close;
  decltype(&g_free) free;
  decltype(&g_slist_free) slist_free;
  decltype(&g_slist_reverse) slist_reverse;
  decltype(&g_strfreev) strfreev;
  decltype(&g_object_unref) object_unref;
  decltype(&g_signal_connect_data) signal_connect_data;
  decltype(&g_content_type_guess) content_type_guess;
  decltype(&g_content_type_from_mime_type) content_type_from_mime_type;
};

// The library's calls, loaded once; nullptr when it cannot be loaded, with
// the reason in why.
const pixbuf_library* load_pixbuf_library(std::string& why);

// While one lives, what GdkPixbuf and its loaders write on standard error
// goes to a file and is dropped: gdk-pixbuf 2.44's glycin loaders write
// "WARNING: Glycin running without sandbox..." where bubblewrap cannot run,
// and folderwall writes only its own lines (a picture a loader refuses is
// reported as skipped). Lines the program itself writes meanwhile (a GLib
// warning on another thread, through log_warning) are passed on.
struct pixbuf_output_catcher {
  pixbuf_output_catcher();
  ~pixbuf_output_catcher();
  pixbuf_output_catcher(const pixbuf_output_catcher&) = delete;
  pixbuf_output_catcher& operator=(const pixbuf_output_catcher&) = delete;

  FILE* caught = nullptr;
  int saved_stderr = -1;
};

// The GdkPixbuf calls bare X11 makes, found in the library when a picture
// needs it: one its own PNG and JPEG readers leave to GdkPixbuf, one turned
// by its EXIF orientation, a screen of 15, 16 or 30 bits.
struct pixbuf_paint_library {
  decltype(&gdk_pixbuf_error_quark) error_quark;
  decltype(&gdk_pixbuf_new) make;
  decltype(&gdk_pixbuf_new_from_data) new_from_data;
  decltype(&gdk_pixbuf_new_from_file) new_from_file;
  decltype(&gdk_pixbuf_get_width) get_width;
  decltype(&gdk_pixbuf_get_height) get_height;
  decltype(&gdk_pixbuf_get_rowstride) get_rowstride;
  decltype(&gdk_pixbuf_get_n_channels) get_n_channels;
  decltype(&gdk_pixbuf_get_has_alpha) get_has_alpha;
  decltype(&gdk_pixbuf_read_pixels) read_pixels;
  decltype(&gdk_pixbuf_get_option) get_option;
  decltype(&gdk_pixbuf_set_option) set_option;
  decltype(&gdk_pixbuf_apply_embedded_orientation) apply_embedded_orientation;
  decltype(&gdk_pixbuf_fill) fill;
  decltype(&gdk_pixbuf_scale) scale;
  decltype(&gdk_pixbuf_composite) composite;
  decltype(&gdk_pixbuf_loader_new) loader_new;
  decltype(&gdk_pixbuf_loader_get_format) loader_get_format;
  decltype(&gdk_pixbuf_loader_get_pixbuf) loader_get_pixbuf;
  decltype(&gdk_pixbuf_loader_set_size) loader_set_size;
  decltype(&gdk_pixbuf_loader_write) loader_write;
  decltype(&gdk_pixbuf_loader_close) loader_close;
  decltype(&gdk_pixbuf_format_get_name) format_get_name;
  decltype(&g_free) free;
  decltype(&g_object_ref) object_ref;
  decltype(&g_object_unref) object_unref;
  decltype(&g_signal_connect_data) signal_connect_data;
  decltype(&g_error_matches) error_matches;
  decltype(&g_clear_error) clear_error;
};

// Those calls, loaded once; nullptr when the library cannot be loaded, with
// the reason in why.
const pixbuf_paint_library* load_pixbuf_paint_library(std::string& why);

// Owns an object or string bare X11 had from the loaded library, and drops it
// through that library: the X module links no GLib of its own.
struct paint_object_deleter {
  void operator()(void* object) const;
};
struct paint_string_deleter {
  void operator()(char* text) const;
};
template <typename T>
using paint_object_ptr = std::unique_ptr<T, paint_object_deleter>;
using paint_string_ptr = std::unique_ptr<char, paint_string_deleter>;

#endif  // FOLDERWALL_LINUX_SUPPORT_PIXBUF_LIBRARY_H_
