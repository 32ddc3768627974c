#include "commands/tools/import_writes.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {

namespace fs = std::filesystem;

namespace {

// False for a path whose join with the root could name something outside
// it, or a name the file system cuts short: empty, absolute, a ".."
// segment, a backslash (a separator elsewhere) or a NUL.
bool stays_below_root(std::string_view path) {
  if (path.empty() || path.front() == '/' || fs::path(std::string(path)).has_root_path()) return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  while (true) {
    const std::size_t slash = path.find('/');
    if (path.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// The file below `root` that `path` names, after both checks.
fs::path checked_target(platform::FileSystem& files, const fs::path& root, std::string_view path) {
  if (!stays_below_root(path)) throw core::Error(fmt::format("{} is not a valid spec path", core::quoted_form(path)));
  fs::path target = root / fs::path(std::string(path));
  platform::check_no_symlinks(files, root, target);
  return target;
}

}  // namespace

void check_import_paths(platform::FileSystem& files, const fs::path& root, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) checked_target(files, root, path);
}

void write_imported_file(platform::FileSystem& files, const fs::path& root, std::string_view path,
                         std::string_view text) {
  checked_target(files, root, path);
  // Through the folders held from the root, no link followed: one swapped
  // in after the check never takes the write elsewhere.
  working_copy::write_file_in(files, root, fs::path(std::string(path)).lexically_normal().generic_string(), text);
}

}  // namespace qm::commands
