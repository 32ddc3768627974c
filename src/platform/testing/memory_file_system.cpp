/*
 * An in-memory file system for tests. Every file, directory, symlink and special file is a Node in
 * one map keyed by its absolute, normalized path, and hard links are separate keys sharing an
 * inode number. Mutating calls turn paths into keys with resolve(), check parents and types,
 * consult the refuse hook, then call change() before altering the map. That lets a test inject
 * errors, run another process's edits through on_change, or simulate a crash after a set number of
 * changes. Locks are counted per key in locks_ and released by the handle's destructor.
 */
#include "platform/testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "platform/lock_rules.h"

namespace qm::platform::testing {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error_number) { throw OsError(error_number); }

// Makes the path absolute from "/", normalizes it and strips trailing slashes except the root's.
// Example: "a/b/../c/" gives "/a/c".
std::string absolute_text(const fs::path& path) {
  fs::path full = path.is_absolute() ? path : fs::path("/") / path;
  std::string text = full.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The root is its own parent, and an empty parent_path falls back to "/".
std::string parent_of(const std::string& key) {
  if (key == "/") return "/";
  std::string parent = fs::path(key).parent_path().string();
  return parent.empty() ? "/" : parent;
}

}  // namespace

// The root always exists, owned by uid 0 with mode 0755.
MemoryFileSystem::MemoryFileSystem() { put("/", Node{FileType::Directory, {}, 0755, 0, 0}); }

// Counts one mutation. While below crash_after, or with none set, it runs on_change. The hook is
// moved out first, so mutations it makes do not call it again, and the counter is restored so they
// go uncounted. At the limit it puts cut_off once as a regular file, marks the crash and throws;
// since the count no longer grows, every later change throws too.
void MemoryFileSystem::change(const std::optional<std::pair<std::string, std::string>>& cut_off) {
  if (!crash_after || changes < *crash_after) {
    ++changes;
    if (on_change) {
      // What it does is another process's doing: no change of this run.
      const std::function<void()> hook = std::move(on_change);
      const std::size_t counted = changes;
      hook();
      changes = counted;
      on_change = hook;
    }
    return;
  }
  if (!crashed_ && cut_off) put(cut_off->first, Node{FileType::Regular, cut_off->second, 0600, uid, 0});
  crashed_ = true;
  throw core::Error("simulated crash");
}

// refuse answers an errno for an operation name and key, with 0 meaning the operation goes ahead.
void MemoryFileSystem::check_refused(std::string_view what, const std::string& key) const {
  if (!refuse) return;
  if (const int error = refuse(what, key); error != 0) fail(error);
}

// Root may write anything. Otherwise only the owner's or the others' write bit decides, with no
// group check.
bool MemoryFileSystem::may_write(const Node& node) const {
  if (uid == 0) return true;
  return (node.mode & (node.owner == uid ? 0200u : 0002u)) != 0;
}

bool MemoryFileSystem::may_read(const Node& node) const {
  if (uid == 0) return true;
  return (node.mode & (node.owner == uid ? 0400u : 0004u)) != 0;
}

// Each put gives a fresh inode and stamps both times, so replacing a key this way splits it from
// any names that shared its old inode. The parent's times are stamped too.
MemoryFileSystem::Node& MemoryFileSystem::put(const std::string& key, Node node) {
  node.inode = next_inode_++;
  node.modified_ns = node.changed_ns = now_ns;
  Node& slot = nodes_[key];
  slot = std::move(node);
  stamp_parent(key);
  return slot;
}

void MemoryFileSystem::stamp_parent(const std::string& key) {
  if (key == "/") return;
  auto parent = nodes_.find(parent_of(key));
  if (parent != nodes_.end()) parent->second.modified_ns = parent->second.changed_ns = now_ns;
}

MemoryFileSystem::Node& MemoryFileSystem::existing(const fs::path& path) {
  auto it = nodes_.find(resolve(path, true));
  if (it == nodes_.end()) fail(ENOENT);
  return it->second;
}

