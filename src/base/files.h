// Files and directories with the modes and the atomic replacement that
// credential files need. Failures throw Error with Go's wording of system
// errors: "<op> <path>: <reason>", e.g. "open /x: permission denied".
#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorn {

// "<op> <path>: <strerror(err)>" with the reason in lower case, as Go says it.
Error osError(std::string_view op, std::string_view path, int err);

// The user's home directory from $HOME. Throws when it is not set.
std::string homeDir();

// Go's filepath.Clean: the shortest equivalent path, lexically.
std::string cleanPath(std::string_view path);
// Go's filepath.Join: the non-empty parts joined by "/" and cleaned.
std::string joinPath(std::string_view dir, std::string_view name);

// True when examining `path` (following symlinks) reports that it does not exist.
bool pathMissing(const std::string& path);
bool isDirectory(const std::string& path);

// Creates `path` and any missing parents with `mode` (less the umask); an
// existing directory is left as it is. Fails when a part is not a directory.
void makeDirs(const std::string& path, mode_t mode);
void changeMode(const std::string& path, mode_t mode);

// Creates the file with `mode`, or truncates an existing one, and writes
// `data`.
void writeFile(const std::string& path, std::string_view data, mode_t mode);

// Replaces `path` so that a reader or a crash sees either the old content or
// the new, never a mix or an empty file: writes "<path>.tmp" (created with
// `mode` or truncated), flushes it to disk, renames it over `path` and
// flushes the directory. Throws "write <tmp>: ...", "rename into <path>: ..."
// or "sync <dir>: ...". A temporary file left by a failure is not removed.
void replaceFile(const std::string& path, std::string_view data, mode_t mode);

// The whole file, or nullopt when it does not exist.
std::optional<std::string> readFileIfExists(const std::string& path);

// Removes the file; false when it did not exist.
bool removeFileIfExists(const std::string& path);

struct DirEntry {
  std::string name;
  bool isDirectory;  // the entry itself; a symlink to a directory is not one
};
// The entries of `path` other than "." and "..", sorted by name.
std::vector<DirEntry> readDirectory(const std::string& path);

}  // namespace vorn
