/*
 * Gives tests a POSIX way to build, list and remove small file trees and to move the working
 * directory. Problems in most helpers are recorded as non-fatal GoogleTest failures, so the
 * calling test carries on and may see later checks fail as well.
 */
#include "common/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

std::string make_temp_dir() {
  const std::string base = std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/folderwall 测试 XXXXXX";
  // mkdtemp overwrites the six trailing X characters in place, so the buffer must be writable and
  // nothing may follow them.
  if (mkdtemp(pattern.data()) == nullptr)
    ADD_FAILURE() << "mkdtemp " << pattern;
  return pattern;
}

void remove_tree(const std::string& dir) {
  std::error_code error;
  // The error_code overload does not throw on file system errors, and the result is dropped, so
  // cleanup cannot fail a test.
  std::filesystem::remove_all(dir, error);
}

std::string join(const std::string& dir, std::string_view name) {
  return dir + "/" + std::string(name);
}

void make_file(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create " << path;
    return;
  }
  // Six bytes without a terminator; the content is not a real image.
  if (write(fd, "pixels", 6) != 6) ADD_FAILURE() << "cannot write " << path;
  close(fd);
}

void make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) ADD_FAILURE() << "mkdir " << path;
}

// Nothing to set here: on POSIX a leading dot in the name is what hides a file.
void make_hidden(const std::string&) {}

void make_symlink(const std::string& target, const std::string& link) {
  // The target is stored as text and need not exist, so dangling links can be made.
  if (symlink(target.c_str(), link.c_str()) != 0) {
    ADD_FAILURE() << "symlink " << link;
  }
}

void remove_dir_outside(const std::string& dir) {
  if (rmdir(dir.c_str()) != 0) ADD_FAILURE() << "rmdir " << dir;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) {
    ADD_FAILURE() << "opendir " << dir;
    return names;
  }
  while (const dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    // Names keep the order readdir gives; sorting them would lose the enumeration order.
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(handle);
  return names;
}

std::string working_dir() { return std::filesystem::current_path().string(); }

void change_dir(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
}