const MemoryFileSystem::Node* MemoryFileSystem::find(const std::string& key) const {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Keys sort so that every descendant of "/a" starts with "/a/", and lower_bound on that prefix
// lands on the first one if any exists. The root has children whenever it is not the only node.
bool MemoryFileSystem::has_children(const std::string& key) const {
  if (key == "/") return nodes_.size() > 1;
  const std::string prefix = key + "/";
  auto it = nodes_.lower_bound(prefix);
  return it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// Walks the path one component at a time from "/". A symlink before the last component, or at it
// when follow_last is set, is replaced by its target's components followed by the rest of the
// path, and the walk restarts. More than 40 hops fail with ELOOP. Missing components are no error.
// Example: with "/a" -> "b", "/a/c" becomes "/b/c".
std::string MemoryFileSystem::resolve(const fs::path& path, bool follow_last) const {
  std::vector<std::string> pending;
  for (const fs::path& part : fs::path(absolute_text(path)).relative_path()) pending.push_back(part.string());
  std::string current = "/";
  int hops = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    std::string next = absolute_text(fs::path(current) / pending[i]);
    const Node* node = find(next);
    const bool last = i + 1 == pending.size();
    if (node && node->type == FileType::Symlink && (!last || follow_last)) {
      if (++hops > 40) fail(ELOOP);
      fs::path target = node->contents;
      std::string resolved = absolute_text(target.is_absolute() ? target : fs::path(current) / target);
      // Resolve the target's own components, then go on with the rest.
      std::vector<std::string> rest(pending.begin() + std::ptrdiff_t(i) + 1, pending.end());
      pending.clear();
      for (const fs::path& part : fs::path(resolved).relative_path()) pending.push_back(part.string());
      pending.insert(pending.end(), rest.begin(), rest.end());
      current.assign(1, '/');
      // Wraps to 0 with the loop's ++i, so the walk starts over on the new component list.
      i = std::size_t(-1);
      continue;
    }
    current = next;
  }
  return current;
}

// Setup helper that change() never counts. It creates any missing ancestors first, then the
// directory itself, owned by uid with mode 0755.
void MemoryFileSystem::add_directory(const fs::path& path) {
  std::string key = absolute_text(path);
  if (key != "/") add_directory(parent_of(key));
  if (!find(key)) put(key, Node{FileType::Directory, {}, 0755, uid, 0});
}

void MemoryFileSystem::add_file(const fs::path& path, std::string contents, std::uint32_t mode) {
  std::string key = absolute_text(path);
  add_directory(parent_of(key));
  put(key, Node{FileType::Regular, std::move(contents), mode, uid, 0});
}

void MemoryFileSystem::add_symlink(const fs::path& link, const fs::path& target) {
  std::string key = absolute_text(link);
  add_directory(parent_of(key));
  put(key, Node{FileType::Symlink, target.string(), 0777, uid, 0});
}

void MemoryFileSystem::add_special(const fs::path& path) {
  std::string key = absolute_text(path);
  add_directory(parent_of(key));
  put(key, Node{FileType::Other, {}, 0644, uid, 0});
}

// Writes to every name sharing the inode, as a hard-linked file would show.
void MemoryFileSystem::overwrite_file(const fs::path& path, std::string contents) {
  Node& node = existing(path);
  if (node.type != FileType::Regular) fail(EISDIR);
  write_through(node.inode, contents);
}

void MemoryFileSystem::set_modified(const fs::path& path, std::int64_t modified_ns) {
  Node& node = existing(path);
  node.modified_ns = modified_ns;
  node.changed_ns = now_ns;
}

void MemoryFileSystem::set_mode(const fs::path& path, std::uint32_t mode) {
  Node& node = existing(path);
  node.mode = mode;
  node.changed_ns = now_ns;
}

// Gives null for anything but a regular file, a missing one included.
std::optional<std::string> MemoryFileSystem::contents(const fs::path& path) const {
  const Node* node = find(resolve(path, true));
  if (!node || node->type != FileType::Regular) return std::nullopt;
  return node->contents;
}

// One line per node in key order, leaving out the root. Lines are "d" for directories, "l" plus
// target for symlinks, "p" for special files, or "f" with the mode in four octal digits, e.g. "f
// /a/x 0644".
std::vector<std::string> MemoryFileSystem::listing() const {
  std::vector<std::string> lines;
  for (const auto& [key, node] : nodes_) {
    if (key == "/") continue;
    switch (node.type) {
      case FileType::Directory: lines.push_back("d " + key); break;
      case FileType::Symlink: lines.push_back("l " + key + " -> " + node.contents); break;
      case FileType::Other: lines.push_back("p " + key); break;
      default: lines.push_back(fmt::format("f {} {:04o}", key, node.mode)); break;
    }
  }
  return lines;
}

std::string MemoryFileSystem::read_file(const fs::path& path, std::size_t limit) {
  std::optional<std::string> text = read_file_if_exists(path, limit);
  if (!text) fail(ENOENT);
  return std::move(*text);
}

// Follows symlinks. A missing file gives null, a directory EISDIR, a special file NotRegularFile,
// and contents longer than limit FileTooLarge.
std::optional<std::string> MemoryFileSystem::read_file_if_exists(const fs::path& path, std::size_t limit) {
  const Node* node = find(resolve(path, true));
  if (!node) return std::nullopt;
  if (node->type == FileType::Directory) fail(EISDIR);
  if (node->type == FileType::Other) throw NotRegularFile();
  if (node->contents.size() > limit) throw FileTooLarge(limit);
  return node->contents;
}

// A symlink at the last component is not followed, so a new regular file replaces it. If change()
// crashes, the key from write_temporary_path gets the first half of the contents and the target
// key keeps what it had. The new node is only put once change() passes.
void MemoryFileSystem::write_file(const fs::path& path, std::string_view contents, Access access) {
  if (fail_writes) throw core::Error(*fail_writes);
  std::string key = resolve(path, false);
  const Node* parent = find(parent_of(key));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  if (const Node* existing = find(key); existing && existing->type == FileType::Directory) fail(EISDIR);
  check_refused("write", key);
  change(std::pair(write_temporary_path(key, std::uint32_t(changes)).string(),
                   std::string(contents.substr(0, contents.size() / 2))));
  ++synced_writes;
  put(key, Node{FileType::Regular, std::string(contents), access == Access::Private ? 0600u : 0644u, uid, 0});
}

// Fails with EEXIST if anything at all has the name, a dangling symlink included. On the crashing
// change the file is first put with half its contents, so the crash leaves a truncated file at the
// name itself.
void MemoryFileSystem::write_new_file(const fs::path& path, std::string_view contents, Access access) {
  if (fail_writes) throw core::Error(*fail_writes);
  std::string key = resolve(path, false);
  const Node* parent = find(parent_of(key));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  if (find(key)) fail(EEXIST);
  check_refused("write", key);
  const std::uint32_t mode = access == Access::Private ? 0600u : 0644u;
  if (crash_after && changes >= *crash_after && !crashed_) {
    put(key, Node{FileType::Regular, std::string(contents.substr(0, contents.size() / 2)), mode, uid, 0});
  }
  change();
  put(key, Node{FileType::Regular, std::string(contents), mode, uid, 0});
}

// When no_hard_links is set, returns false after the source checks and changes nothing. The new
// key gets a copy of the source node with the same inode, which links_of and write_through then
// treat as one file. The source is looked up again after change(), since on_change may have
// altered the map.
bool MemoryFileSystem::link_file(const fs::path& existing, const fs::path& path) {
  if (fail_writes) throw core::Error(*fail_writes);
  const Node* node = find(resolve(existing, false));
  if (!node) fail(ENOENT);
  if (node->type == FileType::Directory) fail(EPERM);
  if (no_hard_links) return false;
  std::string key = resolve(path, false);
  const Node* parent = find(parent_of(key));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  if (find(key)) fail(EEXIST);
  check_refused("link", key);
  change();
  Node shared = *find(resolve(existing, false));
  nodes_[key] = std::move(shared);
  stamp_parent(key);
  return true;
}

// Updates an existing file in place, so every hard link sees the new contents; a missing name goes
// to write_new_file. When another name shares the inode, or the user may not write the file, the
// name instead gets a new file of its own. The other names and the old contents are then left
// alone.
void MemoryFileSystem::rewrite_file(const fs::path& path, std::string_view contents, Access access) {
  if (fail_writes) throw core::Error(*fail_writes);
  std::string key = resolve(path, false);
  const Node* parent = find(parent_of(key));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  auto found = nodes_.find(key);
  if (found == nodes_.end()) {
    write_new_file(path, contents, access);
    return;
  }
  if (found->second.type == FileType::Symlink) fail(ELOOP);
  if (found->second.type == FileType::Directory) fail(EISDIR);
  if (found->second.type != FileType::Regular) throw NotRegularFile();
  check_refused("write", key);
  if (links_of(found->second.inode) > 1 || !may_write(found->second)) {
    // Another name shares the file, or the user may not write it: a new
    // one takes this name alone.
    change();
    nodes_.erase(key);
    put(key, Node{FileType::Regular, std::string(contents), access == Access::Private ? 0600u : 0644u, uid, 0});
    return;
  }
  // On the crashing change the start of the old contents is overwritten with the new text's first
  // half, as a cut-short in-place write would leave it. Example: old "abcdef" and new "XYZW" give
  // "XYcdef".
  if (crash_after && changes >= *crash_after && !crashed_) {
    std::string& old = found->second.contents;
    const std::string_view half = contents.substr(0, contents.size() / 2);
    old.replace(0, std::min(old.size(), half.size()), half);
  }
  change();
  // Looks the key up again, since on_change may have changed the map.
  write_through(nodes_.at(key).inode, std::string(contents));
}

// Only counts the sync in file_system_syncs, after the existence and refuse checks.
void MemoryFileSystem::sync_file_system(const fs::path& path) {
  const std::string key = resolve(path, true);
  if (!find(key)) fail(ENOENT);
  check_refused("sync", key);
  ++file_system_syncs;
}

// Neither end is followed if it is a symlink, so a symlink moves as a link, and a regular file at
// the target is replaced. Renaming a name onto itself still counts as a change but leaves the map
// alone.
void MemoryFileSystem::rename_file(const fs::path& from, const fs::path& to) {
  if (fail_writes) throw core::Error(*fail_writes);
  std::string source = resolve(from, false);
  std::string target = resolve(to, false);
  const Node* node = find(source);
  if (!node) fail(ENOENT);
  if (node->type == FileType::Directory) fail(EISDIR);
  const Node* parent = find(parent_of(target));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  if (const Node* existing = find(target); existing && existing->type == FileType::Directory) fail(EISDIR);
  check_refused("rename", source);
  check_refused("rename", target);
  change();
  if (source == target) return;
  // Copied before erasing, since node points into the map.
  Node moved = *node;
  moved.changed_ns = now_ns;
  nodes_.erase(source);
  stamp_parent(source);
  nodes_[target] = std::move(moved);
  stamp_parent(target);
}

// Fails with EEXIST when anything has the target name, and with EINVAL when the target lies inside
// the source, e.g. "/a" to "/a/b".
void MemoryFileSystem::rename_directory(const fs::path& from, const fs::path& to) {
  if (fail_writes) throw core::Error(*fail_writes);
  std::string source = resolve(from, false);
  std::string target = resolve(to, false);
  const Node* node = find(source);
  if (!node) fail(ENOENT);
  if (node->type != FileType::Directory) fail(ENOTDIR);
  if (find(target)) fail(EEXIST);
  const Node* parent = find(parent_of(target));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  if (target.compare(0, source.size() + 1, source + "/") == 0) fail(EINVAL);
  check_refused("rename", source);
  check_refused("rename", target);
  change();
  // The directory and everything below it, each under its new name.
  // ("/a/b.c" sorts between "/a/b" and "/a/b/…": the nodes below are
  // found by their prefix.)
  const std::string prefix = source + "/";
  std::vector<std::pair<std::string, Node>> moved;
  moved.emplace_back(target, std::move(nodes_.at(source)));
  nodes_.erase(source);
  // Erasing returns the next iterator, so the loop moves on without using an invalidated one.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    moved.emplace_back(target + it->first.substr(source.size()), std::move(it->second));
    it = nodes_.erase(it);
  }
  // Only the top directory's change time is stamped; the nodes below keep theirs, inodes included.
  moved.front().second.changed_ns = now_ns;
  for (auto& [key, moved_node] : moved) nodes_[key] = std::move(moved_node);
  stamp_parent(source);
  stamp_parent(target);
}

