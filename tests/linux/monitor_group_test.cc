/*
 * Checks choose_group, which picks one picture for each monitor, against tables of folders,
 * requests and pictures that cannot be shown. The group comes back as positions in the sorted
 * list, leftmost monitor first, and the tests turn these into names before comparing. The next,
 * previous and last choices have one right answer per row. The random choice takes its order from
 * the request, so its tests can walk through every permutation and check rules that must hold for
 * each of them.
 */
#include "linux/monitor_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// In sorted order, as choose_group gets its list. With one-letter names, two names run together
// still tell one ordered pair from another.
const std::vector<std::string> five = {"a", "b", "c", "d", "e"};

// An empty place means that no place is known, and an empty first that only the place is. The
// random tests fill in shown and random_order on the result themselves.
group_request ask(picture_choice choice, size_t monitors,
                  const std::string& place = "",
                  const std::string& first = "") {
  group_request request;
  request.choice = choice;
  request.monitors = monitors;
  request.place = place;
  request.first = first;
  return request;
}

// Each row: the pictures (in Windows' order), the request, those that
// cannot be shown, and the pictures wanted from the leftmost monitor on.
TEST(ChooseGroup, EachChoiceGivesItsPicturesLeftmostFirst) {
  struct row {
    const char* what;
    std::vector<std::string> sorted;
    group_request request;
    std::set<std::string> unusable;
    std::string wanted;  // names joined by spaces, "" for none
  };
  using pc = picture_choice;
  // With place "d" on three monitors, next starts at e and wraps to a and b. Previous counts back
  // from first when it has one: first "c" on two monitors reaches b, then a, and the answer still
  // reads "a b" from the left. With only b and e showable, four monitors get "b e b e".
  const row rows[] = {
      {"plain: the last two, the last on the right",
       five,
       ask(pc::last, 2),
       {},
       "d e"},
      {"plain: three monitors", five, ask(pc::last, 3), {}, "c d e"},
      {"plain: one monitor is a plain run", five, ask(pc::last, 1), {}, "e"},
      {"plain: a picture in the middle of the group passed over",
       five,
       ask(pc::last, 3),
       {"d"},
       "b c e"},
      {"plain: the last one passed over", five, ask(pc::last, 2), {"e"}, "c d"},
      {"plain: fewer pictures than monitors repeat from the first",
       {"a", "b"},
       ask(pc::last, 3),
       {},
       "a b a"},
      {"plain: one picture on four monitors",
       {"a"},
       ask(pc::last, 4),
       {},
       "a a a a"},
      {"plain: fewer showable than monitors",
       five,
       ask(pc::last, 4),
       {"a", "c", "d"},
       "b e b e"},
      {"plain: none showable",
       five,
       ask(pc::last, 2),
       {"a", "b", "c", "d", "e"},
       ""},
      {"next: no place yet, the first ones", five, ask(pc::next, 2), {}, "a b"},
      {"next: after the place", five, ask(pc::next, 2, "b"), {}, "c d"},
      {"next: wraps to the first", five, ask(pc::next, 3, "d"), {}, "e a b"},
      {"next: from the last, the first ones",
       five,
       ask(pc::next, 2, "e"),
       {},
       "a b"},
      {"next: a place that is gone is none",
       five,
       ask(pc::next, 2, "zz"),
       {},
       "a b"},
      {"next: passes over one that cannot be shown",
       five,
       ask(pc::next, 2, "a"),
       {"c"},
       "b d"},
      {"next: more monitors than pictures, the place itself last",
       {"a", "b", "c"},
       ask(pc::next, 4, "b"),
       {},
       "c a b c"},
      {"previous: the group before the first of the shown one",
       five,
       ask(pc::previous, 2, "d", "c"),
       {},
       "a b"},
      {"previous: only the place known, the ones before it",
       five,
       ask(pc::previous, 2, "d"),
       {},
       "b c"},
      {"previous: wraps to the last",
       five,
       ask(pc::previous, 3, "e", "b"),
       {},
       "d e a"},
      {"previous: no place, the plain run's",
       five,
       ask(pc::previous, 2),
       {},
       "d e"},
      {"previous: passes over one that cannot be shown",
       five,
       ask(pc::previous, 2, "e", "d"),
       {"b"},
       "a c"},
      {"previous: a first that is gone goes back from the place",
       five,
       ask(pc::previous, 1, "c", "zz"),
       {},
       "b"},
  };
  for (const row& r : rows) {
    // The positions the callback was asked about, in order, so that the number of checks can be
    // tested as well as the answer.
    std::vector<size_t> asked;
    const std::vector<size_t> group =
        choose_group(r.sorted, r.request, [&](size_t i) {
          asked.push_back(i);
          return r.unusable.count(r.sorted[i]) == 0;
        });
    std::string names;
    // An empty group leaves names empty, which is what the row with nothing showable wants.
    for (size_t i : group) names += (names.empty() ? "" : " ") + r.sorted[i];
    EXPECT_EQ(names, r.wanted) << r.what;
    // The walk stops once it has enough: a plain run on two monitors
    // checks two pictures, not the folder.
    if (r.unusable.empty() && r.sorted.size() > r.request.monitors) {
      // The count is exact only under this condition: a picture passed over costs a further check,
      // and a folder no larger than the group may repeat pictures.
      EXPECT_EQ(asked.size(), r.request.monitors) << r.what;
    }
  }
}

