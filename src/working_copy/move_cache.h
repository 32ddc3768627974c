#pragma once
// A move leaves the file cache (file_cache.h) current: the next `status`
// costs what a warm one does, not a read of every file.
//
// The move reads every working file anyway (it must never overwrite an
// edit that left a stamp alone), noting the stamps that may be trusted, as
// `status` does: those of files last modified before a time of their file
// system seen before they were read (the cache's own write time among
// them). After its commit it writes the cache
// of the new base, vouching for each file of the new snapshot whose
// working file holds the same text: one it left alone, with the stamp it
// read; one it put in place, stamped then, if it was written at an earlier
// time than it was renamed (a later edit moves its modification time).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "working_copy/file_cache.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

// The working files as read_working_tree reads them, with the stamps that
// may be trusted, by path.
struct StampedTree {
  SpecTree texts;
  std::map<std::string, FileStamp> stamps;
};
StampedTree read_stamped_tree(platform::FileSystem& files, const std::filesystem::path& root);

// Writes the file cache of the working copy's base (its record written
// already), whose snapshot holds the files of `snapshot` (their paths are
// what counts here): `left` are the stamps of working files the move left
// alone holding their snapshot text, `written` the paths of those it put
// in place with that text. Never fails (write_file_cache).
void cache_after_move(platform::FileSystem& files, const WorkingCopy& working_copy, const SpecTree& snapshot,
                      const std::map<std::string, FileStamp>& left, const std::vector<std::string>& written);

}  // namespace qm::working_copy