// Returns false for a missing name. A symlink is removed itself, not its target.
bool MemoryFileSystem::remove_file(const fs::path& path) {
  std::string key = resolve(path, false);
  const Node* node = find(key);
  if (!node) return false;
  if (node->type == FileType::Directory) fail(EISDIR);
  check_refused("remove", key);
  change();
  nodes_.erase(key);
  stamp_parent(key);
  return true;
}

// Keeps going after a failure and rethrows the first error once every path has been tried.
void MemoryFileSystem::remove_files(const std::vector<fs::path>& paths) {
  std::optional<core::Error> failure;
  for (const fs::path& path : paths) {
    try {
      remove_file(path);
    } catch (core::Error& error) {
      // As the real one: only it knows which of them failed.
      error.add_context(fmt::format("removing {}", path.string()));
      if (!failure) failure = error;
    }
  }
  if (failure) throw *failure;
}

// Like mkdir -p with symlinks followed. An existing directory is accepted and anything else there
// is EEXIST, while a parent that exists but is no directory is ENOTDIR. Missing ancestors are
// created first, each as its own change with the same access.
void MemoryFileSystem::create_directories(const fs::path& dir, Access access) {
  std::string key = resolve(dir, true);
  if (const Node* node = find(key)) {
    if (node->type != FileType::Directory) fail(EEXIST);
    return;
  }
  if (const Node* parent = find(parent_of(key)); parent && parent->type != FileType::Directory) fail(ENOTDIR);
  if (key != "/") create_directories(parent_of(key), access);
  check_refused("mkdir", key);
  change();
  put(key, Node{FileType::Directory, {}, access == Access::Private ? 0700u : 0755u, uid, 0});
}

