#ifndef FOLDERWALL_LINUX_PICTURE_ORDER_H_
#define FOLDERWALL_LINUX_PICTURE_ORDER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// True when name a comes before name b in the order NTFS lists a folder, so
// that one folder gives the same picture on Linux as on Windows: the names
// as UTF-16 code units, each mapped to upper case (Unicode's simple mapping;
// surrogates stay as they are), compared unit by unit, a prefix first. Bytes
// that are not UTF-8 count as the lone surrogates U+DC80-U+DCFF; names equal
// so far are ordered by their bytes, so the order is total.
bool comes_before_in_windows_order(std::string_view a, std::string_view b);

// The indices of names in that order.
std::vector<size_t> windows_order(const std::vector<std::string>& names);

// Sorts names into that order.
void sort_in_windows_order(std::vector<std::string>& names);

#endif  // FOLDERWALL_LINUX_PICTURE_ORDER_H_
