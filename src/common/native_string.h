#ifndef FOLDERWALL_COMMON_NATIVE_STRING_H_
#define FOLDERWALL_COMMON_NATIVE_STRING_H_

#include <string>
#include <string_view>

// Text in the form the platform's file APIs take: UTF-16 on Windows, bytes
// elsewhere. Names and paths stay in this form from enumeration to the call.
#ifdef _WIN32
using native_char = wchar_t;
#define NATIVE_TEXT(s) L##s
#else
using native_char = char;
#define NATIVE_TEXT(s) s
#endif

using native_string = std::basic_string<native_char>;
using native_string_view = std::basic_string_view<native_char>;

// The separator the run puts between the folder and a picture's name.
#ifdef _WIN32
inline constexpr native_char path_separator = L'\\';
#else
inline constexpr native_char path_separator = '/';
#endif

#endif  // FOLDERWALL_COMMON_NATIVE_STRING_H_
