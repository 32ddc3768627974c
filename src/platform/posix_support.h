#pragma once
// What the POSIX file system and its directory handles share: descriptors
// that close themselves, the errors of the system's calls, metadata, and
// whole reads and writes of open files.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/files.h"

namespace qm::platform::posix {

using platform::Fd;
using platform::throw_errno;

FileType type_of(mode_t mode);
FileInfo info_of(const struct stat& info);

void write_fully(int fd, std::string_view bytes);

// The rest of an open file, `info` being what fstat told of it: at most
// `limit` bytes, a regular file over the limit refused before any read.
std::string read_open_file(int fd, const struct stat& info, std::size_t limit);

// A regular file opened for reading without following a link, without
// waiting (a FIFO) and never as a terminal: its text within `limit`, or
// nothing when it does not exist. `dir` is a directory descriptor or
// AT_FDCWD.
std::optional<std::string> read_file_at(int dir, const char* name, std::size_t limit, bool follow_links);

// The entries of the open directory `fd` ("." and ".." left out), sorted
// by name, each one's metadata too when asked (fstatat within it, links
// not followed); `fd` is closed.
std::vector<DirEntryInfo> list_open_directory(int fd, bool with_info);

// write_file's temporary name beside `name`, unique to this call.
std::string temporary_name(std::string_view name);

// Writes the contents to a new temporary file in `dir` (AT_FDCWD: beside
// `name`, a path), syncs it and renames it over `name`; on failure the
// temporary file goes and `name` stays as it was.
void write_file_at(int dir, const std::filesystem::path& name, std::string_view contents, Access access);

// A new file that must not exist yet, unsynced; removed when its write fails.
void write_new_file_at(int dir, const char* name, std::string_view contents, Access access);

// FileSystem::rewrite_file at `name` in `dir`.
void rewrite_file_at(int dir, const char* name, std::string_view contents, Access access);

// flock(2) on the open lock file: nothing when it is held elsewhere and
// `wait` says not to wait.
std::unique_ptr<FileLock> take_lock(int fd, LockMode mode, LockWait wait);

// FileSystem::open_directory: the directory at `path`, links on the way
// followed; nothing when nothing is there.
std::unique_ptr<Directory> open_directory(const std::filesystem::path& path);

// The mode a new file or directory of the access gets (before the umask).
inline mode_t file_mode(Access access) { return access == Access::Private ? 0600 : 0666; }
inline mode_t directory_mode(Access access) { return access == Access::Private ? 0700 : 0777; }

}  // namespace qm::platform::posix
