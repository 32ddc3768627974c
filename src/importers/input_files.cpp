/*
 * Reads importer input as bounded UTF-8 text and resolves link targets to file types, turning
 * failures to tell a type into Missing.
 */
#include "importers/input_files.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"

namespace qm::importers {

namespace fs = std::filesystem;

// The size bound is enforced by read_file. The UTF-8 check runs only on text that was read whole.
std::string read_input_text(platform::FileSystem& files, const fs::path& path) {
  std::string text = files.read_file(path, kMaxInputFileBytes);
  if (!core::is_valid_utf8(text)) throw core::Error("stream did not contain valid UTF-8");
  return text;
}

std::string read_input_file(platform::FileSystem& files, const fs::path& path) {
  // The context wraps every error of the read, giving "reading {path}: ...".
  return core::with_context(fmt::format("reading {}", path.string()), [&] { return read_input_text(files, path); });
}

// The stat follows links. Any core::Error, including one from a broken link, gives Missing, so
// callers skip the entry rather than fail.
platform::FileType file_type(platform::FileSystem& files, const fs::path& path) {
  try {
    return files.stat(path, true).type;
  } catch (const core::Error&) {
    return platform::FileType::Missing;
  }
}

std::vector<fs::path> list_regular_files(platform::FileSystem& files, const fs::path& dir) {
  std::vector<fs::path> out;
  for (const platform::DirEntry& entry : files.list_directory(dir)) {
    fs::path path = dir / entry.name;
    platform::FileType type = entry.type;
    // A link is judged by its target, so a link to a directory or a broken link is not listed.
    if (type == platform::FileType::Symlink) type = file_type(files, path);
    if (type == platform::FileType::Regular) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace qm::importers
