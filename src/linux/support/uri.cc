/*
 * Lets GLib build the URI and copies it into a std::string, so callers never hold GLib memory.
 */
#include "linux/support/uri.h"

#include <glib.h>

#include "linux/support/glib_ptr.h"

bool file_uri(const std::string& path, std::string& uri, std::string& why) {
  GError* raw = nullptr;
  gchar_ptr text(g_filename_to_uri(path.c_str(), nullptr, &raw));
  if (!text) {
    error_ptr error(raw);
    why = error->message;
    return false;
  }
  uri = text.get();
  return true;
}
