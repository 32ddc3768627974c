#include "working_copy/file_cache.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

#include <fmt/format.h>

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::FileType;

namespace {

// The cache as text, one line each:
//
//   quillctl file cache 1
//   base {identity}
//   dir {stamp} {prefix}     a directory of the snapshot, then its files:
//   {stamp} {name}           one whose working file held its content
//   - {name}                 one whose working file did not
//   end {directories} {files} {checksum}
//
// A stamp is five decimal numbers: size, modification and status change
// times, inode, device. The checksum (16 hexadecimal digits) covers every
// byte before the last line, so that a file cut short or damaged is told
// apart from a cache. Tree paths hold no line feed (the
// spec path rule).
constexpr std::string_view kHeader = "quillctl file cache 1\n";
constexpr std::string_view kBasePrefix = "base ";
constexpr std::string_view kDirPrefix = "dir ";
constexpr std::string_view kNotClean = "- ";
constexpr std::string_view kEndPrefix = "end ";
// A cache of a million files is about 60 MB.
constexpr std::size_t kMaxCacheBytes = std::size_t{256} * 1024 * 1024;

// FNV-1a over 64-bit words (the last one padded with zeros), each step
// followed by a shift: every step is one-to-one, so that any one damaged
// word changes the sum; eight bytes a step keep it quick.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  auto step = [&](std::uint64_t word) {
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 29;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    step(word);
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, bytes.size() - i);
    step(word);
  }
  return hash ^ bytes.size();
}

void append_stamp(std::string& out, const FileStamp& stamp) {
  fmt::format_to(std::back_inserter(out), "{} {} {} {} {} ", stamp.size, stamp.modified_ns, stamp.changed_ns,
                 stamp.inode, stamp.device);
}

// Reads one number and the space after it from the front of `text`.
template <typename Number>
bool take_number(std::string_view& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [next, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || next == end || *next != ' ') return false;
  text.remove_prefix(std::size_t(next - text.data()) + 1);
  return true;
}

bool take_stamp(std::string_view& text, FileStamp& stamp) {
  return take_number(text, stamp.size) && take_number(text, stamp.modified_ns) && take_number(text, stamp.changed_ns) &&
         take_number(text, stamp.inode) && take_number(text, stamp.device);
}

// The lines between the base line and the end line.
std::optional<CachedTree> parse_entries(std::string_view rest, std::size_t dir_count, std::size_t file_count) {
  CachedTree tree;
  tree.reserve(std::min(dir_count, rest.size() / 16));
  CachedDir* current = nullptr;
  std::size_t files = 0;
  while (!rest.empty()) {
    const std::size_t line_end = rest.find('\n');
    std::string_view line = rest.substr(0, line_end);
    rest.remove_prefix(line_end + 1);
    if (line.starts_with(kDirPrefix)) {
      line.remove_prefix(kDirPrefix.size());
      FileStamp stamp;
      if (!take_stamp(line, stamp)) return std::nullopt;
      auto [it, added] = tree.emplace(std::string(line), CachedDir{stamp, {}});
      if (!added) return std::nullopt;
      current = &it->second;
      continue;
    }
    CachedFile file;
    if (line.starts_with(kNotClean)) {
      line.remove_prefix(kNotClean.size());
    } else if (!take_stamp(line, file.clean.emplace())) {
      return std::nullopt;
    }
    // Files come after their directory, each name once, in order.
    if (!current || line.empty() || (!current->files.empty() && current->files.back().name >= line)) {
      return std::nullopt;
    }
    file.name = line;
    current->files.push_back(std::move(file));
    ++files;
  }
  if (tree.size() != dir_count || files != file_count) return std::nullopt;
  return tree;
}

