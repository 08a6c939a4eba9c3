#ifndef FOLDERWALL_LINUX_SUPPORT_URI_H_
#define FOLDERWALL_LINUX_SUPPORT_URI_H_

#include <string>

// path as a file:// URI with '#', '%', spaces and non-ASCII escaped, as
// desktops that store URIs read them back; false with GLib's reason in why.
// A pasted "file://" + path breaks on '#' and '%'.
bool file_uri(const std::string& path, std::string& uri, std::string& why);

#endif  // FOLDERWALL_LINUX_SUPPORT_URI_H_
