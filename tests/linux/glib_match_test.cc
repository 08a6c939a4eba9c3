// What the program writes itself where it once called GLib gives GLib's own
// answer, byte for byte: the state file's name (SHA-256), UTF-8 validation,
// the D-Bus address of the runtime folder's socket, the notification's
// markup and the home folder. Each is compared with GLib's function on the
// same input.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "linux/notify.h"
#include "linux/session_bus.h"
#include "linux/state/folder_state.h"
#include "linux/support/sha256.h"
#include "linux/support/utf8.h"

namespace {

std::string glib_sha256(const std::string& data) {
  gchar* hash = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()),
      data.size());
  std::string text = hash;
  g_free(hash);
  return text;
}

// Lengths about the block's 64 bytes and the 56 that leave room for the
// length in the last block, where a padding fault shows.
TEST(GlibMatch, Sha256OfFolderPathsAndEveryLengthAboutABlock) {
  EXPECT_EQ(sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  struct row {
    const char* what;
    std::string data;
  };
  std::vector<row> rows = {
      {"a folder", "/home/ana/Pictures"},
      {"non-UTF-8 and NUL bytes", std::string("/p/\xff\xfe\0x", 7)},
      {"a long path", std::string(5000, 'x') + "/\xc3\xa9t\xc3\xa9"},
  };
  for (const size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129}) {
    std::string data;
    for (size_t i = 0; i < n; ++i) data += static_cast<char>(i * 37 + 1);
    rows.push_back({"length", data});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + " of " + std::to_string(r.data.size()) +
                 " bytes");
    EXPECT_EQ(sha256_hex(r.data), glib_sha256(r.data));
  }
}

bool glib_valid(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()),
                         nullptr);
}

// Every one- and two-byte string, every lead with each edge of its second
// byte, and random strings biased towards high bytes.
TEST(GlibMatch, Utf8ValidationAtEveryEdgeOfTheEncoding) {
  struct row {
    const char* what;
    std::string text;
  };
  const row rows[] = {
      {"plain", "sea.png"},
      {"two-byte", "\xc3\xa9t\xc3\xa9"},
      {"overlong slash", "\xc0\xaf"},
      {"overlong three-byte", "\xe0\x80\xaf"},
      {"smallest three-byte", "\xe0\xa0\x80"},
      {"surrogate", "\xed\xa0\x80"},
      {"last before surrogates", "\xed\x9f\xbf"},
      {"U+10FFFF", "\xf4\x8f\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"overlong four-byte", "\xf0\x8f\xbf\xbf"},
      {"five-byte lead", "\xf8\x88\x80\x80\x80"},
      {"cut short", "a\xe2\x82"},
      {"lone continuation", "\x80"},
      {"NUL inside", std::string("a\0b", 3)},
      {"empty", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(is_valid_utf8(r.text), glib_valid(r.text));
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(a));
      const std::string two = one + static_cast<char>(b);
      ASSERT_EQ(is_valid_utf8(one), glib_valid(one)) << "byte " << a;
      ASSERT_EQ(is_valid_utf8(two), glib_valid(two))
          << "bytes " << a << " " << b;
      for (const char* tail : {"\x80", "\xbf", "\x80\x80", "\xbf\xbf"}) {
        const std::string longer = two + tail;
        ASSERT_EQ(is_valid_utf8(longer), glib_valid(longer))
            << "bytes " << a << " " << b << " then " << tail;
      }
    }
  }
  std::mt19937 random(31);
  for (int i = 0; i < 200000; ++i) {
    std::string text(random() % 9, '\0');
    for (char& c : text) c = static_cast<char>(0x7f + random() % 0x81);
    ASSERT_EQ(is_valid_utf8(text), glib_valid(text)) << "random string " << i;
  }
}

TEST(GlibMatch, DbusAddressValueOfEveryByte) {
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  for (const std::string& value : {every, std::string("/run/user/1000/bus"),
                                   std::string("/tmp/a b;c=d,e%f\xc3\xa9")}) {
    SCOPED_TRACE(value);
    gchar* escaped = g_dbus_address_escape_value(value.c_str());
    EXPECT_EQ(dbus_address_value(value), escaped);
    g_free(escaped);
  }
}

// The body's markup against GLib's escape of the same printable text.
TEST(GlibMatch, NotificationMarkupOfEveryPrintableCharacter) {
  std::string every;
  for (int c = 0x20; c < 0x7f; ++c) {
    if (c != '\\') every += static_cast<char>(c);
  }
  every += "\xc3\xa9\xf0\x9f\x8c\x8a";
  const std::string body = notification_body({"r " + every}, "/" + every);
  gchar* escaped =
      g_markup_escape_text(("R " + every + "\nFolder: /" + every).c_str(), -1);
  EXPECT_EQ(body, escaped);
  g_free(escaped);
}

// The home folder each environment gives, from a process of its own, since
// GLib keeps the first answer: HOME set, set empty, and unset (the password
// database's entry).
TEST(GlibMatch, HomeFolderAsGlibFindsIt) {
  struct row {
    const char* what;
    const char* home;  // nullptr: unset
  };
  const row rows[] = {
      {"HOME set", "/srv/ana"},
      {"HOME empty", ""},
      {"HOME unset", nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      unsetenv("XDG_STATE_HOME");
      if (r.home != nullptr) {
        setenv("HOME", r.home, 1);
      } else {
        unsetenv("HOME");
      }
      const std::string ours = state_dir();
      const std::string glib =
          std::string(g_get_home_dir()) + "/.local/state/folderwall";
      const std::string text = ours + "\n" + glib;
      if (write(fds[1], text.data(), text.size()) < 0) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    const size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(text.substr(0, newline), text.substr(newline + 1));
  }
}

}  // namespace
