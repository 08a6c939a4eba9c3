// What the program writes itself where it once called GLib gives GLib's own
// answer, byte for byte: the state file's name (SHA-256), UTF-8 validation,
// the D-Bus address of the runtime folder's socket, the notification's
// markup, the home folder, and for LXDE pcmanfm's key file, request escapes
// and the user's runtime and config folders. Each is compared with GLib's
// function on the same input.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "linux/notify.h"
#include "linux/session_bus.h"
#include "linux/state/folder_state.h"
#include "linux/support/key_file.h"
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

// pcmanfm's settings as GKeyFile reads them: whether the file loads, and
// then each key LXDE's back end asks for.
TEST(GlibMatch, PcmanfmKeyFileAsGKeyFileReadsIt) {
  struct row {
    const char* what;
    std::string text;
  };
  const row rows[] = {
      {"plain",
       "[*]\nwallpaper_mode=crop\nwallpaper_common=1\n"
       "wallpaper=/home/a/sea.png\n"},
      {"per workspace",
       "[*]\nwallpaper_common=0\nwallpaper0=/a.png\n"
       "wallpaper1=/b.png\n"},
      {"escapes", "[*]\nwallpaper=/a\\sb\\\\c\\td\\ne\\rf.png\n"},
      {"a bad escape", "[*]\nwallpaper=/a\\qb.png\n"},
      {"an escape at the end", "[*]\nwallpaper=/a.png\\\n"},
      {"spaces about the equals sign", "[*]\nwallpaper  =   /a b.png  \n"},
      {"tab before the key", "[*]\n\twallpaper=/t.png\n"},
      {"CRLF", "[*]\r\nwallpaper=/crlf.png\r\nwallpaper_common=true\r\n"},
      {"boolean words", "[*]\nwallpaper_common=true \nwallpaper=/w.png\n"},
      {"boolean garbage", "[*]\nwallpaper_common=yes\nwallpaper=/w.png\n"},
      {"boolean upper case", "[*]\nwallpaper_common=TRUE\nwallpaper=/w.png\n"},
      {"last value wins", "[*]\nwallpaper=/one.png\nwallpaper=/two.png\n"},
      {"group again",
       "[*]\nwallpaper=/one.png\n[x]\nwallpaper=/x.png\n"
       "[*]\nwallpaper_common=false\n"},
      {"other group only", "[desktop]\nwallpaper=/d.png\n"},
      {"comments and blank lines",
       "# c\n\n[*]\n# wallpaper=/no.png\n"
       "wallpaper=/yes.png\n"},
      {"key before any group", "wallpaper=/a.png\n[*]\nwallpaper=/b.png\n"},
      {"a line that is nothing", "[*]\njunk\nwallpaper=/a.png\n"},
      {"an empty key", "[*]\n=value\nwallpaper=/a.png\n"},
      {"a group not closed", "[*\nwallpaper=/a.png\n"},
      {"text after the group", "[*] x\nwallpaper=/a.png\n"},
      {"spaces after the group", "[*]  \nwallpaper=/a.png\n"},
      {"a locale key", "[*]\nwallpaper[de]=/de.png\nwallpaper=/a.png\n"},
      {"not UTF-8", "[*]\nwallpaper=/\xff.png\n"},
      {"UTF-8", "[*]\nwallpaper=/\xc3\xa9t\xc3\xa9.png\n"},
      {"no newline at the end", "[*]\nwallpaper=/end.png"},
      {"empty value", "[*]\nwallpaper=\n"},
      {"empty", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    GKeyFile* file = g_key_file_new();
    const bool glib_loads = g_key_file_load_from_data(
        file, r.text.data(), r.text.size(), G_KEY_FILE_NONE, nullptr);
    std::vector<key_file_entry> entries;
    EXPECT_EQ(parse_key_file(r.text, entries), glib_loads);
    if (glib_loads) {
      for (const char* key :
           {"wallpaper", "wallpaper0", "wallpaper1", "wallpaper_common"}) {
        SCOPED_TRACE(key);
        GError* string_error = nullptr;
        gchar* text = g_key_file_get_string(file, "*", key, &string_error);
        const std::optional<std::string> ours =
            key_file_string(entries, "*", key);
        // Debian 12's GLib gives a value with a bad escape (kept, or at the
        // end dropped) as well as the error; later ones give none. Neither
        // reading is one of a path LXDE sets (it skips a backslash), so
        // there no value or the same counts.
        if (text != nullptr && string_error != nullptr) {
          EXPECT_TRUE(!ours || *ours == text);
        } else {
          EXPECT_EQ(ours.has_value(), text != nullptr);
          if (ours && text != nullptr) {
            EXPECT_EQ(*ours, text);
          }
        }
        if (string_error != nullptr) g_error_free(string_error);
        g_free(text);
        GError* error = nullptr;
        const gboolean value = g_key_file_get_boolean(file, "*", key, &error);
        const std::optional<bool> ours_boolean =
            key_file_boolean(entries, "*", key);
        EXPECT_EQ(ours_boolean.has_value(), error == nullptr);
        if (ours_boolean && error == nullptr) {
          EXPECT_EQ(*ours_boolean, value != FALSE);
        }
        if (error != nullptr) g_error_free(error);
      }
    }
    g_key_file_free(file);
  }
}

TEST(GlibMatch, PcmanfmRequestEscapeOfEveryByte) {
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  for (const std::string& text :
       {every, std::string("/home/a/sea \"1\".png"), std::string("")}) {
    SCOPED_TRACE(text);
    gchar* escaped = g_strescape(text.c_str(), nullptr);
    EXPECT_EQ(c_escaped(text), escaped);
    g_free(escaped);
  }
}

// The runtime and config folders each environment gives, against GLib's in
// a fresh process (GLib keeps its first answer, which a library may have
// asked for before any test).
TEST(GlibMatch, UserRuntimeAndConfigFoldersAsGlibFindsThem) {
  struct row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;  // nullptr: unset
  };
  const row rows[] = {
      {"all set",
       {{"XDG_RUNTIME_DIR", "/run/user/7"},
        {"XDG_CONFIG_HOME", "/c"},
        {"XDG_CACHE_HOME", "/k"},
        {"HOME", "/h"}}},
      {"runtime unset: the cache folder",
       {{"XDG_RUNTIME_DIR", nullptr},
        {"XDG_CONFIG_HOME", nullptr},
        {"XDG_CACHE_HOME", "/tmp/glib-match-cache"},
        {"HOME", "/h"}}},
      {"all empty: HOME's",
       {{"XDG_RUNTIME_DIR", ""},
        {"XDG_CONFIG_HOME", ""},
        {"XDG_CACHE_HOME", ""},
        {"HOME", "/tmp/glib-match-home/"}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      for (const auto& [name, value] : r.env) {
        if (value != nullptr) {
          setenv(name, value, 1);
        } else {
          unsetenv(name);
        }
      }
      const std::string ours =
          user_runtime_dir() + "\n" + user_config_dir() + "\n";
      if (write(fds[1], ours.data(), ours.size()) < 0) _exit(2);
      dup2(fds[1], 1);
      execl(GLIB_FOLDERS_PROGRAM, GLIB_FOLDERS_PROGRAM,
            static_cast<char*>(nullptr));
      _exit(3);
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
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], lines[2]) << "runtime folder";
    EXPECT_EQ(lines[1], lines[3]) << "config folder";
  }
}

}  // namespace
