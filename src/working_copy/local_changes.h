#pragma once
// The local changes of a working copy as `status` and `diff` show them,
// found with the help of the file cache (file_cache.h): a working file
// whose stamp the cache vouches for is unchanged without being read, and
// only the changed files and their base texts are read. Without a usable
// cache every file is read, as compute_overlay reads them. Either way the
// cache is written again when what it should hold has changed (or to give
// files read in this run a later write time to be judged against).
//
// Commands that act on the changes (submit them, merge them, replace the
// working files) read every file instead: a file changed without a change
// of its stamp (the clock set back, a file system that does not keep the
// times) must never be left out of what they send or write.
#include <cstddef>
#include <map>
#include <string>

#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

struct LocalChanges {
  // What compute_overlay gives.
  Overlay overlay;
  // The base's text of each path of the overlay that the base has.
  SpecTree base;
  // The number of findings of the text of each modified file that was
  // loaded to be compared with the base's (spec::spec_file_findings).
  std::map<std::string, std::size_t> findings;
};

// The errors are those of read_base_tree and read_working_tree (with a
// usable cache, of the files it still reads).
LocalChanges read_local_changes(platform::FileSystem& files, const WorkingCopy& working_copy);

}  // namespace qm::working_copy
