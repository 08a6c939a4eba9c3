/*
 * Applies a scanned folder's pictures to the Linux desktop and words the messages about it. The
 * apply pass looks up the session's back end, walks the list from its end and stops at the first
 * picture that passes the checks, whether or not the desktop then takes it. Paths, file names and
 * environment values go through printable before report writes them to standard error.
 */
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "linux/desktop.h"
#include "run.h"

namespace {

void report(const std::string& line) {
  fprintf(stderr, "folderwall: %s\n", line.c_str());
}

std::string quoted_env(const char* name) {
  const char* value = getenv(name);
  return std::string(name) + "=" + (value ? printable(value) : "(unset)");
}

}  // namespace

// Does not return: _exit ends the process at once, without running atexit handlers or flushing
// stdio buffers.
void exit_refused(const char* desktop, const char* why) {
  report(std::string(desktop) + " refused the wallpaper: " + why);
  _exit(exit_all_refused);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // Gives -1 for an invalid sequence and -2 for one cut off by the end of the text; as unsigned
    // gunichar values both lie above 0x110000, which the choice of next below relies on.
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ||
        c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 ||
        c == 0x2029) {
      // One escape per byte of the character, or of the invalid sequence.
      const char* next =
          c < 0x80 || c >= 0x110000 ? p + 1 : g_utf8_next_char(p);
      // U+0085 comes out as \xC2\x85, while a bad byte is escaped alone and decoding resumes at
      // the byte after it.
      for (; p < next; ++p) {
        // Room for the backslash, the x, two digits and the closing null.
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02X",
                 static_cast<unsigned char>(*p));
        out += escape;
      }
      continue;
    }
    const char* next = g_utf8_next_char(p);
    // Doubled, so that a backslash in the text cannot be taken for the start of an escape.
    if (c == '\\') out += '\\';
    out.append(p, next);
    p = next;
  }
  return out;
}

// No Linux desktop checks a picture, so the check is made here, from the last
// picture backwards; the first that passes is the one Windows would have
// left, and it is the only change made.
int apply_wallpaper(const std::string& current_dir,
                    const std::vector<std::string>& image_files) {
  if (image_files.empty()) return exit_ok;
  const desktop_backend* desktop = session_desktop();
  if (desktop == nullptr) {
    report("no supported desktop session found (" +
           quoted_env("XDG_CURRENT_DESKTOP") + ", " +
           quoted_env("DESKTOP_SESSION") + "); the wallpaper was not changed");
    return exit_no_desktop;
  }
  // Desktops store paths as UTF-8 text.
  if (!g_utf8_validate(current_dir.data(), current_dir.size(), nullptr)) {
    report("the folder's path is not valid UTF-8, which " +
           std::string(desktop->name) +
           " cannot store: " + printable(current_dir));
    return exit_all_refused;
  }
  std::string why;
  for (auto img = image_files.rbegin(); img != image_files.rend(); ++img) {
    std::string img_path;
    img_path.reserve(current_dir.size() + 1 + img->size());
    img_path.append(current_dir).append(1, path_separator).append(*img);
    if (!g_utf8_validate(img->data(), img->size(), nullptr)) {
      why = "its name is not valid UTF-8";
    } else if (is_showable_picture(img_path, why) &&
               (desktop->cannot_take == nullptr ||
                !desktop->cannot_take(img_path, why))) {
      // Either answer ends the loop: after a refusal the earlier pictures are not tried.
      if (desktop->set_wallpaper(img_path, why)) return exit_ok;
      report(std::string(desktop->name) +
             " refused the wallpaper: " + printable(why));
      return exit_all_refused;
    }
    report("skipped " + printable(*img) + ": " + why);
  }
  report(
      "no picture in this folder could be set; the wallpaper was not "
      "changed");
  return exit_all_refused;
}
