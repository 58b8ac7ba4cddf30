// A lock one process holds on a file while it works on something that two
// must not work on at once. The system drops the lock when the process ends,
// however it ends, so no lock outlives a crash or a kill.
#pragma once

#include <optional>
#include <string>

namespace vorn {

class FileLock {
 public:
  // Takes the lock on `path`, made with mode 0600 if missing, at once; nullopt
  // when another process holds it. Throws Error "lock <path>: ...".
  static std::optional<FileLock> tryLock(const std::string& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  // Removes the file, then lets the lock go.
  ~FileLock();

 private:
  FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace vorn
