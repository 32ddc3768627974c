#pragma once
// Reading the importers' input through the platform's file system: whole
// files as UTF-8 text within a bound, and directory listings that follow
// links. Only regular files are read, and every read is bounded, so that a
// wrong path (a FIFO, a device, a disk image) is refused instead of holding
// the run or filling the memory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qm::importers {

// Far beyond any configuration file.
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{16} << 20;

// The whole file as UTF-8 text, when it is a regular file (links
// followed). Fails with the system's message ("No such file or directory
// (os error 2)", "larger than 16777216 bytes"), "not a regular file"
// (platform::NotRegularFile) or "stream did not contain valid UTF-8";
// read_input_file adds the context "reading {path}".
std::string read_input_text(platform::FileSystem& files, const std::filesystem::path& path);
std::string read_input_file(platform::FileSystem& files, const std::filesystem::path& path);

// What is at the path, links followed; Missing when it cannot be told.
platform::FileType file_type(platform::FileSystem& files, const std::filesystem::path& path);

// The entries of a directory that are regular files once links are
// followed, as full paths in byte order of their names. Entries whose type
// cannot be told are passed over. Fails with the system's message when the
// directory cannot be listed.
std::vector<std::filesystem::path> list_regular_files(platform::FileSystem& files, const std::filesystem::path& dir);

}  // namespace qm::importers