// Returns false for a missing or non-empty directory; only an empty one is removed.
bool MemoryFileSystem::remove_empty_directory(const fs::path& dir) {
  std::string key = resolve(dir, false);
  const Node* node = find(key);
  if (!node) return false;
  if (node->type != FileType::Directory) fail(ENOTDIR);
  if (has_children(key)) return false;
  check_refused("rmdir", key);
  change();
  nodes_.erase(key);
  stamp_parent(key);
  return true;
}

// Scans the whole map for keys whose parent is this directory, so entries come in key order.
std::vector<DirEntry> MemoryFileSystem::list_directory(const fs::path& dir) {
  std::string key = resolve(dir, true);
  const Node* node = find(key);
  if (!node) fail(ENOENT);
  if (node->type != FileType::Directory) fail(ENOTDIR);
  std::vector<DirEntry> entries;
  for (const auto& [path, child] : nodes_) {
    if (path != "/" && path != key && parent_of(path) == key) {
      entries.push_back({fs::path(path).filename().string(), child.type});
    }
  }
  return entries;
}

// Each entry is stat'ed without following links, so a symlink reports as a symlink.
std::vector<DirEntryInfo> MemoryFileSystem::list_directory_info(const fs::path& dir) {
  std::vector<DirEntryInfo> entries;
  for (DirEntry& entry : list_directory(dir)) {
    FileInfo info = stat(fs::path(resolve(dir, true)) / entry.name, false);
    entries.push_back({std::move(entry), info});
  }
  return entries;
}

