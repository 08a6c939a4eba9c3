#include "linux/state/rotation.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/image_scan.h"
#include "common/run.h"
#include "linux/apply.h"
#include "linux/desktop.h"
#include "linux/monitor_group.h"
#include "linux/notify.h"
#include "linux/picture_order.h"
#include "linux/report.h"
#include "linux/state/folder_state.h"

namespace {

// Fills words from the kernel's generator (getrandom), never from the time.
bool system_random(uint64_t* words, size_t count) {
  auto* bytes = reinterpret_cast<unsigned char*>(words);
  size_t size = count * sizeof(uint64_t);
  while (size > 0) {
    const ssize_t got = getrandom(bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// A uniform index below bound from word, drawing again (rarely) where the
// word falls in the range a modulo would favour.
std::optional<size_t> uniform_below(uint64_t word, size_t bound) {
  const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  while (word >= limit) {
    if (!system_random(&word, 1)) return std::nullopt;
  }
  return static_cast<size_t>(word % bound);
}

// The folder's place cannot be kept, so the next run repeats: said on
// standard error and, with --notify, in a notification even when the
// wallpaper changes.
void report_place_not_kept(const std::string& why) {
  report("cannot keep this folder's place in " + printable(state_dir()) + ": " +
         printable(why));
  notify_even_when_changed();
}

// Ends the lock on every path out of the run.
struct state_guard {
  folder_state state;
  ~state_guard() { unlock_folder_state(state); }
};

// The order --next tries the pictures in: those after current in sorted (in
// Windows' order), round to current itself; all of sorted from the first
// when current is not among them. Views of sorted's names.
std::vector<std::string_view> next_candidates(
    const std::vector<std::string>& sorted, const std::string& current) {
  const auto at = std::find(sorted.begin(), sorted.end(), current);
  if (current.empty() || at == sorted.end()) {
    return {sorted.begin(), sorted.end()};
  }
  std::vector<std::string_view> candidates(at + 1, sorted.end());
  candidates.insert(candidates.end(), sorted.begin(), at + 1);
  return candidates;
}

// The order --previous tries them in: those before current in sorted,
// backwards, round to current itself; from the last (a plain run's order)
// when current is not among them.
std::vector<std::string_view> previous_candidates(
    const std::vector<std::string>& sorted, const std::string& current) {
  const auto at = std::find(sorted.begin(), sorted.end(), current);
  if (current.empty() || at == sorted.end()) {
    return {sorted.rbegin(), sorted.rend()};
  }
  std::vector<std::string_view> candidates(std::make_reverse_iterator(at),
                                           sorted.rend());
  candidates.insert(candidates.end(), sorted.rbegin(),
                    std::make_reverse_iterator(at));
  return candidates;
}

// Every index of sorted in a uniformly random order; false when the system
// gives no randomness.
bool random_order(size_t count, std::vector<size_t>& order) {
  order.resize(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::vector<uint64_t> words(count);
  if (!system_random(words.data(), words.size())) return false;
  for (size_t i = count; i > 1; --i) {
    const std::optional<size_t> j = uniform_below(words[i - 1], i);
    if (!j) return false;
    std::swap(order[i - 1], order[*j]);
  }
  return true;
}

// The order --random tries them in: every picture but current in a uniformly
// random order, then current; views of sorted's names. False when the
// system gives no randomness.
bool random_candidates(const std::vector<std::string>& sorted,
                       const std::string& current,
                       std::vector<std::string_view>& candidates) {
  candidates.clear();
  const std::string* current_name = nullptr;
  for (const std::string& name : sorted) {
    if (name == current) {
      current_name = &name;
    } else {
      candidates.push_back(name);
    }
  }
  // Fisher-Yates, one word of randomness per place.
  std::vector<uint64_t> words(candidates.size());
  if (!system_random(words.data(), words.size())) return false;
  for (size_t i = candidates.size(); i > 1; --i) {
    const std::optional<size_t> j = uniform_below(words[i - 1], i);
    if (!j) return false;
    std::swap(candidates[i - 1], candidates[*j]);
  }
  if (current_name != nullptr) candidates.push_back(*current_name);
  return true;
}

}  // namespace

int run_from_state(picture_choice choice, bool per_monitor, int* folder_error) {
  const std::optional<std::string> current_dir = read_working_dir();
  if (!current_dir) {
    if (folder_error != nullptr) *folder_error = errno;
    return status_folder_unreadable;
  }
  // A plain run, one per monitor too, neither reads nor writes the place.
  const bool keeps_place = choice != picture_choice::last;
  state_guard guard;
  std::string why;
  const bool locked =
      keeps_place && lock_folder_state(*current_dir, guard.state, why);
  if (keeps_place && !locked) report_place_not_kept(why);
  const std::string current = read_current_picture(guard.state);
  left_out_files left_out;
  std::optional<std::vector<std::string>> image_files =
      collect_image_files(*current_dir, &left_out);
  if (!image_files) {
    if (folder_error != nullptr) *folder_error = errno;
    return status_folder_unreadable;
  }
  sort_in_windows_order(*image_files);
  const desktop_backend* desktop = session_desktop();
  if (per_monitor && desktop != nullptr && desktop->list_monitors != nullptr) {
    group_request request;
    request.choice = choice;
    request.place = current;
    const monitor_pictures before = read_monitor_pictures(guard.state, current);
    if (!before.empty()) request.first = before.front().second;
    if (choice == picture_choice::random &&
        !random_order(image_files->size(), request.random_order)) {
      report(std::string("cannot get random numbers from the system: ") +
             strerror(errno));
      return status_internal_error;
    }
    monitor_pictures after;
    const int status = apply_per_monitor(*current_dir, *image_files, request,
                                         before, &after, left_out);
    // The monitors' record first: until the place names its last picture,
    // it counts for nothing.
    if (status == status_ok && locked && !after.empty() &&
        (!write_monitor_pictures(guard.state, after, why) ||
         !write_current_picture(guard.state, after.back().second, why))) {
      report_place_not_kept(why);
    }
    return status;
  }
  std::vector<std::string_view> candidates;
  if (choice == picture_choice::random) {
    if (!random_candidates(*image_files, current, candidates)) {
      report(std::string("cannot get random numbers from the system: ") +
             strerror(errno));
      return status_internal_error;
    }
  } else if (choice == picture_choice::next) {
    candidates = next_candidates(*image_files, current);
  } else {
    // --previous, or a plain run's order where current is "".
    candidates = previous_candidates(*image_files, current);
  }
  std::string chosen;
  const int status =
      apply_first_showable(*current_dir, candidates, left_out, &chosen);
  if (status == status_ok && per_monitor && !chosen.empty()) {
    report(std::string(desktop->name) +
           " shows one picture on every monitor: " + printable(chosen) +
           " is on all of them");
  }
  if (status == status_ok && locked && !chosen.empty()) {
    forget_monitor_pictures(guard.state);
    if (!write_current_picture(guard.state, chosen, why))
      report_place_not_kept(why);
  }
  return status;
}
