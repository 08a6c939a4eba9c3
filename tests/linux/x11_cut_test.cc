// The bare X11 back end when its connection to the server is cut mid-run:
// a refusal (status 2) wherever the cut falls, never Xlib's own exit status
// 1, which reads as "folder unreadable". desktops/x11.sh gives the server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "common/exit_status.h"
#include "desktop_test_support.h"
#include "picture_support.h"
#include "x_cut_proxy.h"

namespace {

program_result run_through(const x_cut_proxy& proxy,
                           const std::string& folder) {
  return run_program({folder,
                      {"DISPLAY=" + proxy.display, "XDG_CURRENT_DESKTOP",
                       "DESKTOP_SESSION", "WAYLAND_DISPLAY", "SWAYSOCK"}});
}

TEST(X11LostConnection, EndsAsARefusalWhereverTheConnectionIsCut) {
  const std::string real = getenv("DISPLAY");
  const std::string folder = make_test_dir("cut");
  make_picture(folder + "/sea.png", 0x2050a0);

  // Uncut, for the sizes that place the cuts.
  size_t setup = 0, total = 0;
  {
    x_cut_proxy proxy(real);
    ASSERT_FALSE(proxy.display.empty());
    const program_result whole = run_through(proxy, folder);
    ASSERT_EQ(whole.status, status_ok) << whole.err;
    setup = proxy.setup_bytes;
    total = proxy.server_bytes;
  }
  ASSERT_GT(setup, 8u);
  ASSERT_GT(total, setup);

  const std::string refused = "folderwall: X11 refused the wallpaper: ";
  for (const x_cut_point& cut : x_cut_points(setup, total)) {
    SCOPED_TRACE(cut.what + ", after " + std::to_string(cut.cut_after) +
                 " of " + std::to_string(total) + " bytes");
    x_cut_proxy proxy(real, cut.cut_after);
    const program_result result = run_through(proxy, folder);
    EXPECT_EQ(result.status, status_all_refused) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(refused, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(proxy.server_bytes, cut.cut_after) << "cut elsewhere";
  }
}

}  // namespace
