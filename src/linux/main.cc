#include <glib.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/report.h"

namespace {

constexpr char usage[] =
    "Usage: folderwall [--help | --version]\n"
    "Run in a folder of pictures: makes the last picture in it that can be\n"
    "shown the wallpaper of the desktop you are signed in to (GNOME, Ubuntu,\n"
    "Budgie, Cinnamon, MATE, XFCE, KDE Plasma, sway or a bare X11 window\n"
    "manager). It takes no folder argument: cd into the folder first.\n"
    "\n"
    "Exit status: 0 set (or no picture in the folder), 1 folder unreadable,\n"
    "2 no picture could be set, 3 internal error, 4 no supported desktop,\n"
    "64 usage error.\n";

// GLib's and dconf's own warnings, in the program's one-line form (or held
// for a refusal's reason: see held_warnings).
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields,
                           gsize n_fields, gpointer) {
  if (!(level &
        (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
    return g_log_writer_default(level, fields, n_fields, nullptr);
  }
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < n_fields; ++i) {
    if (strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
      domain = static_cast<const char*>(fields[i].value);
    } else if (strcmp(fields[i].key, "MESSAGE") == 0) {
      message = static_cast<const char*>(fields[i].value);
    }
  }
  log_warning(domain, message);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(usage, stdout);
    return fflush(stdout) == 0 ? status_ok : status_internal_error;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    fputs("folderwall " FOLDERWALL_VERSION "\n", stdout);
    return fflush(stdout) == 0 ? status_ok : status_internal_error;
  }
  // "folderwall ~/Pictures" must not quietly set the current folder instead.
  if (argc > 1) {
    fprintf(stderr,
            "folderwall: unexpected argument '%s': run it inside the folder, "
            "with no arguments\nTry 'folderwall --help'.\n",
            printable(argv[1]).c_str());
    return status_usage;
  }
  g_log_set_writer_func(write_log, nullptr, nullptr);
  try {
    int folder_error = 0;
    const int status = run_folderwall(&folder_error);
    if (status == status_folder_unreadable) {
      fprintf(stderr, "folderwall: cannot read the current folder: %s\n",
              strerror(folder_error));
    }
    return status;
  } catch (const std::bad_alloc&) {
    fputs("folderwall: out of memory\n", stderr);
  } catch (...) {
    fputs("folderwall: internal error\n", stderr);
  }
  return status_internal_error;
}
