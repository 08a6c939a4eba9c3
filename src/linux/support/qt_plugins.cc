#include "linux/support/qt_plugins.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/support/file.h"
#include "linux/support/process_args.h"

namespace {

// A picture format Qt reads only through a plugin that the desktops do not
// pull in.
struct qt_format {
  const char* name;  // as a person reads it
  // What the plugin's file name holds (kimg_heif.so, or another package's
  // libqheif.so); two at most, the second may be nullptr.
  const char* file_marks[2];
  const char* usual_file;  // the file the package installs
  bool from_kde;           // KDE's kimageformat plugins, not Qt's own
};

constexpr qt_format webp_format{
    "WebP", {"webp", nullptr}, "libqwebp.so", false};
constexpr qt_format tiff_format{
    "TIFF", {"tiff", nullptr}, "libqtiff.so", false};
constexpr qt_format avif_format{
    "AVIF", {"avif", nullptr}, "kimg_avif.so", true};
constexpr qt_format heic_format{"HEIC", {"heif", "heic"}, "kimg_heif.so", true};
constexpr qt_format jxl_format{
    "JPEG XL", {"jxl", nullptr}, "kimg_jxl.so", true};

// Bytes read from the start of a picture to tell its format.
constexpr size_t head_bytes = 32;

// The format of head, by its signature; nullptr for one Qt reads by itself
// (PNG, BMP, and JPEG and GIF, whose plugins come with Qt's GUI library).
const qt_format* plugin_format(const unsigned char* head, size_t size) {
  if (size >= 12 && memcmp(head, "RIFF", 4) == 0 &&
      memcmp(head + 8, "WEBP", 4) == 0) {
    return &webp_format;
  }
  if (size >= 4 &&
      (memcmp(head, "II*\0", 4) == 0 || memcmp(head, "MM\0*", 4) == 0 ||
       memcmp(head, "II+\0", 4) == 0 || memcmp(head, "MM\0+", 4) == 0)) {
    return &tiff_format;
  }
  if ((size >= 2 && head[0] == 0xFF && head[1] == 0x0A) ||
      (size >= 12 && memcmp(head, "\0\0\0\x0CJXL \r\n\x87\n", 12) == 0)) {
    return &jxl_format;
  }
  // ISO media: the ftyp box's major brand, then its compatible brands.
  if (size >= 16 && memcmp(head + 4, "ftyp", 4) == 0) {
    const size_t box = (size_t{head[0]} << 24) | (size_t{head[1]} << 16) |
                       (size_t{head[2]} << 8) | head[3];
    const size_t end = box < size ? box : size;
    for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
      const unsigned char* brand = head + at;
      if (memcmp(brand, "avif", 4) == 0 || memcmp(brand, "avis", 4) == 0) {
        return &avif_format;
      }
      if (memcmp(brand, "heic", 4) == 0 || memcmp(brand, "heix", 4) == 0 ||
          memcmp(brand, "heim", 4) == 0 || memcmp(brand, "heis", 4) == 0) {
        return &heic_format;
      }
    }
  }
  return nullptr;
}

// The Qt that process pid has loaded: its major version (5 or 6) and the
// folder of its core library; 0 when it has none.
int loaded_qt(unsigned long pid, std::string& library_dir) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/maps").c_str(),
                           &text, &length, nullptr)) {
    return 0;
  }
  const std::string maps(text, length);
  g_free(text);
  for (size_t start = 0; start < maps.size();) {
    size_t end = maps.find('\n', start);
    if (end == std::string::npos) end = maps.size();
    const size_t slash = maps.rfind('/', end);
    // The path is the line's last field and starts with its first '/'.
    const size_t path = maps.find('/', start);
    if (slash != std::string::npos && slash >= start && path <= slash) {
      const std::string name = maps.substr(slash + 1, end - slash - 1);
      for (const int major : {5, 6}) {
        const std::string core = "libQt" + std::to_string(major) + "Core.so";
        if (name.compare(0, core.size(), core) == 0 &&
            (name.size() == core.size() || name[core.size()] == '.')) {
          library_dir = maps.substr(path, slash - path);
          return major;
        }
      }
    }
    start = end + 1;
  }
  return 0;
}

bool is_dir(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether folder holds a regular file whose name holds one of format's marks.
bool holds_plugin(const std::string& folder, const qt_format& format) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    bool marked = false;
    for (const char* mark : format.file_marks) {
      if (mark != nullptr && name.find(mark) != std::string::npos) {
        marked = true;
      }
    }
    struct stat status {};
    if (marked && stat((folder + "/" + name).c_str(), &status) == 0 &&
        S_ISREG(status.st_mode) && status.st_size > 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The package that brings format's plugin for Qt major.
std::string package_for(const qt_format& format, int major) {
  if (format.from_kde) {
    return major == 5 ? "kimageformat-plugins" : "kimageformat6-plugins";
  }
  return "qt" + std::to_string(major) + "-image-formats-plugins";
}

}  // namespace

bool lacks_qt_image_plugin(unsigned long pid, const std::string& path,
                           const char* desktop, std::string& why) {
  unsigned char head[head_bytes];
  ssize_t got = -1;
  {
    const fd_closer fd{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) return false;
    got = pread(fd.fd, head, sizeof head, 0);
  }
  if (got <= 0) return false;
  const qt_format* format = plugin_format(head, static_cast<size_t>(got));
  if (format == nullptr) return false;
  std::string library_dir;
  const int major = loaded_qt(pid, library_dir);
  if (major == 0) return false;
  // Paths as the desktop sees them, in its own mount namespace.
  std::string root = "/proc/" + std::to_string(pid) + "/root";
  if (!is_dir(root + "/")) {
    root.clear();
  } else if (gchar* link = g_file_read_link(root.c_str(), nullptr)) {
    // A desktop whose root lies elsewhere in this program's view (a chroot,
    // another mount namespace) has its maps written from here too.
    const std::string inside = std::string(link) + "/";
    g_free(link);
    if (inside != "//" && library_dir.compare(0, inside.size(), inside) == 0) {
      library_dir.erase(0, inside.size() - 1);
    }
  }
  const std::string qt = "qt" + std::to_string(major);
  // Qt's own plugin folder (Debian's, Fedora's, Arch's Qt 6: LIBDIR/qtN;
  // Arch's Qt 5: LIBDIR/qt).
  std::vector<std::string> folders;
  for (const std::string& own :
       {library_dir + "/" + qt + "/plugins", library_dir + "/qt/plugins"}) {
    if (is_dir(root + own + "/imageformats")) folders.push_back(own);
  }
  // Without it this is not a Qt laid out as expected: nothing is judged.
  if (folders.empty()) return false;
  std::vector<std::string> env;
  if (process_environment(pid, env)) {
    const std::string extra = environment_value(env, "QT_PLUGIN_PATH");
    for (size_t start = 0; start <= extra.size();) {
      size_t end = extra.find(':', start);
      if (end == std::string::npos) end = extra.size();
      if (end > start && extra[start] == '/') {
        folders.push_back(extra.substr(start, end - start));
      }
      start = end + 1;
    }
  }
  for (const std::string& folder : folders) {
    if (holds_plugin(root + folder + "/imageformats", *format)) return false;
  }
  why = std::string(desktop) + " needs the package " +
        package_for(*format, major) + " to show " + format->name +
        " pictures (Qt " + std::to_string(major) + "'s " + format->usual_file +
        " is not installed)";
  return true;
}
