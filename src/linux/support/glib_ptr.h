#ifndef FOLDERWALL_LINUX_SUPPORT_GLIB_PTR_H_
#define FOLDERWALL_LINUX_SUPPORT_GLIB_PTR_H_

#include <glib-object.h>

#include <memory>

// Owning pointers for what GLib hands out, so that every early return of a
// back end frees it.
struct gfree_deleter {
  void operator()(void* p) const { g_free(p); }
};
struct gobject_deleter {
  void operator()(void* p) const { g_object_unref(p); }
};
struct variant_deleter {
  void operator()(GVariant* p) const { g_variant_unref(p); }
};
struct error_deleter {
  void operator()(GError* p) const { g_error_free(p); }
};

using gchar_ptr = std::unique_ptr<gchar, gfree_deleter>;
template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_deleter>;
using variant_ptr = std::unique_ptr<GVariant, variant_deleter>;
using error_ptr = std::unique_ptr<GError, error_deleter>;

#endif  // FOLDERWALL_LINUX_SUPPORT_GLIB_PTR_H_
