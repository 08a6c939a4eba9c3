#include "linux/monitor_group.h"

#include <algorithm>

namespace {

constexpr size_t none = static_cast<size_t>(-1);

size_t index_of(const std::vector<std::string>& sorted,
                const std::string& name) {
  if (name.empty()) return none;
  const auto at = std::find(sorted.begin(), sorted.end(), name);
  return at == sorted.end() ? none : static_cast<size_t>(at - sorted.begin());
}

// The first count usable pictures met walking from start by step (+1 or -1)
// round the circle, start itself last.
std::vector<size_t> walk(const std::vector<std::string>& sorted, size_t start,
                         bool forward, size_t count,
                         const std::function<bool(size_t)>& usable) {
  const size_t n = sorted.size();
  std::vector<size_t> found;
  for (size_t k = 1; k <= n && found.size() < count; ++k) {
    const size_t i = forward ? (start + k) % n : (start + n - k % n) % n;
    if (usable(i)) found.push_back(i);
  }
  return found;
}

// Pictures for the monitors in random order: each monitor one no monitor
// showed before while there are such, else one it did not show itself,
// all different while the folder has enough.
std::vector<size_t> random_group(const std::vector<std::string>& sorted,
                                 const group_request& request,
                                 const std::function<bool(size_t)>& usable) {
  const auto shown_before = [&](size_t i) {
    return std::find(request.shown.begin(), request.shown.end(), sorted[i]) !=
           request.shown.end();
  };
  std::vector<size_t> order;
  for (size_t i : request.random_order)
    if (i < sorted.size() && !shown_before(i)) order.push_back(i);
  for (size_t i : request.random_order)
    if (i < sorted.size() && shown_before(i)) order.push_back(i);
  const auto showed = [&](size_t monitor, size_t i) {
    return monitor < request.shown.size() &&
           request.shown[monitor] == sorted[i];
  };
  std::vector<size_t> group;
  std::vector<bool> taken(order.size(), false);
  for (size_t monitor = 0; monitor < request.monitors; ++monitor) {
    size_t pick = none;
    for (int pass = 0; pass < 2 && pick == none; ++pass) {
      for (size_t k = 0; k < order.size(); ++k) {
        if (taken[k] || (pass == 0 && showed(monitor, order[k]))) continue;
        if (!usable(order[k])) {
          taken[k] = true;
          continue;
        }
        pick = k;
        break;
      }
    }
    if (pick == none) break;
    taken[pick] = true;
    group.push_back(order[pick]);
  }
  // A monitor left with its own picture swaps with one whose picture and
  // past differ from it: always possible when all N are different.
  if (group.size() == request.monitors) {
    for (size_t m = 0; m < group.size(); ++m) {
      if (!showed(m, group[m])) continue;
      for (size_t j = 0; j < group.size(); ++j) {
        if (j != m && !showed(m, group[j]) && !showed(j, group[m])) {
          std::swap(group[m], group[j]);
          break;
        }
      }
    }
  }
  return group;
}

}  // namespace

std::vector<size_t> choose_group(const std::vector<std::string>& sorted,
                                 const group_request& request,
                                 const std::function<bool(size_t)>& usable) {
  if (sorted.empty() || request.monitors == 0) return {};
  const size_t n = sorted.size();
  std::vector<size_t> group;
  const size_t place = index_of(sorted, request.place);
  switch (request.choice) {
    case picture_choice::random:
      group = random_group(sorted, request, usable);
      break;
    case picture_choice::next:
      // From the first with no place: the walk starts just before it.
      group = walk(sorted, place == none ? n - 1 : place, true,
                   request.monitors, usable);
      break;
    case picture_choice::previous:
    case picture_choice::last: {
      size_t from = request.choice == picture_choice::previous
                        ? index_of(sorted, request.first)
                        : none;
      if (request.choice == picture_choice::previous && from == none)
        from = place;
      // With nothing to go back from, as a plain run: from the last.
      group = walk(sorted, from == none ? 0 : from, false, request.monitors,
                   usable);
      std::reverse(group.begin(), group.end());
      break;
    }
  }
  if (group.empty()) return group;
  const size_t found = group.size();
  for (size_t i = found; i < request.monitors; ++i)
    group.push_back(group[i % found]);
  return group;
}
