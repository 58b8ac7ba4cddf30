#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace vorn {

namespace {

// Closes the descriptor when the scope ends, whichever way it ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close can be reported.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

void writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw osError("write", path, errno);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// "1 MiB", "64 KiB" or "100 bytes": the cap as a person would say it.
std::string sizeText(std::size_t bytes) {
  if (bytes != 0 && bytes % mebibyte == 0) return fmt::format("{} MiB", bytes / mebibyte);
  if (bytes != 0 && bytes % 1024 == 0) return fmt::format("{} KiB", bytes / 1024);
  return fmt::format("{} bytes", bytes);
}

Error notRegular(const std::string& path) { return errorf("{} is not a regular file", path); }

Error tooLarge(const std::string& path, std::size_t maxBytes) {
  return errorf("{} is larger than {}", path, sizeText(maxBytes));
}

// A destination that exists must be a regular file or a symlink that does
// not lead to anything else: renaming over a FIFO or a device (say
// /dev/null, or /dev/stdout as root) would destroy it.
void checkReplaceable(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) return;
  if (!S_ISREG(info.st_mode)) throw notRegular(path);
}

// Creates `temporary` afresh and writes `data` to disk. Whatever was at that
// name before is removed, not followed: it can only be a leftover of ours or
// a trap.
void writeNewFile(const std::string& temporary, std::string_view data, mode_t mode) {
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    throw osError("remove", temporary, errno);
  }
  FileDescriptor fd(::open(
      temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (fd.get() < 0) throw osError("open", temporary, errno);
  try {
    writeAll(fd.get(), data, temporary);
    if (::fsync(fd.get()) != 0) throw osError("sync", temporary, errno);
    if (fd.close() != 0) throw osError("close", temporary, errno);
  } catch (const Error&) {
    ::unlink(temporary.c_str());
    throw;
  }
}

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename durable. Best effort: the file itself is already on disk
// and in place, and some file systems or unreadable directories refuse this.
void syncDirectory(const std::string& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

Error osError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::system_category().message(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return errorf("{} {}: {}", op, path, reason);
}

std::string homeDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') throw Error("$HOME is not defined");
  return home;
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::string out = rooted ? "/" : "";
  // `out` never shrinks below `floor`: the root, or leading ".." elements.
  std::size_t floor = out.size();
  std::size_t r = rooted ? 1 : 0;
  const std::size_t n = path.size();
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > floor) {
        auto slash = out.find_last_of('/');
        out.resize(slash == std::string::npos || slash < floor ? floor : slash);
      } else if (!rooted) {
        out += out.empty() ? ".." : "/..";
        floor = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1u : 0u)) out += '/';
      for (; r < n && path[r] != '/'; ++r) out += path[r];
    }
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty() && name.empty()) return "";
  if (dir.empty()) return cleanPath(name);
  if (name.empty()) return cleanPath(dir);
  return cleanPath(std::string(dir) + "/" + std::string(name));
}

bool pathMissing(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool isSymlink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void makeDirs(const std::string& path, mode_t mode) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw osError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.find('/') != std::string::npos) {
    std::string parent = parentOf(trimmed);
    if (parent != trimmed) makeDirs(parent, mode);
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    // Someone else may have made it meanwhile.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw osError("mkdir", path, err);
  }
}

void probeWritable(const std::string& dir) {
  std::string name = joinPath(dir, ".vorn-probe-XXXXXX");
  FileDescriptor fd(::mkstemp(name.data()));
  if (fd.get() < 0) throw osError("create a file in", dir, errno);
  ::unlink(name.c_str());
}

bool restrictOwnDirectory(const std::string& path, mode_t mode) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw osError("open", path, errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw osError("stat", path, errno);
  if (info.st_uid != ::geteuid()) return false;
  if (::fchmod(fd.get(), mode) != 0) throw osError("chmod", path, errno);
  return true;
}

void replaceFile(const std::string& path, std::string_view data, mode_t mode) {
  checkReplaceable(path);
  const std::string temporary = path + ".tmp";
  try {
    writeNewFile(temporary, data, mode);
  } catch (const Error& e) {
    throw wrapf(e, "write {}: ", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temporary.c_str());
    throw wrapf(osError("rename", temporary + " " + path, err), "rename into {}: ", path);
  }
  syncDirectory(parentOf(path));
}

std::optional<std::string> readFileIfExists(const std::string& path, std::size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw osError("open", path, errno);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw osError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) throw notRegular(path);
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) throw tooLarge(path, maxBytes);
  std::string content;
  char buffer[16384];
  for (;;) {
    // One byte past the cap tells a file that grew since fstat.
    std::size_t want = std::min(sizeof buffer, maxBytes + 1 - content.size());
    ssize_t n = ::read(fd.get(), buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw osError("read", path, errno);
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > maxBytes) throw tooLarge(path, maxBytes);
  }
}

bool removeFileIfExists(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  throw osError("remove", path, errno);
}

bool removeRegularFileIfExists(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    throw osError("stat", path, errno);
  }
  return S_ISREG(info.st_mode) && removeFileIfExists(path);
}

std::vector<DirEntry> readDirectory(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) throw osError("open", path, errno);
  std::vector<DirEntry> entries;
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      directory = ::lstat(joinPath(path, name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({std::move(name), directory});
  }
  ::closedir(dir);
  if (err != 0) throw osError("readdirent", path, err);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace vorn
