#ifndef FOLDERWALL_LINUX_SUPPORT_QT_SETTINGS_H_
#define FOLDERWALL_LINUX_SUPPORT_QT_SETTINGS_H_

#include <string>
#include <string_view>

// One value of a QSettings INI file, as QSettings itself reads it back:
// \xHHHH as UTF-16 units (pairs for emoji; what Qt 5 writes), raw UTF-8
// (what Qt 6 writes), \\, \", \n, \t and the other C escapes, "..."
// quoting, any other raw byte as Latin-1; false for a list (an unquoted
// comma) or text that is not valid UTF-16.
bool decode_qt_settings_value(std::string_view raw, std::string& value);

// The value of key in [group] of the INI file at path, decoded; false with
// the reason in why when the file, the key or a readable value is missing.
bool read_qt_settings_string(const std::string& path, std::string_view group,
                             std::string_view key, std::string& value,
                             std::string& why);

#endif  // FOLDERWALL_LINUX_SUPPORT_QT_SETTINGS_H_
