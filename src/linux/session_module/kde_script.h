#ifndef FOLDERWALL_LINUX_DESKTOPS_KDE_SCRIPT_H_
#define FOLDERWALL_LINUX_DESKTOPS_KDE_SCRIPT_H_

#include <string>

// text as a single-quoted JavaScript string literal for Plasma's script
// engine: letters, digits and / : . - _ ~ % stand for themselves, everything
// else is written as \uXXXX (UTF-16, so a pair above U+FFFF). The URIs the
// back end passes are already percent-escaped by GLib, so today only the
// safe set occurs; the escapes are the guard for any other text. False when
// text is not UTF-8.
bool to_script_literal(const std::string& text, std::string& literal);

#endif  // FOLDERWALL_LINUX_DESKTOPS_KDE_SCRIPT_H_
