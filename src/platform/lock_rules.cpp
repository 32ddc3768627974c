#include "platform/lock_rules.h"

#include <fmt/format.h>

namespace qm::platform {

namespace {

constexpr std::uint32_t kOwnerReadWrite = 0600;
constexpr std::uint32_t kGroupReadWrite = 0060;
constexpr std::uint32_t kOthersReadWrite = 0006;

// The read and write bits, of the file's group and of its others, whose
// users all may change the folder. The file's group, when it is the
// folder's, counts when that group may write the folder. The members of
// any other group may be anyone, and so may the file's others (members of
// the folder's group among them): theirs count only when the folder's
// group and others both may write it.
std::uint32_t members_bits(const LockFacts& facts) {
  if (facts.access == Access::Private) return 0;
  const bool group_writes = (facts.folder.mode & 0020) != 0;
  const bool others_write = (facts.folder.mode & 0002) != 0;
  std::uint32_t bits = 0;
  if (group_writes && (others_write || facts.file.group == facts.folder.group)) bits |= kGroupReadWrite;
  if (group_writes && others_write) bits |= kOthersReadWrite;
  return bits;
}

// The owner's bits with read and write, and the members' read and write
// where the file grants them; a class with read but no write (the umask
// took it) loses the read too.
std::uint32_t narrowed(std::uint32_t mode, std::uint32_t members) {
  std::uint32_t rest = mode & members;
  rest &= (rest & 0022) | ((rest & 0022) << 1);
  return (mode & 0700) | kOwnerReadWrite | rest;
}

// The mode that lets in every one who may change the folder, and no one else.
std::uint32_t mended(std::uint32_t mode, std::uint32_t members) { return (mode & 0700) | kOwnerReadWrite | members; }

}  // namespace

std::uint32_t new_lock_file_mode(const LockFolderInfo& folder, Access access) {
  if (access == Access::Private) return kOwnerReadWrite;
  const std::uint32_t writers = folder.mode & 0222;
  return kOwnerReadWrite | writers | (writers << 1);
}

std::optional<std::uint32_t> new_lock_file_owner(const LockFolderInfo& folder, std::uint32_t runner) {
  if (runner != 0 || folder.owner == 0) return std::nullopt;
  return folder.owner;
}

LockVerdict judge_lock_file(const LockFacts& facts) {
  const LockFileInfo& file = facts.file;
  const std::uint32_t mode = file.mode & 0777;
  const std::uint32_t members = members_bits(facts);
  const bool own = file.owner == facts.runner;
  if (file.created && !own) return {};
  if (own && (file.created || file.links == 1)) {
    const std::uint32_t wanted = narrowed(mode, members);
    if (wanted == mode) return {};
    return {LockStep::SetMode, wanted};
  }
  if ((mode & (kGroupReadWrite | kOthersReadWrite) & ~members) != 0) return {LockStep::Refuse, mended(mode, members)};
  return {};
}

std::string lock_refused_text(const std::filesystem::path& shown, const LockFacts& facts, std::string_view owner_name) {
  const std::string who =
      facts.access == Access::Private ? "users other than its owner" : "users who may not change its folder";
  const std::string what = fmt::format("{} lets {} take it (it belongs to {}, mode {:04o})", shown.string(), who,
                                       owner_name, facts.file.mode & 0777);
  // A chmod would change the file of the other names too.
  if (facts.file.links > 1) {
    return fmt::format(
        "{}, and it has other names (hard links), which a chmod would change too: remove it while no run "
        "is using it (the next run makes a new one)",
        what);
  }
  return fmt::format("{}: ask {} or root to run `chmod {:04o} {}`", what, owner_name,
                     mended(facts.file.mode & 0777, members_bits(facts)), shown.string());
}

std::string lock_denied_text(const std::filesystem::path& shown, const LockFacts& facts, std::string_view owner_name) {
  const std::uint32_t mode = facts.file.mode & 0777;
  const std::uint32_t mode_wanted = mended(mode, members_bits(facts));
  const std::string what = fmt::format("{} belongs to {}, mode {:04o}", shown.string(), owner_name, mode);
  // Nothing to ask of its owner when no mode lets in more of those who may
  // change the folder, or when a chmod would reach the file of other names.
  if ((mode_wanted & ~mode & 0066) == 0 || facts.file.links > 1) {
    return fmt::format("{}: run the command as {}", what, owner_name);
  }
  return fmt::format("{}: ask {} or root to run `chmod {:04o} {}`, or run the command as {}", what, owner_name,
                     mode_wanted, shown.string(), owner_name);
}

}  // namespace qm::platform
