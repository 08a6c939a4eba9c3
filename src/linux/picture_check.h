#ifndef FOLDERWALL_LINUX_PICTURE_CHECK_H_
#define FOLDERWALL_LINUX_PICTURE_CHECK_H_

#include <string>

// True when GdkPixbuf, which the desktops draw with, can read the picture at
// path; otherwise false with the reason in why.
bool is_showable_picture(const std::string& path, std::string& why);

#endif  // FOLDERWALL_LINUX_PICTURE_CHECK_H_