// A missing node gives a default FileInfo, not an error. Size counts only a regular file's
// contents. The link count counts regular files sharing the inode, and other types report one.
FileInfo MemoryFileSystem::stat(const fs::path& path, bool follow_links) {
  const Node* node = find(resolve(path, follow_links));
  if (!node) return FileInfo{};
  return FileInfo{node->type,
                  node->type == FileType::Regular ? node->contents.size() : 0,
                  node->mode,
                  node->owner,
                  1,
                  node->inode,
                  node->modified_ns,
                  node->changed_ns,
                  node->type == FileType::Regular ? links_of(node->inode) : 1};
}

// The number of regular-file keys holding this inode, which is its hard-link count.
std::uint64_t MemoryFileSystem::links_of(std::uint64_t inode) const {
  return std::uint64_t(std::count_if(nodes_.begin(), nodes_.end(), [&](const auto& entry) {
    return entry.second.type == FileType::Regular && entry.second.inode == inode;
  }));
}

void MemoryFileSystem::write_through(std::uint64_t inode, const std::string& contents) {
  for (auto& [key, node] : nodes_) {
    if (node.type != FileType::Regular || node.inode != inode) continue;
    node.contents = contents;
    node.modified_ns = node.changed_ns = now_ns;
  }
}

// Releases its hold when destroyed by clearing the exclusive flag or dropping one shared count. It
// keeps a reference, so the file system must outlive it.
class MemoryFileSystem::MemoryLock : public FileLock {
 public:
  MemoryLock(MemoryFileSystem& files, std::string key, LockMode mode)
      : files_(files), key_(std::move(key)), mode_(mode) {}
  ~MemoryLock() override {
    LockState& state = files_.locks_[key_];
    if (mode_ == LockMode::Exclusive) {
      state.exclusive = false;
    } else {
      --state.shared;
    }
  }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;

