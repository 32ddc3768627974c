#pragma once
// The file cache of a working copy (`.quillmesh/file-cache`): the files of
// the base snapshot, directory by directory, and for each one whose working
// file was last found to hold the base's content, the stamp that working
// file had when it was read (size, modification and status change times,
// inode, device). A working file whose stamp is still the cached one need
// not be read again to know it is unchanged, as git's index lets `git
// status` pass over files; nor need the snapshot be listed again.
//
// The cache is written for one base: its identity (base_identity) names
// the working copy's root, the base record's revision and the stamps of the
// record and of the snapshot directory, every one of which changes when a
// new base is recorded; the stamp of each directory of the snapshot is kept
// too, so that a snapshot changed by hand is seen. A cache written for
// another identity, or one that does not read whole, is no cache.
//
// Racy files: a file changed within the tick of the file system's clock in
// which it was read may keep its stamp. So an entry vouches for its file
// only when the file's modification time is strictly older than the
// cache's own (the cache file's modification time, on the same device),
// and the writer stores a file read in a run only when its modification
// time is strictly older than a time of the same file system seen before
// it was read (local_changes.cpp keeps that time).
//
// Nothing depends on the cache: reading it fails quietly into no cache,
// and writing it (a temporary file renamed into place) fails quietly too.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

inline constexpr std::string_view kFileCacheName = "file-cache";

// What tells that a file has not changed without reading it.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;

  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const platform::FileInfo& info);

// A file of the snapshot, with the stamp of its working file when that
// held the base's content.
struct CachedFile {
  std::string name;
  std::optional<FileStamp> clean;

  bool operator==(const CachedFile&) const = default;
};

// A directory of the snapshot: its stamp and its files, sorted by name.
struct CachedDir {
  FileStamp stamp;
  std::vector<CachedFile> files;

  bool operator==(const CachedDir&) const = default;
};

// The directories of the snapshot by prefix: the tree path of the
// directory, "" for the snapshot itself, else ending in "/".
using CachedTree = std::unordered_map<std::string, CachedDir>;

struct FileCache {
  // The stamp of the cache file, when there is one: its modification time
  // is the cache's write time, a time of its file system that was past
  // before this run read anything, whatever the file holds.
  std::optional<FileStamp> written;
  // What it holds, when it was written for the identity asked for and
  // reads whole.
  std::optional<CachedTree> tree;
};

// The latest time of each file system (by device) seen so far: a file
// read now that was last modified strictly before it cannot change again
// without its modification time moving on, so its stamp may be stored.
class SeenTimes {
 public:
  void see(std::uint64_t device, std::int64_t time_ns);
  bool before_latest(const FileStamp& stamp) const;

 private:
  std::vector<std::pair<std::uint64_t, std::int64_t>> latest_;
};

// `<root>/.quillmesh/file-cache`.
std::filesystem::path file_cache_path(const std::filesystem::path& root);

// The identity of the working copy's base that a cache is written for;
// `snapshot` is its snapshot directory (snapshot_dir).
std::string base_identity(platform::FileSystem& files, const WorkingCopy& working_copy,
                          const std::filesystem::path& snapshot);

// The cache of `root` for `identity`: no tree when there is none, when it
// is not a regular file, does not read, is damaged or was written for
// another identity. Never fails.
FileCache read_file_cache(platform::FileSystem& files, const std::filesystem::path& root, std::string_view identity);

// Replaces the cache of `root` with `tree` for `identity`. Never fails: a
// cache that cannot be written is left as it was (or missing).
void write_file_cache(platform::FileSystem& files, const std::filesystem::path& root, std::string_view identity,
                      const CachedTree& tree);

}  // namespace qm::working_copy
