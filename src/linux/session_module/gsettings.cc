#include <gio/gio.h>
#include <string.h>

#include <memory>
#include <vector>

#include "linux/desktop.h"
#include "linux/report.h"
#include "linux/session_module/names.h"
#include "linux/support/glib_ptr.h"
#include "linux/support/uri.h"

namespace {

// How long a refusal waits for dconf's own reason.
constexpr int warning_wait_ms = 500;
// The placement key of GNOME's, Cinnamon's and MATE's background schemas;
// its value none draws no picture at all, and zoom, the default, shows it.
constexpr char placement_key[] = "picture-options";
constexpr char hiding_placement[] = "none";
constexpr char showing_placement[] = "zoom";

using settings_ptr = gobject_ptr<GSettings>;

struct schema_deleter {
  void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
};
using schema_ptr = std::unique_ptr<GSettingsSchema, schema_deleter>;

// A backend that forgets the value when the process ends: GIO falls back to
// these without a word when dconf is missing.
bool is_volatile_backend(GSettings* settings) {
  GSettingsBackend* backend = nullptr;
  g_object_get(settings, "backend", &backend, nullptr);
  if (backend == nullptr) return true;
  const char* type = G_OBJECT_TYPE_NAME(backend);
  const bool forgets = strcmp(type, "GMemorySettingsBackend") == 0 ||
                       strcmp(type, "GNullSettingsBackend") == 0;
  g_object_unref(backend);
  return forgets;
}

// dconf warns of a failed commit from its own thread just after it wakes
// g_settings_sync, so a refusal waits a little for the reason.
bool wait_for_warning(const held_warnings& warnings) {
  for (int waited_ms = 0; warnings.text().empty(); waited_ms += 5) {
    if (waited_ms >= warning_wait_ms) return false;
    g_usleep(5000);
  }
  return true;
}

// Sets `key` of schema_id, and `optional_key` too where the installed schema
// has it, to value in one change; true only when both read back after a sync.
// A placement that would hide the picture becomes zoom in the same change
// (placement_changed then true). warnings holds what dconf said meanwhile.
// part_missing is true when it failed before asking: no schema, no key or no
// dconf, so that the desktop is not blamed.
bool store_string_keys(const char* schema_id, const char* key,
                       const char* optional_key, const std::string& value,
                       const held_warnings& warnings, bool& placement_changed,
                       bool& part_missing, std::string& why) {
  part_missing = true;
  // Looked up first: g_settings_new aborts the process on a missing schema.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  schema_ptr schema(
      source ? g_settings_schema_source_lookup(source, schema_id, TRUE)
             : nullptr);
  if (!schema) {
    why = std::string("the settings schema ") + schema_id + " is not installed";
    return false;
  }
  // A schema installed without a path (relocatable) is not the desktop's
  // own: g_settings_new_full aborts on it.
  if (g_settings_schema_get_path(schema.get()) == nullptr) {
    why = std::string("the settings schema ") + schema_id +
          " is installed without a path, so it is not the desktop's";
    return false;
  }
  if (!g_settings_schema_has_key(schema.get(), key)) {
    why =
        std::string("the settings schema ") + schema_id + " has no key " + key;
    return false;
  }
  std::vector<const char*> keys{key};
  if (optional_key != nullptr &&
      g_settings_schema_has_key(schema.get(), optional_key)) {
    keys.push_back(optional_key);
  }
  settings_ptr settings(g_settings_new_full(schema.get(), nullptr, nullptr));
  if (is_volatile_backend(settings.get())) {
    why =
        "the desktop's settings store, dconf, is not in use here (is "
        "dconf-gsettings-backend installed?), so the value would be lost";
    return false;
  }
  part_missing = false;
  for (const char* k : keys) {
    if (!g_settings_is_writable(settings.get(), k)) {
      why = std::string("the key ") + k + " is locked";
      return false;
    }
  }
  // MATE's schema has no none: its value never reads as one.
  const bool hides_picture =
      g_settings_schema_has_key(schema.get(), placement_key) &&
      gchar_ptr(g_settings_get_string(settings.get(), placement_key)).get() ==
          std::string(hiding_placement);
  if (hides_picture && !g_settings_is_writable(settings.get(), placement_key)) {
    why = std::string("the key ") + placement_key + " is locked at '" +
          hiding_placement + "', which shows no picture";
    return false;
  }
  g_settings_delay(settings.get());
  for (const char* k : keys) {
    if (!g_settings_set_string(settings.get(), k, value.c_str())) {
      why = std::string("the key ") + k + " does not take the value";
      return false;
    }
  }
  if (hides_picture) {
    if (!g_settings_set_string(settings.get(), placement_key,
                               showing_placement)) {
      why = std::string("the key ") + placement_key + " does not take '" +
            showing_placement + "'";
      return false;
    }
    keys.push_back(placement_key);
  }
  g_settings_apply(settings.get());
  // A set "succeeds" even with no session bus; only a read back after the
  // write has reached dconf tells. The sync waits for dconf-service with no
  // timeout of its own: the run's deadline (support/deadline.h) bounds it.
  g_settings_sync();
  for (const char* k : keys) {
    gchar_ptr stored(g_settings_get_string(settings.get(), k));
    const char* wanted = k == placement_key ? showing_placement : value.c_str();
    if (strcmp(wanted, stored.get()) != 0) {
      why = std::string("the key ") + k + " did not keep the value";
      if (!wait_for_warning(warnings)) {
        why += " (is dconf reachable on the session bus?)";
      }
      return false;
    }
  }
  placement_changed = hides_picture;
  return true;
}

