#ifndef FOLDERWALL_LINUX_DESKTOP_H_
#define FOLDERWALL_LINUX_DESKTOP_H_

#include <string>
#include <string_view>

// How one desktop takes a wallpaper. The apply pass hands it exactly one
// picture per run, already checked, with a valid UTF-8 path.
struct desktop_backend {
  // The desktop's name in messages ("GNOME refused the wallpaper: ...").
  const char* name;
  // Makes image_path the wallpaper. Returns true only once the desktop holds
  // it; on a refusal returns false with the desktop's reason in why.
  bool (*set_wallpaper)(const std::string& image_path, std::string& why);
  // Optional: a reason why this desktop cannot be given the path exactly
  // (sway cannot take a newline), so the picture is skipped; nullptr if none.
  bool (*cannot_take)(const std::string& image_path, std::string& why);
};

// What the environment says about the session; nullptr where unset.
struct session_env {
  const char* xdg_current_desktop;
  const char* desktop_session;
  const char* swaysock;
  const char* display;
  const char* wayland_display;
};

// The back end for the session env describes, or nullptr when none is known.
const desktop_backend* find_desktop(const session_env& env);

// The back end of this process's own session. Tests link a recording one in
// its place, so this lives apart from the table.
const desktop_backend* session_desktop();

// The back ends, one file each.
bool set_gnome_wallpaper(const std::string& image_path, std::string& why);
bool set_cinnamon_wallpaper(const std::string& image_path, std::string& why);
bool set_mate_wallpaper(const std::string& image_path, std::string& why);
bool set_xfce_wallpaper(const std::string& image_path, std::string& why);
bool set_kde_wallpaper(const std::string& image_path, std::string& why);
bool set_sway_wallpaper(const std::string& image_path, std::string& why);
bool sway_cannot_take(const std::string& image_path, std::string& why);
bool set_x11_wallpaper(const std::string& image_path, std::string& why);

// True when GdkPixbuf, which the desktops draw with, can read the picture at
// path; otherwise false with the reason in why.
bool is_showable_picture(const std::string& path, std::string& why);

// Ends the process as a refusal by desktop, in the apply pass's words, for
// callbacks that must not return (Xlib's handler for a lost connection).
[[noreturn]] void exit_refused(const char* desktop, const char* why);

// text made safe for a terminal: invalid UTF-8 bytes, control characters
// and backslashes are written as escapes, so a hostile name cannot move the
// cursor or hide itself.
std::string printable(std::string_view text);

#endif  // FOLDERWALL_LINUX_DESKTOP_H_
