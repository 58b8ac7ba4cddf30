// A private temporary directory for one test, removed with everything in it,
// and a scoped HOME for code that finds its files there.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vorn::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes `content` to `relative` (parents created) and returns its full path.
  std::string write(const std::string& relative, const std::string& content) const {
    std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

 private:
  std::string path_;
};

// Sets HOME for the lifetime of the object and restores it afterwards.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    if (const char* old = getenv("HOME")) saved_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The permission bits of `path`, or -1 when it cannot be examined.
inline int fileMode(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace vorn::testing
