#ifndef FOLDERWALL_LINUX_SUPPORT_UTF8_H_
#define FOLDERWALL_LINUX_SUPPORT_UTF8_H_

#include <string_view>

// Whether text is valid UTF-8 as desktops store it: no overlong forms, no
// surrogates, nothing past U+10FFFF and no NUL, as GLib's g_utf8_validate
// judges it.
bool is_valid_utf8(std::string_view text);

#endif  // FOLDERWALL_LINUX_SUPPORT_UTF8_H_