std::optional<CachedTree> parse_cache(std::string_view text, std::string_view identity) {
  if (!text.starts_with(kHeader) || !text.ends_with('\n')) return std::nullopt;
  // The end line, and the body before it that its checksum covers.
  const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
  const std::string_view body = text.substr(0, last_line);
  std::string_view end_line = text.substr(last_line, text.size() - 1 - last_line);
  std::size_t dir_count = 0, file_count = 0;
  if (!end_line.starts_with(kEndPrefix)) return std::nullopt;
  end_line.remove_prefix(kEndPrefix.size());
  if (!take_number(end_line, dir_count) || !take_number(end_line, file_count) ||
      end_line != fmt::format("{:016x}", checksum(body))) {
    return std::nullopt;
  }
  std::string_view rest = body.substr(kHeader.size());
  const std::string base_line = fmt::format("{}{}\n", kBasePrefix, identity);
  if (!rest.starts_with(base_line)) return std::nullopt;
  return parse_entries(rest.substr(base_line.size()), dir_count, file_count);
}

std::string stamp_text(const FileStamp& stamp) {
  std::string text;
  append_stamp(text, stamp);
  text.pop_back();
  return text;
}

}  // namespace

FileStamp stamp_of(const platform::FileInfo& info) {
  return FileStamp{info.size, info.modified_ns, info.changed_ns, info.inode, info.device};
}

fs::path file_cache_path(const fs::path& root) { return quillmesh_dir(root) / std::string(kFileCacheName); }

std::string base_identity(platform::FileSystem& files, const WorkingCopy& working_copy, const fs::path& snapshot) {
  // The root as hexadecimal bytes: any name fits on the line.
  std::string root;
  for (unsigned char byte : working_copy.root.string()) root += fmt::format("{:02x}", byte);
  return fmt::format("r{} record {} snapshot {} {} root {}", working_copy.base.revision,
                     stamp_text(stamp_of(files.stat(base_record_path(working_copy.root), true))),
                     relative_slash_path(quillmesh_dir(working_copy.root), snapshot),
                     stamp_text(stamp_of(files.stat(snapshot, false))), root);
}

FileCache read_file_cache(platform::FileSystem& files, const fs::path& root, std::string_view identity) {
  const fs::path path = file_cache_path(root);
  FileCache cache;
  try {
    const platform::FileInfo info = files.stat(path, false);
    if (info.type != FileType::Regular) return cache;
    cache.written = stamp_of(info);
    if (std::optional<std::string> text = files.read_file_if_exists(path, kMaxCacheBytes)) {
      cache.tree = parse_cache(*text, identity);
    }
  } catch (const std::exception&) {
    cache.tree.reset();
  }
  return cache;
}

void write_file_cache(platform::FileSystem& files, const fs::path& root, std::string_view identity,
                      const CachedTree& tree) {
  try {
    std::string text(kHeader);
    text += fmt::format("{}{}\n", kBasePrefix, identity);
    // Directories in prefix order, so that the same tree gives the same file.
    std::vector<const CachedTree::value_type*> dirs;
    dirs.reserve(tree.size());
    for (const CachedTree::value_type& dir : tree) dirs.push_back(&dir);
    std::sort(dirs.begin(), dirs.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::size_t file_count = 0;
    for (const CachedTree::value_type* dir : dirs) {
      text += kDirPrefix;
      append_stamp(text, dir->second.stamp);
      text += dir->first;
      text += '\n';
      for (const CachedFile& file : dir->second.files) {
        if (file.clean) {
          append_stamp(text, *file.clean);
        } else {
          text += kNotClean;
        }
        text += file.name;
        text += '\n';
      }
      file_count += dir->second.files.size();
    }
    text += fmt::format("{}{} {} {:016x}\n", kEndPrefix, tree.size(), file_count, checksum(text));
    const fs::path path = file_cache_path(root);
    platform::check_no_symlinks(files, root, path);
    files.write_file(path, text, platform::Access::Shared);
  } catch (const std::exception&) {
    // The cache is only a shortcut: the next run reads the files.
  }
}

}  // namespace qm::working_copy
