#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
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

// Writes the file; with `durable` it is on disk before this returns.
void writeFileImpl(const std::string& path, std::string_view data, mode_t mode, bool durable) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) throw osError("open", path, errno);
  writeAll(fd.get(), data, path);
  if (durable && ::fsync(fd.get()) != 0) throw osError("sync", path, errno);
  if (fd.close() != 0) throw osError("close", path, errno);
}

std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void syncDirectory(const std::string& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) throw osError("open", dir, errno);
  if (::fsync(fd.get()) != 0) throw osError("sync", dir, errno);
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

void changeMode(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) throw osError("chmod", path, errno);
}

void writeFile(const std::string& path, std::string_view data, mode_t mode) {
  writeFileImpl(path, data, mode, false);
}

void replaceFile(const std::string& path, std::string_view data, mode_t mode) {
  const std::string temporary = path + ".tmp";
  try {
    writeFileImpl(temporary, data, mode, true);
  } catch (const Error& e) {
    throw wrapf(e, "write {}: ", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    throw wrapf(osError("rename", temporary + " " + path, errno), "rename into {}: ", path);
  }
  const std::string dir = parentOf(path);
  try {
    syncDirectory(dir);
  } catch (const Error& e) {
    throw wrapf(e, "sync {}: ", dir);
  }
}

std::optional<std::string> readFileIfExists(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw osError("open", path, errno);
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw osError("read", path, errno);
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

bool removeFileIfExists(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  throw osError("remove", path, errno);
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
