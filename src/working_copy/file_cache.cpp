#include "working_copy/file_cache.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "working_copy/copy_folders.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::FileType;

namespace {

// The cache's bytes: numbers in little-endian order, texts as their
// length (4 bytes) and bytes, a stamp as its five numbers of 8 bytes (size,
// modification and status change times, inode, device).
//
//   "quillctl file cache 2\n"
//   the identity
//   the number of directories, then each directory of the snapshot:
//     its prefix, its stamp, the number of its files, then each file:
//       1 and the stamp of its working file, or 0 when that did not hold
//       the file's content
//       its name
//   the checksum of every byte before it (8 bytes)
//
// A file cut short or damaged is told apart from a cache by the checksum.
constexpr std::string_view kMagic = "quillctl file cache 2\n";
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

class Writer {
 public:
  void number(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_ += char((value >> (8 * i)) & 0xff);
  }
  void text(std::string_view value) {
    number(value.size(), 4);
    out_ += value;
  }
  void stamp(const FileStamp& value) {
    for (std::uint64_t part :
         {value.size, std::uint64_t(value.modified_ns), std::uint64_t(value.changed_ns), value.inode, value.device}) {
      number(part, 8);
    }
  }
  std::string take() {
    number(checksum(out_), 8);
    return std::move(out_);
  }

 private:
  std::string out_{kMagic};
};

// Reads from the front of the bytes; every read fails (false) past the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}
  bool number(std::uint64_t& value, int bytes) {
    if (in_.size() < std::size_t(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(in_[i])) << (8 * i);
    in_.remove_prefix(std::size_t(bytes));
    return true;
  }
  bool text(std::string_view& value) {
    std::uint64_t size = 0;
    if (!number(size, 4) || in_.size() < size) return false;
    value = in_.substr(0, size);
    in_.remove_prefix(size);
    return true;
  }
  bool stamp(FileStamp& value) {
    std::uint64_t modified = 0, changed = 0;
    if (!number(value.size, 8) || !number(modified, 8) || !number(changed, 8) || !number(value.inode, 8) ||
        !number(value.device, 8)) {
      return false;
    }
    value.modified_ns = std::int64_t(modified);
    value.changed_ns = std::int64_t(changed);
    return true;
  }
  bool at_end() const { return in_.empty(); }

 private:
  std::string_view in_;
};

std::optional<CachedTree> parse_cache(std::string_view bytes, std::string_view identity) {
  if (bytes.size() < kMagic.size() + 8 || !bytes.starts_with(kMagic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  std::uint64_t sum = 0;
  if (!Reader(bytes.substr(body.size())).number(sum, 8) || sum != checksum(body)) return std::nullopt;
  Reader in(body.substr(kMagic.size()));
  std::string_view written_for;
  std::uint64_t dir_count = 0;
  if (!in.text(written_for) || written_for != identity || !in.number(dir_count, 4)) return std::nullopt;
  CachedTree tree;
  tree.reserve(std::min<std::size_t>(dir_count, body.size() / 48));
  for (std::uint64_t d = 0; d < dir_count; ++d) {
    std::string_view prefix;
    CachedDir dir;
    std::uint64_t file_count = 0;
    if (!in.text(prefix) || !in.stamp(dir.stamp) || !in.number(file_count, 4)) return std::nullopt;
    dir.files.reserve(std::min<std::size_t>(file_count, body.size() / 5));
    for (std::uint64_t f = 0; f < file_count; ++f) {
      CachedFile& file = dir.files.emplace_back();
      std::uint64_t clean = 0;
      std::string_view name;
      if (!in.number(clean, 1) || clean > 1 || (clean && !in.stamp(file.clean.emplace())) || !in.text(name)) {
        return std::nullopt;
      }
      // Each name once, in order.
      if (name.empty() || (f > 0 && dir.files[f - 1].name >= name)) return std::nullopt;
      file.name = name;
    }
    if (!tree.emplace(std::string(prefix), std::move(dir)).second) return std::nullopt;
  }
  if (!in.at_end()) return std::nullopt;
  return tree;
}

std::string stamp_text(const FileStamp& stamp) {
  return fmt::format("{} {} {} {} {}", stamp.size, stamp.modified_ns, stamp.changed_ns, stamp.inode, stamp.device);
}

}  // namespace

void SeenTimes::see(std::uint64_t device, std::int64_t time_ns) {
  for (auto& [known, latest] : latest_) {
    if (known == device) {
      latest = std::max(latest, time_ns);
      return;
    }
  }
  latest_.emplace_back(device, time_ns);
}

bool SeenTimes::before_latest(const FileStamp& stamp) const {
  return std::any_of(latest_.begin(), latest_.end(),
                     [&](const auto& seen) { return seen.first == stamp.device && stamp.modified_ns < seen.second; });
}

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
    // Read where the run writes it: a link put there since is not followed.
    const DirectoryHandle quillmesh = open_quillmesh(files, root);
    if (!quillmesh) return cache;
    if (std::optional<std::string> text = quillmesh->read_file(kFileCacheName, kMaxCacheBytes)) {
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
    Writer out;
    out.text(identity);
    out.number(tree.size(), 4);
    // Directories in prefix order, so that the same tree gives the same file.
    std::vector<const CachedTree::value_type*> dirs;
    dirs.reserve(tree.size());
    for (const CachedTree::value_type& dir : tree) dirs.push_back(&dir);
    std::sort(dirs.begin(), dirs.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const CachedTree::value_type* dir : dirs) {
      out.text(dir->first);
      out.stamp(dir->second.stamp);
      out.number(dir->second.files.size(), 4);
      for (const CachedFile& file : dir->second.files) {
        out.number(file.clean ? 1 : 0, 1);
        if (file.clean) out.stamp(*file.clean);
        out.text(file.name);
      }
    }
    const DirectoryHandle quillmesh = open_quillmesh(files, root);
    // Never through a link: the cache is the working copy's own.
    if (!quillmesh || quillmesh->stat(kFileCacheName).type == FileType::Symlink) return;
    quillmesh->write_file(kFileCacheName, out.take(), platform::Access::Shared);
  } catch (const std::exception&) {
    // The cache is only a shortcut: the next run reads the files.
  }
}

}  // namespace qm::working_copy
