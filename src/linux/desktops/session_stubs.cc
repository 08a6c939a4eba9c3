#include <string.h>

#include <string>
#include <vector>

#include "linux/desktop.h"
#include "linux/desktops/module_file.h"
#include "linux/notify.h"
#include "linux/session_bus.h"
#include "linux/session_module/names.h"
#include "linux/session_module/session_module.h"

// The program's rows of the back ends in the session module: each stands for
// the module's row of the same first session name, which session_desktop
// hands the apply pass once the module is loaded. Their own set and check,
// for a back end reached through another's (bare X11's handover), load the
// module and pass the call on.

namespace {

// The module's file, fixed at build time; looked for as the X module is,
// in the same folder.
constexpr char module_file[] = FOLDERWALL_SESSION_MODULE_FILE;

const session_module* open_module(std::string& why) {
  const auto opener = reinterpret_cast<session_module_opener>(
      open_module_symbol(module_file, session_module_symbol, why));
  return opener != nullptr ? opener() : nullptr;
}

// The module's row that stand_in stands for; nullptr with the reason in why
// when the module cannot be loaded or lacks it.
const desktop_backend* module_row(const desktop_backend& stand_in,
                                  std::string& why) {
  const session_module* module = load_session_module(why);
  if (module == nullptr) return nullptr;
  for (const desktop_backend* const* row = module->desktops; *row != nullptr;
       ++row) {
    if (strcmp((*row)->session_names[0], stand_in.session_names[0]) == 0)
      return *row;
  }
  why = std::string("a part of folderwall is damaged (no ") + stand_in.name +
        " in its session module): reinstall folderwall";
  return nullptr;
}

template <const desktop_backend& stand_in>
set_result set_through_module(const std::string& image_path, std::string& why) {
  const desktop_backend* row = module_row(stand_in, why);
  return row != nullptr ? row->set_wallpaper(image_path, why)
                        : set_result::unreached;
}

// The module's check; none when it cannot be loaded, whose reason the set
// then gives.
template <const desktop_backend& stand_in>
bool checked_through_module(const std::string& image_path, std::string& why) {
  std::string not_loaded;
  const desktop_backend* row = module_row(stand_in, not_loaded);
  return row != nullptr && row->cannot_take != nullptr &&
         row->cannot_take(image_path, why);
}

template <const desktop_backend& stand_in>
constexpr desktop_backend stand_in_row(const char* name,
                                       const char* const* session_names) {
  return {name, session_names, set_through_module<stand_in>,
          checked_through_module<stand_in>, false};
}

// The module's monitors and per-monitor set, for the rows whose back ends
// have them (XFCE, KDE Plasma), reached through bare X11's handover.
template <const desktop_backend& stand_in>
set_result listed_through_module(std::vector<desktop_monitor>& monitors,
                                 std::string& why) {
  const desktop_backend* row = module_row(stand_in, why);
  if (row != nullptr && row->list_monitors == nullptr) {
    why = std::string("a part of folderwall is damaged (no monitors of ") +
          stand_in.name + " in its session module): reinstall folderwall";
    return set_result::unreached;
  }
  return row != nullptr ? row->list_monitors(monitors, why)
                        : set_result::unreached;
}

template <const desktop_backend& stand_in>
set_result set_each_through_module(const std::vector<desktop_monitor>& monitors,
                                   const std::vector<std::string>& paths,
                                   size_t& failed, std::string& why) {
  const desktop_backend* row = module_row(stand_in, why);
  if (row != nullptr && row->set_per_monitor == nullptr) {
    why = std::string("a part of folderwall is damaged (no monitors of ") +
          stand_in.name + " in its session module): reinstall folderwall";
    return set_result::unreached;
  }
  return row != nullptr ? row->set_per_monitor(monitors, paths, failed, why)
                        : set_result::unreached;
}

template <const desktop_backend& stand_in>
constexpr desktop_backend stand_in_row_per_monitor(
    const char* name, const char* const* session_names) {
  return {name,
          session_names,
          set_through_module<stand_in>,
          checked_through_module<stand_in>,
          false,
          true,
          false,
          listed_through_module<stand_in>,
          set_each_through_module<stand_in>};
}

}  // namespace

const session_module* load_session_module(std::string& why) {
  static std::string failure;
  static const session_module* const module = open_module(failure);
  if (module == nullptr) why = failure;
  return module;
}

// Not over the session bus until the module's own row is in use: a module
// that cannot be loaded is said to be missing, whether a bus is there or not.
const desktop_backend gnome_desktop =
    stand_in_row<gnome_desktop>("GNOME", gnome_names);
const desktop_backend cinnamon_desktop =
    stand_in_row<cinnamon_desktop>("Cinnamon", cinnamon_names);
const desktop_backend mate_desktop =
    stand_in_row<mate_desktop>("MATE", mate_names);
const desktop_backend xfce_desktop =
    stand_in_row_per_monitor<xfce_desktop>("XFCE", xfce_names);
const desktop_backend kde_desktop =
    stand_in_row_per_monitor<kde_desktop>("KDE Plasma", kde_names);
const desktop_backend lxqt_desktop =
    stand_in_row<lxqt_desktop>("LXQt", lxqt_names);
const desktop_backend lubuntu_desktop =
    stand_in_row<lubuntu_desktop>("Lubuntu", lubuntu_names);

const desktop_backend* in_session_module(const desktop_backend* desktop) {
  for (const desktop_backend* stand_in :
       {&gnome_desktop, &cinnamon_desktop, &mate_desktop, &xfce_desktop,
        &kde_desktop, &lxqt_desktop, &lubuntu_desktop}) {
    if (desktop == stand_in) {
      std::string not_loaded;
      const desktop_backend* row = module_row(*stand_in, not_loaded);
      return row != nullptr ? row : stand_in;
    }
  }
  return desktop;
}

void start_connecting_session_bus(const desktop_backend* desktop) {
  if (desktop == nullptr || !desktop->reached_over_session_bus ||
      !desktop->connect_bus_early || !session_bus_address()) {
    return;
  }
  std::string not_loaded;
  if (const session_module* module = load_session_module(not_loaded))
    module->start_connecting_bus();
}

bool session_bus_reachable() {
  std::string not_loaded;
  const session_module* module = load_session_module(not_loaded);
  return module != nullptr && module->bus_reachable();
}

void send_notification(const char* summary, const std::string& body) {
  std::string not_loaded;
  if (const session_module* module = load_session_module(not_loaded))
    module->send_notification(summary, body);
}