 private:
  MemoryFileSystem& files_;
  std::string key_;
  LockMode mode_;
};

// A symlink at the last component is not followed but refused with ELOOP. An existing lock file is
// judged by the lock_rules.h rules, which may refuse it or reset its mode. If the user then still
// cannot read and write it, that is EACCES when the user owns it, else an error naming the owners.
// A missing one is created with the owner and mode the rules give for its folder.
std::unique_ptr<FileLock> MemoryFileSystem::lock(const fs::path& lock_file, LockMode mode, LockWait wait,
                                                 Access access) {
  std::string key = resolve(lock_file, false);
  const Node* parent = find(parent_of(key));
  if (!parent) fail(ENOENT);
  if (parent->type != FileType::Directory) fail(ENOTDIR);
  check_refused("lock", key);
  // The real one's rules (lock_rules.h); no groups here: every node has the
  // folder's.
  LockFacts facts{{parent->mode, parent->owner, 0}, {}, uid, access};
  if (auto found = nodes_.find(key); found != nodes_.end()) {
    Node& node = found->second;
    if (node.type == FileType::Symlink) fail(ELOOP);
    if (node.type == FileType::Directory) fail(EISDIR);
    if (node.type != FileType::Regular) throw NotRegularFile();
    facts.file = {node.mode, node.owner, 0, links_of(node.inode), false};
    // Users and groups are named by their numbers.
    const std::string owner = std::to_string(node.owner);
    const std::string folder_owner = std::to_string(parent->owner);
    const LockNames names{owner, folder_owner, "0"};
    const LockVerdict verdict = judge_lock_file(facts);
    if (verdict.step == LockStep::Refuse) throw ExposedLockFile(lock_refused_text(lock_file, facts, names));
    if (verdict.step == LockStep::SetMode) node.mode = verdict.mode;
    if (!may_write(node) || !may_read(node)) {
      if (node.owner == uid) fail(EACCES);
      throw core::Error(lock_denied_text(lock_file, facts, names));
    }
  } else {
    const std::uint32_t owner = new_lock_file_owner(facts.folder, uid).value_or(uid);
    put(key, Node{FileType::Regular, {}, new_lock_file_mode(facts.folder, access), owner, 0});
  }
  LockState& state = locks_[key];
  // An exclusive hold needs no holder at all; a shared one needs only that no exclusive hold
  // exists.
  auto free = [&] { return mode == LockMode::Exclusive ? !state.exclusive && state.shared == 0 : !state.exclusive; };
  // on_lock_wait lets a test release a holder when the call would wait. If the lock is still
  // taken, NoWait yields null and Wait throws instead of blocking.
  if (!free() && wait == LockWait::Wait && on_lock_wait) on_lock_wait();
  if (!free()) {
    if (wait == LockWait::NoWait) return nullptr;
    throw core::Error(fmt::format("the lock on {} waits forever", key));
  }
  if (mode == LockMode::Exclusive) {
    state.exclusive = true;
  } else {
    ++state.shared;
  }
  return std::make_unique<MemoryLock>(*this, std::move(key), mode);
}

