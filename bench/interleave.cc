// The benchmarks' runner: times commands that each make one wallpaper
// change, one process per run, interleaved in a fresh random order every
// round. Every run sets the other of two folders' pictures than the run
// before it, so that no desktop can skip an unchanged value. Prints each
// command's median and spread, and the median of the per-round ratios of
// each subject (the first commands) to every other command.
// Usage: interleave [--rounds N] [--runs N] [--warmup N] [--subjects N]
//          [--raw FILE] [--shown|--settle RRGGBB RRGGBB] DIR_A PICTURE_A
//          DIR_B PICTURE_B
//          :: NAME ARG... [:: NAME ARG...]...
// Each command runs in the folder of its turn; in its arguments %D is that
// folder and %P its picture; leading NAME=VALUE words set the environment;
// "&&" chains processes timed as one run. With
// --shown a run lasts until it has ended and the centre of the X screen
// shows that folder's colour, give or take a JPEG's error (for setters that
// return before the change). --settle waits for the same after each run
// without timing it, so that each change is drawn before the next (for a
// desktop that breaks under changes back to back). --raw writes every run's
// time to FILE.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct command {
  std::string name;
  std::vector<std::vector<std::string>> steps;  // processes, one after another
  std::vector<std::vector<double>> rounds;      // ms of each run, per round
};

struct side {
  std::string folder;
  std::string picture;
  unsigned long colour;
};

constexpr double shown_give_up_ms = 10000;

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string substituted(const std::string& arg, const side& s) {
  std::string out;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == 'D') {
      out += s.folder;
      ++i;
    } else if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == 'P') {
      out += s.picture;
      ++i;
    } else {
      out += arg[i];
    }
  }
  return out;
}

pid_t spawn(const std::vector<std::string>& step, const side& s) {
  std::vector<std::string> args;
  for (const std::string& a : step) args.push_back(substituted(a, s));
  // Leading NAME=VALUE words go into the child's environment, as env does.
  std::vector<char*> envp;
  std::vector<char*> argv;
  for (std::string& a : args) {
    const size_t equals = a.find('=');
    if (argv.empty() && equals != std::string::npos && equals > 0 &&
        a.find('/') > equals) {
      envp.push_back(a.data());
    } else {
      argv.push_back(a.data());
    }
  }
  argv.push_back(nullptr);
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, s.folder.c_str());
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                   envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether two 0xRRGGBB colours are within a JPEG's error of each other.
bool close_colours(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const long d = static_cast<long>(a >> shift & 0xff) -
                   static_cast<long>(b >> shift & 0xff);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// The root window's centre pixel as 0xRRGGBB (24-bit visuals).
unsigned long centre_pixel(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, attributes.width / 2,
                            attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Whether the run's time ends when the screen shows it (--shown), or when
// its processes end, the screen then waited for untimed (--settle).
bool timed_until_shown = true;

// One run of c on side s, in ms; exits the benchmark on a failed run.
double run_once(const command& c, const side& s, Display* display) {
  const double start = now_ms();
  bool shown = display == nullptr;
  double end = start;
  for (const auto& step : c.steps) {
    const pid_t pid = spawn(step, s);
    int status = -1;
    if (pid > 0) {
      if (display == nullptr || !timed_until_shown) {
        waitpid(pid, &status, 0);
      } else {
        while (waitpid(pid, &status, WNOHANG) == 0) {
          if (!shown) shown = close_colours(centre_pixel(display), s.colour);
          usleep(200);
        }
      }
    }
    if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "interleave: %s failed in %s (status %d)\n",
              c.name.c_str(), s.folder.c_str(), status);
      exit(1);
    }
  }
  const double exited = now_ms();
  while (!shown && now_ms() - start < shown_give_up_ms) {
    shown = close_colours(centre_pixel(display), s.colour);
    if (!shown) usleep(200);
  }
  if (!shown) {
    fprintf(stderr, "interleave: %s never showed %06lx\n", c.name.c_str(),
            s.colour);
    exit(1);
  }
  end = timed_until_shown ? now_ms() : exited;
  return end - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value at fraction q of the sorted values, interpolated.
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * (v.size() - 1);
  const size_t low = static_cast<size_t>(at);
  const size_t high = std::min(low + 1, v.size() - 1);
  return v[low] + (v[high] - v[low]) * (at - low);
}

