/*
 * Builds the messages of the file errors and holds three helpers that every FileSystem shares. Two
 * of them name write_file's temporary files and recognise them again. The third is the link guard:
 * it walks the target's path below the root one component at a time through FileSystem::stat
 * without following links, and stops quietly at the first component that does not exist.
 */
#include "platform/files.h"

#include <cerrno>

#include <fmt/format.h>

namespace qm::platform {

namespace fs = std::filesystem;

FileTooLarge::FileTooLarge(std::size_t limit)
    : core::Error(fmt::format("larger than {} bytes", limit)), limit_(limit) {}

NotRegularFile::NotRegularFile() : core::Error("not a regular file") {}

OsError::OsError(int error_number) : core::Error(core::os_error_text(error_number)), error_number_(error_number) {}

LinkInTheWay::LinkInTheWay(const std::filesystem::path& path)
    : core::Error(fmt::format("{} is a symbolic link", path.string())) {}

MountPoint::MountPoint(const std::filesystem::path& path)
    : core::Error(fmt::format("{} is a mount point: the run does not go into another file system there; unmount it, "
                              "then run this again",
                              path.string())) {}

OtherFileSystem::OtherFileSystem() : core::Error(core::os_error_text(EXDEV)) {}

fs::path write_temporary_path(const fs::path& path, std::uint32_t suffix) {
  // For example, "/w/a.toml" with suffix 0x1f gives "/w/.a.toml.tmp-0000001f": {:08x} pads to
  // exactly 8 lowercase hex digits, the form is_write_temporary checks for.
  return path.parent_path() / fmt::format(".{}.tmp-{:08x}", path.filename().string(), suffix);
}

bool is_write_temporary(std::string_view entry_name, std::string_view file_name) {
  const std::string prefix = fmt::format(".{}.tmp-", file_name);
  // For file "a.toml" the prefix is ".a.toml.tmp-", 12 characters, so only a 20-character name can
  // match; uppercase hex digits are refused.
  if (entry_name.size() != prefix.size() + 8 || entry_name.substr(0, prefix.size()) != prefix) return false;
  return entry_name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string_view::npos;
}

void check_no_symlinks(FileSystem& files, const fs::path& root, const fs::path& target) {
  const fs::path base = root.lexically_normal();
  const fs::path relative = target.lexically_normal().lexically_relative(base);
  // An empty relative path means the two paths cannot be related (one absolute, one relative); a
  // leading ".." means the target lies above or beside the root. A target equal to the root gives
  // "." and passes.
  if (relative.empty() || *relative.begin() == "..") {
    throw core::Error(fmt::format("{} is outside {}", target.string(), root.string()));
  }
  fs::path current = base;
  for (const fs::path& part : relative) {
    if (part == ".") continue;
    current /= part;
    // false: a link component must be seen as the link itself, not as what it points to.
    FileInfo info = files.stat(current, false);
    if (info.type == FileType::Missing) return;  // nothing below a missing component exists yet
    if (info.type == FileType::Symlink) throw core::Error(fmt::format("{} is a symbolic link", current.string()));
  }
}

}  // namespace qm::platform