// --random: every random order of the pictures, with what the monitors
// showed before; each row holds for all of them.
TEST(ChooseGroup, RandomGivesEachMonitorOneItDidNotShow) {
  struct row {
    const char* what;
    std::vector<std::string> sorted;
    // Its length is also the number of monitors asked for; "" is a monitor with nothing recorded.
    std::vector<std::string> shown;  // per monitor
    std::set<std::string> unusable;
    bool all_different;
    // False where the folder has too few: with a, b, c and monitors showing a and b, only c is
    // fresh, so at least one monitor must take what the other showed.
    bool all_fresh;  // none that any monitor showed
  };
  const row rows[] = {
      {"enough pictures: none shown before", five, {"a", "b"}, {}, true, true},
      {"exactly as many as monitors: each moves",
       {"a", "b", "c"},
       {"a", "b", "c"},
       {},
       true,
       false},
      {"two pictures, two monitors: they swap",
       {"a", "b"},
       {"a", "b"},
       {},
       true,
       false},
      {"one fresh picture for two: no monitor keeps its own",
       {"a", "b", "c"},
       {"a", "b"},
       {},
       true,
       false},
      {"nothing shown before", five, {"", "", ""}, {}, true, true},
      {"an old run's place on every monitor", five, {"c", "c"}, {}, true, true},
      {"unusable ones never chosen", five, {"a", "b"}, {"c", "d"}, true, false},
  };
  for (const row& r : rows) {
    // Must begin in ascending order, since next_permutation returns false on coming back to it;
    // from any other start the earlier orders would be left out. Five pictures give 120 orders.
    std::vector<size_t> order(r.sorted.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    do {
      group_request request = ask(picture_choice::random, r.shown.size());
      request.shown = r.shown;
      request.random_order = order;
      const std::vector<size_t> group = choose_group(
          r.sorted, request,
          [&](size_t i) { return r.unusable.count(r.sorted[i]) == 0; });
      std::string order_text;
      for (size_t i : order) order_text += r.sorted[i];
      const std::string what = std::string(r.what) + ", order " + order_text;
      // Fatal, because the loop below uses positions in group to index r.shown.
      ASSERT_EQ(group.size(), r.shown.size()) << what;
      std::set<size_t> distinct(group.begin(), group.end());
      if (r.all_different) {
        EXPECT_EQ(distinct.size(), group.size()) << what;
      }
      for (size_t m = 0; m < group.size(); ++m) {
        const std::string& name = r.sorted[group[m]];
        // Holds in every row, even where pictures are scarce: no monitor keeps its own picture. An
        // empty record matches no name, so it forbids nothing.
        EXPECT_NE(name, r.shown[m]) << what << ", monitor " << m;
        EXPECT_EQ(r.unusable.count(name), 0u) << what;
        for (const std::string& before : r.shown) {
          if (r.all_fresh) {
            EXPECT_NE(name, before) << what << ", monitor " << m;
          }
        }
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// The random order decides: over every order each picture reaches each
// monitor, so the choice is not fixed by the folder.
TEST(ChooseGroup, RandomFollowsTheOrderItIsGiven) {
  std::set<std::string> seen;
  std::vector<size_t> order = {0, 1, 2, 3, 4};
  do {
    group_request request = ask(picture_choice::random, 2);
    // shown stays empty here, so the order alone is what varies between the calls.
    request.random_order = order;
    const std::vector<size_t> group =
        choose_group(five, request, [](size_t) { return true; });
    ASSERT_EQ(group.size(), 2u);
    seen.insert(five[group[0]] + five[group[1]]);
  } while (std::next_permutation(order.begin(), order.end()));
  // Five pictures for the first monitor times four for the second; fewer would mean that some pair
  // is never reached, or that a picture was doubled without need.
  EXPECT_EQ(seen.size(), 20u) << "every ordered pair of five";
}

// A monitor's record too short or long, a folder of one.
TEST(ChooseGroup, RandomWithTooFewPicturesRepeats) {
  group_request request = ask(picture_choice::random, 3);
  // The first monitor already shows the only picture. It gets it again, and so do the others:
  // filling every monitor comes before the rule against repeating.
  request.shown = {"a", "", ""};
  request.random_order = {0};
  const std::vector<size_t> group =
      choose_group({"a"}, request, [](size_t) { return true; });
  EXPECT_EQ(group, (std::vector<size_t>{0, 0, 0}));
}

}  // namespace
