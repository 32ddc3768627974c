#pragma once
// Where the files of an import land in the working copy.
//
// Every path an importer returns is written as it stands, also one that the
// working copy's tree readers pass over afterwards: a file whose name slugs
// to nothing ends in a last segment ".toml", a Hiera level whose name slugs
// to nothing leaves an empty segment ("layers/hiera//common.toml", which
// the file system joins to layers/hiera/common.toml). Such a file comes with
// the canonical check's diagnostics among its warnings, and one bad name
// never costs the other files of the run.
//
// What could leave the working copy is refused for every path of the run
// before the first file is written:
// - an empty or absolute path, a ".." segment, a backslash or a NUL:
//   "{path} is not a valid spec path" (the path in quoted form);
// - a path that passes through a symbolic link below the root, or is one:
//   the link guard's "{component} is a symbolic link".
// Each write runs the link guard again, creates the missing parents and
// replaces the file whole; a failed write carries "writing {path}", a
// directory that cannot be created the system's reason alone.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qm::commands {

// Fails as above for the first path that must not be written below `root`.
void check_import_paths(platform::FileSystem& files, const std::filesystem::path& root,
                        const std::vector<std::string>& paths);

// Writes one imported file below `root` after the same checks.
void write_imported_file(platform::FileSystem& files, const std::filesystem::path& root, std::string_view path,
                         std::string_view text);

}  // namespace qm::commands