// Reports "exclusive", "shared N", or the empty string when nothing holds the lock.
std::string MemoryFileSystem::lock_state(const fs::path& lock_file) const {
  auto found = locks_.find(resolve(lock_file, false));
  if (found == locks_.end()) return "";
  if (found->second.exclusive) return "exclusive";
  return found->second.shared == 0 ? "" : fmt::format("shared {}", found->second.shared);
}

// Stored resolved, so a directory handle's open_directory with same_file_system compares entry
// keys against it.
void MemoryFileSystem::add_mount_point(const fs::path& path) { mount_points_.push_back(resolve(path, true)); }

namespace {

// Appends to a string shared with scratch_files, so a test can read what was written. With room
// set, an append that would go past it keeps only what fits and then fails with ENOSPC. Example:
// room 10 with 8 bytes held, appending 5 keeps 2.
class MemoryScratchFile : public ScratchFile {
 public:
  MemoryScratchFile(std::shared_ptr<std::string> bytes, std::optional<std::size_t> room)
      : bytes_(std::move(bytes)), room_(room) {}

  void append(std::string_view bytes) override {
    if (room_ && bytes_->size() + bytes.size() > *room_) {
      bytes_->append(bytes.substr(0, *room_ - std::min(*room_, bytes_->size())));
      fail(ENOSPC);
    }
    bytes_->append(bytes);
  }

  // An offset at or past the end gives an empty string, and a size reaching beyond the end is cut
  // short by substr.
  std::string read(std::uint64_t offset, std::size_t size) override {
    if (offset >= bytes_->size()) return {};
    return bytes_->substr(std::size_t(offset), size);
  }

 private:
  std::shared_ptr<std::string> bytes_;
  std::optional<std::size_t> room_;
};

}  // namespace

// fail_scratch_files makes creation fail with that message; otherwise each new file gets the
// scratch_room current at creation.
std::unique_ptr<ScratchFile> MemoryFileSystem::scratch_file() {
  if (fail_scratch_files) throw core::Error(*fail_scratch_files);
  scratch_files.push_back(std::make_shared<std::string>());
  return std::make_unique<MemoryScratchFile>(scratch_files.back(), scratch_room);
}

}  // namespace qm::platform::testing
