// Files and directories with the modes and the atomic replacement that
// credential files need. Failures throw Error with Go's wording of system
// errors: "<op> <path>: <reason>", e.g. "open /x: permission denied".
#pragma once

#include <sys/types.h>
#include <cstddef>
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
// Whether `path` itself is a symbolic link; false when there is nothing there.
bool isSymlink(const std::string& path);

// Creates `path` and any missing parents with `mode` (less the umask); an
// existing directory is left as it is. Fails when a part is not a directory.
void makeDirs(const std::string& path, mode_t mode);

// Creates and removes a file in the directory `dir`, to learn before any
// work that depends on it whether files can be written there. Throws
// "create a file in <dir>: <reason>".
void probeWritable(const std::string& dir);

// Sets the mode of the directory at `path` (a symlink is followed) through
// one descriptor, so the directory examined is the one changed. Returns false
// and changes nothing when the directory belongs to another user: a symlink
// may lead to a shared directory that is not ours to tighten.
bool restrictOwnDirectory(const std::string& path, mode_t mode);

// Replaces `path` with a new file of `mode` holding `data`, so that a reader
// or a crash sees either the old content or the new, never a mix, and secrets
// never land in a file others can read: writes "<path>.tmp" as a new file
// (a stale one is removed first, never followed), flushes it to disk and
// renames it over `path`. A symlink at `path` is replaced, not followed; an
// existing file's mode does not survive. Refuses a destination that is, or
// leads to, something other than a regular file (a FIFO, a device), which a
// rename would destroy. Throws "<path> is not a regular file",
// "write <tmp>: ..." or "rename into <path>: ..."; the temporary file is
// removed on failure.
void replaceFile(const std::string& path, std::string_view data, mode_t mode);

// The whole regular file at `path` (a symlink is followed), or nullopt when
// it or a directory on its way does not exist. Never blocks on a FIFO and never reads past
// `maxBytes`, even from a file that grows meanwhile. Throws "<path> is not a regular file", "<path>
// is larger than <maxBytes>" or "<op> <path>: ...".
std::optional<std::string> readFileIfExists(const std::string& path, std::size_t maxBytes);

// One mebibyte, the cap for the small text files vorn reads.
constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Removes the file; false when it did not exist.
bool removeFileIfExists(const std::string& path);

// Removes the file only when it is a regular file (a symlink is not
// followed, nor removed); false when there was none to remove.
bool removeRegularFileIfExists(const std::string& path);

struct DirEntry {
  std::string name;
  bool isDirectory;  // the entry itself; a symlink to a directory is not one
};
// The entries of `path` other than "." and "..", sorted by name.
std::vector<DirEntry> readDirectory(const std::string& path);

}  // namespace vorn
