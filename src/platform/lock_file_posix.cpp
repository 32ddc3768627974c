#include "platform/lock_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/descriptor_posix.h"
#include "platform/lock_rules.h"
#include "platform/user_name.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

// For writing, whatever the lock: only one who may write the file holds a
// lock on it. O_NONBLOCK: a FIFO put in its place between two looks is
// refused, never waited on.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Tries before giving up on a lock file that other processes keep making,
// removing or replacing while this one opens it.
constexpr int kTries = 8;

LockFolderInfo folder_of(int dir_fd, const fs::path& name) {
  const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
  struct stat info {};
  if (::fstatat(dir_fd, folder.c_str(), &info, 0) != 0) throw_errno(errno);
  return {std::uint32_t(info.st_mode & 07777), std::uint32_t(info.st_uid), std::uint32_t(info.st_gid)};
}

LockFileInfo file_of(const struct stat& info, bool created) {
  return {std::uint32_t(info.st_mode & 07777), std::uint32_t(info.st_uid), std::uint32_t(info.st_gid),
          std::uint64_t(info.st_nlink), created};
}

// A line of lock_rules.h, with the names of the users and the group it
// speaks of.
std::string line_of(std::string (*line)(const fs::path&, const LockFacts&, const LockNames&), const fs::path& shown,
                    const LockFacts& facts) {
  const std::string owner = user_name(facts.file.owner);
  const std::string folder_owner = user_name(facts.folder.owner);
  const std::string folder_group = group_name(facts.folder.group);
  return line(shown, facts, {owner, folder_owner, folder_group});
}

// A lock file this run has just made: given the folder's group where the
// rules ask for it (a folder without set-group-ID gave it the runner's),
// its mode set as judged (the umask may have taken part of it), then given
// to its user. A runner who is no member of the folder's group may not
// give it that group, and a file system that keeps no modes or owners
// refuses: the file stays as it is, and is judged as it is.
int settle_new(int made, LockFacts facts) {
  Fd fd(made);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw_errno(errno);
  facts.file = file_of(info, true);
  if (const std::optional<std::uint32_t> group = new_lock_file_group(facts.folder, facts.file.group, facts.access)) {
    if (::fchown(fd.get(), uid_t(-1), gid_t(*group)) == 0) facts.file.group = *group;
  }
  const LockVerdict verdict = judge_lock_file(facts);
  if (verdict.step == LockStep::SetMode) (void)::fchmod(fd.get(), mode_t(verdict.mode));
  if (const std::optional<std::uint32_t> owner = new_lock_file_owner(facts.folder, facts.runner)) {
    (void)::fchown(fd.get(), uid_t(*owner), gid_t(-1));
  }
  return fd.release();
}

// The existing lock file that `named` (O_PATH) names, judged, its mode set
// as judged, then opened for writing by its name; -1 when the name names
// another file by then (the caller looks again).
int open_existing(const Fd& named, int dir_fd, const fs::path& name, const fs::path& shown, LockFacts facts) {
  struct stat info {};
  if (::fstat(named.get(), &info) != 0) throw_errno(errno);
  if (S_ISLNK(info.st_mode)) throw_errno(ELOOP);
  if (S_ISDIR(info.st_mode)) throw_errno(EISDIR);
  if (!S_ISREG(info.st_mode)) throw NotRegularFile();
  facts.file = file_of(info, false);
  const LockVerdict verdict = judge_lock_file(facts);
  if (verdict.step == LockStep::Refuse) {
    throw ExposedLockFile(line_of(lock_refused_text, shown, facts));
  }
  if (verdict.step == LockStep::SetMode) {
    // Through the descriptor, not the name: the file judged is the one
    // changed, never one put at its name since, nor what a link there
    // points to. fchmod takes no O_PATH descriptor; its /proc name leads
    // to the file itself. Where the file system keeps no modes (or /proc
    // is missing) it stays as it is.
    (void)::chmod(fmt::format("/proc/self/fd/{}", named.get()).c_str(), mode_t(verdict.mode));
  }
  Fd fd(::openat(dir_fd, name.c_str(), kOpenFlags | O_NOFOLLOW));
  if (fd.get() < 0) {
    const int error = errno;
    // Removed, or replaced by a link, since the first look.
    if (error == ENOENT || error == ELOOP) return -1;
    if (error == EACCES && facts.file.owner != facts.runner) {
      throw core::Error(line_of(lock_denied_text, shown, facts));
    }
    throw_errno(error);
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) throw_errno(errno);
  if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) return -1;
  return fd.release();
}

}  // namespace

int open_lock_file(int dir_fd, const fs::path& name, const fs::path& shown, Access access) {
  LockFacts facts;
  facts.folder = folder_of(dir_fd, name);
  facts.runner = std::uint32_t(::geteuid());
  facts.access = access;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    const Fd named(::openat(dir_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (named.get() < 0) {
      if (errno != ENOENT) throw_errno(errno);
      const int made = ::openat(dir_fd, name.c_str(), kOpenFlags | O_CREAT | O_EXCL | O_NOFOLLOW,
                                mode_t(new_lock_file_mode(facts.folder, access)));
      if (made >= 0) return settle_new(made, facts);
      // Made by another process since the look: look again.
      if (errno != EEXIST) throw_errno(errno);
      continue;
    }
    const int fd = open_existing(named, dir_fd, name, shown, facts);
    if (fd >= 0) return fd;
  }
  throw core::Error("it was made, removed or replaced again and again while it was opened");
}

}  // namespace qm::platform
