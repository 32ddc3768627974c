#include "platform/lock_rules.h"

#include <fmt/format.h>

namespace qm::platform {

namespace {

constexpr std::uint32_t kOwnerReadWrite = 0600;
constexpr std::uint32_t kGroupReadWrite = 0060;
constexpr std::uint32_t kOthersReadWrite = 0006;

// The read and write bits, of a lock file's group and of its others, whose
// users all may change the folder, the file's group being `group`. In the
// folder's group, the file's group class is the folder's (its owner aside,
// who may change it anyway) and its others are the folder's others (and
// perhaps its owner): each counts when that class may write the folder.
// The members of any other group may be anyone, and so may the file's
// others then (members of the folder's group among them): theirs count
// only when the folder's group and others both may write it.
std::uint32_t members_bits(const LockFolderInfo& folder, std::uint32_t group, Access access) {
  if (access == Access::Private) return 0;
  const bool group_writes = (folder.mode & 0020) != 0;
  const bool others_write = (folder.mode & 0002) != 0;
  if (group == folder.group) return (group_writes ? kGroupReadWrite : 0) | (others_write ? kOthersReadWrite : 0);
  return group_writes && others_write ? kGroupReadWrite | kOthersReadWrite : 0;
}

std::uint32_t members_bits(const LockFacts& facts) {
  return members_bits(facts.folder, facts.file.group, facts.access);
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

// What mends a lock file that others than those who may change its folder
// may open, or that keeps some of those out: its mode, after the group or
// owner that no mode can make up for. A file in a group other than the
// folder's keeps the folder's writers out whatever its mode (a chmod 0600
// would shut them out for good), so it is given the folder's group first.
// Where only the folder's owner may change the folder (0755), no mode of
// another user's file lets that owner in: the file is given to it.
struct Mend {
  enum class Give : std::uint8_t { ModeOnly, FolderGroup, FolderOwner };
  Give give = Give::ModeOnly;
  std::uint32_t mode = 0;
};

Mend mend_of(const LockFacts& facts) {
  const std::uint32_t mode = facts.file.mode & 0777;
  const std::uint32_t in_folder_group = members_bits(facts.folder, facts.folder.group, facts.access);
  if (facts.access == Access::Shared && in_folder_group == 0 && facts.file.owner != facts.folder.owner) {
    return {Mend::Give::FolderOwner, mended(mode, 0)};
  }
  if (in_folder_group != members_bits(facts)) return {Mend::Give::FolderGroup, mended(mode, in_folder_group)};
  return {Mend::Give::ModeOnly, mended(mode, in_folder_group)};
}

// "ask qa2 or root to run `chgrp qa {shown} && chmod 0660 {shown}`"
std::string ask_to_mend(const std::filesystem::path& shown, const Mend& mend, const LockNames& names) {
  const std::string file = shown.string();
  const std::string chmod = fmt::format("chmod {:04o} {}", mend.mode, file);
  if (mend.give == Mend::Give::FolderOwner) {
    return fmt::format("ask root to run `chown {} {} && {}`", names.folder_owner, file, chmod);
  }
  if (mend.give == Mend::Give::FolderGroup) {
    return fmt::format("ask {} or root to run `chgrp {} {} && {}`", names.owner, names.folder_group, file, chmod);
  }
  return fmt::format("ask {} or root to run `{}`", names.owner, chmod);
}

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

std::optional<std::uint32_t> new_lock_file_group(const LockFolderInfo& folder, std::uint32_t group, Access access) {
  if (group == folder.group || members_bits(folder, folder.group, access) == members_bits(folder, group, access)) {
    return std::nullopt;
  }
  return folder.group;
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
  if ((mode & (kGroupReadWrite | kOthersReadWrite) & ~members) != 0) return {LockStep::Refuse, mend_of(facts).mode};
  return {};
}

std::string lock_refused_text(const std::filesystem::path& shown, const LockFacts& facts, const LockNames& names) {
  const std::string who =
      facts.access == Access::Private ? "users other than its owner" : "users who may not change its folder";
  const std::string what = fmt::format("{} lets {} take it (it belongs to {}, mode {:04o})", shown.string(), who,
                                       names.owner, facts.file.mode & 0777);
  // A chmod would change the file of the other names too.
  if (facts.file.links > 1) {
    return fmt::format(
        "{}, and it has other names (hard links), which a chmod would change too: remove it while no run "
        "is using it (the next run makes a new one)",
        what);
  }
  return fmt::format("{}: {}", what, ask_to_mend(shown, mend_of(facts), names));
}

std::string lock_denied_text(const std::filesystem::path& shown, const LockFacts& facts, const LockNames& names) {
  const std::uint32_t mode = facts.file.mode & 0777;
  const Mend mend = mend_of(facts);
  const std::string what = fmt::format("{} belongs to {}, mode {:04o}", shown.string(), names.owner, mode);
  // Nothing to ask of its owner when no mode lets in more of those who may
  // change the folder, or when a chmod would reach the file of other names.
  if ((mend.mode & ~mode & 0066) == 0 || facts.file.links > 1) {
    return fmt::format("{}: run the command as {}", what, names.owner);
  }
  return fmt::format("{}: {}, or run the command as {}", what, ask_to_mend(shown, mend, names), names.owner);
}

}  // namespace qm::platform
