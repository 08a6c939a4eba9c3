#ifndef FOLDERWALL_TEST_SUPPORT_H_
#define FOLDERWALL_TEST_SUPPORT_H_

#include <vector>

#include "common/native_string.h"

// Folder helpers with one definition per platform, so the same tests run
// natively and under Wine. Each fails the current test when it cannot act.

// A new, empty folder whose name has a space and Chinese characters.
native_string make_temp_dir();
void remove_tree(const native_string& dir);

native_string join(const native_string& dir, native_string_view name);
void make_file(const native_string& path);
void make_dir(const native_string& path);
// Windows marks hidden files by attribute; elsewhere a leading dot does it.
void make_hidden(const native_string& path);
void make_symlink(const native_string& target, const native_string& link);
// Removes an empty folder behind the program's back, even while it is the
// working directory (Windows itself refuses that).
void remove_dir_outside(const native_string& dir);

// The folder's entries in the platform's own enumeration order, without the
// entries for the folder itself and its parent.
std::vector<native_string> list_dir(const native_string& dir);

native_string working_dir();
void change_dir(const native_string& dir);

#endif  // FOLDERWALL_TEST_SUPPORT_H_
