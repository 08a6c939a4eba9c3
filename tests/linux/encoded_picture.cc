/*
 * Runs command-line encoders on a one-colour PNG to make test pictures, and works out what
 * GdkPixbuf can load on this machine. An encoded_kind picks the encoder's arguments, the mime type
 * and the words for a missing loader. The encoder's source picture and its log lie beside the
 * target and are removed whether or not it succeeds. The mime type of a kind is what
 * gdk_pixbuf_takes looks for among the formats GdkPixbuf lists.
 */
#include "encoded_picture.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glob.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "picture_support.h"

extern char** environ;

const char* encoder_name(encoded_kind kind) {
  switch (kind) {
    case encoded_kind::avif:
    case encoded_kind::avif_grid:
      return "avifenc";
    case encoded_kind::heic:
      return "heif-enc";
    case encoded_kind::jxl:
    case encoded_kind::jxl_container:
      return "cjxl";
  }
  return "";
}

bool make_encoded_picture(const std::string& path, encoded_kind kind, int width,
                          int height, uint32_t rgb, std::string& why) {
  const std::string source = path + ".source.png";
  const std::string log = path + ".log";
  make_picture(source, rgb, width, height, "png");
  std::vector<std::string> argv;
  switch (kind) {
    case encoded_kind::avif:
      argv = {"avifenc", source, path};
      break;
    case encoded_kind::avif_grid:
      argv = {"avifenc", "--grid", "2x2", source, path};
      break;
    case encoded_kind::heic:
      argv = {"heif-enc", "-o", path, source};
      break;
    case encoded_kind::jxl:
      argv = {"cjxl", source, path, "--container=0"};
      break;
    case encoded_kind::jxl_container:
      argv = {"cjxl", source, path, "--container=1"};
      break;
  }
  // Large pictures at the encoders' fastest settings: seconds, not minutes.
  if (int64_t{width} * height > (int64_t{1} << 22)) {
    // 2048 x 2048 is exactly 1 << 22 and keeps the default settings; one more column gets these.
    // They go in right after the program's name, so a grid runs as avifenc -s 10 -j all --grid 2x2
    // source path.
    const std::vector<std::string> fast =
        kind == encoded_kind::heic
            ? std::vector<std::string>{"-p", "preset=ultrafast"}
        : kind == encoded_kind::jxl || kind == encoded_kind::jxl_container
            ? std::vector<std::string>{"-e", "1"}
            : std::vector<std::string>{"-s", "10", "-j", "all"};
    argv.insert(argv.begin() + 1, fast.begin(), fast.end());
  }
  // These pointers lead into argv's own strings, so argv must not change from here until the
  // spawn. The null ends the list for posix_spawnp.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries these out in order: stdout must be the log before stderr is made a copy of
  // it.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int status = -1;
  const int spawned =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Waiting first means the log is complete when it is read below.
  if (spawned == 0) waitpid(pid, &status, 0);
  std::ostringstream words;
  words << std::ifstream(log).rdbuf();
  unlink(log.c_str());
  unlink(source.c_str());
  // An exit status of 0 is not enough: the picture must also be there to read.
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      access(path.c_str(), R_OK) != 0) {
    why = std::string(encoder_name(kind)) +
          (spawned != 0 ? " is not installed" : " failed: " + words.str());
    return false;
  }
  return true;
}

std::string loaders_cache_without(const std::string& dir,
                                  const std::vector<std::string>& marks) {
  std::string system;
  if (const char* set = getenv("GDK_PIXBUF_MODULE_FILE")) {
    system = set;
  } else {
    glob_t found{};
    if (glob("/usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders.cache", 0, nullptr,
             &found) == 0 &&
        found.gl_pathc > 0) {
      system = found.gl_pathv[0];
    }
    globfree(&found);
  }
  // Entries are separated by blank lines; each starts with its module's
  // quoted path.
  std::istringstream in(read_bytes(system));
  std::string kept, entry, line;
  // Only the file name in the entry's first line is searched, from its last slash to the line's
  // end: mark "avif" drops a module "/x/avif-loader.so" but not one that merely lies in a
  // directory /avif/ or lists image/avif further down. An entry not starting with a quote, such as
  // leading # comments, is kept.
  const auto flush = [&]() {
    const size_t end = entry.find('\n');
    const size_t slash = entry.rfind('/', end);
    bool marked = false;
    for (const std::string& mark : marks) {
      if (entry[0] == '"' && slash != std::string::npos &&
          entry.substr(slash, end - slash).find(mark) != std::string::npos) {
        marked = true;
      }
    }
    if (!marked) kept += entry;
    entry.clear();
  };
  while (std::getline(in, line)) {
    // getline strips the newline, so it is put back; the blank line stays with its entry and keeps
    // the entries apart in the copy.
    entry += line + "\n";
    if (line.empty()) flush();
  }
  // The last entry may have no blank line after it; if it had one, entry is empty and this adds
  // nothing.
  flush();
  const std::string path = dir + "/loaders.cache";
  write_bytes(path, kept);
  return path;
}

const char* mime_type_of(encoded_kind kind) {
  return kind == encoded_kind::avif || kind == encoded_kind::avif_grid
             ? "image/avif"
         : kind == encoded_kind::heic ? "image/heif"
                                      : "image/jxl";
}

bool gdk_pixbuf_takes(const char* mime) {
  bool found = false;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* f = formats; f != nullptr; f = f->next) {
    gchar** mimes = gdk_pixbuf_format_get_mime_types(
        static_cast<GdkPixbufFormat*>(f->data));
    for (gchar** m = mimes; *m != nullptr; ++m) {
      if (strcmp(*m, mime) == 0) found = true;
    }
    // The mime types are a copy to free here, while of the formats only the list is ours:
    // GdkPixbuf keeps the formats themselves.
    g_strfreev(mimes);
  }
  g_slist_free(formats);
  return found;
}

std::string missing_loader_words(encoded_kind kind) {
  switch (kind) {
    case encoded_kind::avif:
    case encoded_kind::avif_grid:
      return "AVIF pictures need the package libavif-gdk-pixbuf, not "
             "installed here";
    case encoded_kind::heic:
      return "HEIC and HEIF pictures need the package heif-gdk-pixbuf, not "
             "installed here";
    case encoded_kind::jxl:
    case encoded_kind::jxl_container:
      break;
  }
  // rfind from position 0 tests the prefix alone, so "12.5" matches and "13.1" does not.
  return read_bytes("/etc/debian_version").rfind("12.", 0) == 0
             ? "JPEG XL pictures cannot be shown here: Debian 12 has no "
               "GdkPixbuf loader for them"
             : "JPEG XL pictures need the package libjxl-gdk-pixbuf, not "
               "installed here";
}

bool near_encoded_colour(std::optional<uint32_t> seen, uint32_t want) {
  if (!seen) return false;
  // Each channel is judged by itself, as ints so that the differences can be negative: for a
  // wanted 0x33 (51), 43 to 59 pass and 60 fails.
  for (const int shift : {16, 8, 0}) {
    const int a = (*seen >> shift) & 0xff, b = (want >> shift) & 0xff;
    if (a - b > 8 || b - a > 8) return false;
  }
  return true;
}
