#ifndef FOLDERWALL_LINUX_SUPPORT_KEY_FILE_H_
#define FOLDERWALL_LINUX_SUPPORT_KEY_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// pcmanfm's files and requests, read and written as GLib's GKeyFile and
// g_strescape do, since pcmanfm uses those: a module that needs no GLib for
// them keeps a bare X11 run free of it.

// One key's value as the file holds it, under its group.
struct key_file_entry {
  std::string group;
  std::string key;
  std::string raw_value;
};

// text's entries, as g_key_file_load_from_data takes them; false where it
// refuses the file (a line that is no group, key or comment, a key before
// any group or not a key name).
bool parse_key_file(std::string_view text,
                    std::vector<key_file_entry>& entries);

// The value of key in group, unescaped as g_key_file_get_string does; nullopt
// where it gives none (no such key, a bad escape, not UTF-8).
std::optional<std::string> key_file_string(
    const std::vector<key_file_entry>& entries, std::string_view group,
    std::string_view key);

// The value of key in group as g_key_file_get_boolean reads it; nullopt
// where it gives an error.
std::optional<bool> key_file_boolean(const std::vector<key_file_entry>& entries,
                                     std::string_view group,
                                     std::string_view key);

// text as g_strescape writes it: \b \f \n \r \t \v \\ \" and every other
// byte below 0x20 or from 0x7F up as a three-digit octal escape.
std::string c_escaped(std::string_view text);

// The user's runtime folder as GLib gives it: XDG_RUNTIME_DIR, else the
// cache folder (XDG_CACHE_HOME, else HOME/.cache).
std::string user_runtime_dir();

// The user's config folder as GLib gives it: XDG_CONFIG_HOME, else
// HOME/.config.
std::string user_config_dir();

#endif  // FOLDERWALL_LINUX_SUPPORT_KEY_FILE_H_