// store_string_keys, with what dconf and GIO warned of meanwhile ("failed to
// commit changes to dconf: ...") as part of a refusal's reason rather than
// lines of their own: one refusal, one line.
set_result set_string_keys(const char* schema_id, const char* key,
                           const char* optional_key, const std::string& value,
                           std::string& why) {
  const held_warnings warnings;
  bool placement_changed = false;
  bool part_missing = false;
  if (store_string_keys(schema_id, key, optional_key, value, warnings,
                        placement_changed, part_missing, why)) {
    if (placement_changed) {
      report(std::string(schema_id) + " " + placement_key + " was '" +
             hiding_placement + "', which shows no picture; it is now '" +
             showing_placement + "'");
    }
    return set_result::set;
  }
  if (const std::string said = warnings.text(); !said.empty()) {
    why += " (" + said + ")";
  }
  return part_missing ? set_result::unreached : set_result::refused;
}

set_result set_gnome_wallpaper(const std::string& image_path,
                               std::string& why) {
  std::string uri;
  if (!file_uri(image_path, uri, why)) return set_result::refused;
  return set_string_keys("org.gnome.desktop.background", "picture-uri",
                         "picture-uri-dark", uri, why);
}

set_result set_cinnamon_wallpaper(const std::string& image_path,
                                  std::string& why) {
  std::string uri;
  if (!file_uri(image_path, uri, why)) return set_result::refused;
  return set_string_keys("org.cinnamon.desktop.background", "picture-uri",
                         nullptr, uri, why);
}

set_result set_mate_wallpaper(const std::string& image_path, std::string& why) {
  return set_string_keys("org.mate.background", "picture-filename", nullptr,
                         image_path, why);
}

}  // namespace

// Ubuntu, Unity, Pantheon and Budgie draw GNOME's background keys. dconf
// connects to the bus on its own thread once the settings are opened.
const desktop_backend gnome_desktop{"GNOME", gnome_names, set_gnome_wallpaper,
                                    nullptr, true,        false};
const desktop_backend cinnamon_desktop{
    "Cinnamon", cinnamon_names, set_cinnamon_wallpaper, nullptr, true, false};
const desktop_backend mate_desktop{"MATE",  mate_names, set_mate_wallpaper,
                                   nullptr, true,       false};