void usage() {
  fprintf(stderr,
          "usage: interleave [--rounds N] [--runs N] [--warmup N] "
          "[--subjects N] [--raw FILE] [--shown|--settle RRGGBB RRGGBB] DIR_A "
          "PICTURE_A DIR_B PICTURE_B :: NAME ARG... [:: NAME ARG...]...\n");
  exit(64);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15, runs = 1, warmup = 2, subjects = 1;
  bool until_shown = false;
  FILE* raw = nullptr;
  unsigned long colours[2] = {0, 0};
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) usage();
    if (option == "--rounds") {
      rounds = atoi(argv[++i]);
    } else if (option == "--runs") {
      runs = atoi(argv[++i]);
    } else if (option == "--warmup") {
      warmup = atoi(argv[++i]);
    } else if (option == "--subjects") {
      subjects = atoi(argv[++i]);
    } else if (option == "--raw") {
      raw = fopen(argv[++i], "w");
      if (raw == nullptr) usage();
    } else if ((option == "--shown" || option == "--settle") && i + 2 < argc) {
      until_shown = true;
      timed_until_shown = option == "--shown";
      colours[0] = strtoul(argv[++i], nullptr, 16);
      colours[1] = strtoul(argv[++i], nullptr, 16);
    } else {
      usage();
    }
  }
  if (argc - i < 6 || rounds < 1 || runs < 1) usage();
  const side sides[2] = {{argv[i], argv[i + 1], colours[0]},
                         {argv[i + 2], argv[i + 3], colours[1]}};
  i += 4;
  std::vector<command> commands;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "::") == 0) {
      if (i + 2 >= argc) usage();
      commands.push_back({argv[++i], {{}}, {}});
    } else if (commands.empty()) {
      usage();
    } else if (strcmp(argv[i], "&&") == 0) {
      commands.back().steps.emplace_back();
    } else {
      commands.back().steps.back().push_back(argv[i]);
    }
  }
  if (commands.size() < 2 || subjects < 1 ||
      subjects >= static_cast<int>(commands.size())) {
    usage();
  }
  Display* display = nullptr;
  if (until_shown && (display = XOpenDisplay(nullptr)) == nullptr) {
    fprintf(stderr, "interleave: cannot open the display\n");
    return 1;
  }

  // Every run sets the side the run before it did not.
  int turn = 0;
  std::mt19937 random(std::random_device{}());
  std::vector<size_t> order(commands.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  for (int w = 0; w < warmup; ++w) {
    for (const command& c : commands) run_once(c, sides[turn ^= 1], display);
  }
  for (int r = 0; r < rounds; ++r) {
    for (command& c : commands) c.rounds.emplace_back();
    for (int k = 0; k < runs; ++k) {
      std::shuffle(order.begin(), order.end(), random);
      for (size_t index : order) {
        command& c = commands[index];
        c.rounds.back().push_back(run_once(c, sides[turn ^= 1], display));
        if (raw != nullptr) {
          fprintf(raw, "%d\t%s\t%.3f\n", r + 1, c.name.c_str(),
                  c.rounds.back().back());
        }
      }
    }
  }
  if (display != nullptr) XCloseDisplay(display);
  if (raw != nullptr) fclose(raw);

  printf(
      "%d rounds of %d run%s of each command, random order, every run a "
      "change%s\n",
      rounds, runs, runs == 1 ? "" : "s",
      !until_shown        ? ""
      : timed_until_shown ? ", timed until the screen showed it"
                          : ", each shown before the next");
  printf("  %-34s %9s %9s %9s %9s %9s\n", "command (ms)", "median", "p25",
         "p75", "min", "max");
  std::vector<std::vector<double>> per_round(commands.size());
  for (size_t k = 0; k < commands.size(); ++k) {
    std::vector<double> all;
    for (const auto& round : commands[k].rounds) {
      per_round[k].push_back(median(round));
      all.insert(all.end(), round.begin(), round.end());
    }
    printf("  %-34s %9.2f %9.2f %9.2f %9.2f %9.2f\n", commands[k].name.c_str(),
           median(per_round[k]), quantile(per_round[k], 0.25),
           quantile(per_round[k], 0.75),
           *std::min_element(all.begin(), all.end()),
           *std::max_element(all.begin(), all.end()));
  }
  printf("  ratios (median of the rounds' ratios, p25-p75):\n");
  for (int s = 0; s < subjects; ++s) {
    for (size_t k = 0; k < commands.size(); ++k) {
      if (static_cast<int>(k) == s) continue;
      std::vector<double> ratios;
      for (int r = 0; r < rounds; ++r) {
        ratios.push_back(per_round[s][r] / per_round[k][r]);
      }
      printf("  %s / %s: %.3gx (%.3g-%.3g)\n", commands[s].name.c_str(),
             commands[k].name.c_str(), median(ratios), quantile(ratios, 0.25),
             quantile(ratios, 0.75));
    }
  }
  return 0;
}
