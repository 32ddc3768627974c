/*
 * Checks the lock-file rules of lock_rules.h with tables of cases. Each case builds the stat facts
 * of a folder that belongs to qa1 with group qa, varying only the folder's mode, plus a lock file,
 * a runner and an access. The cases are compared against judge_lock_file's verdict, against the
 * mode, group and owner a new file is given, and against the exact words of the refusal and denial
 * lines. The line test also runs judge_lock_file on each case, so a line is checked only for facts
 * whose verdict really leads to it.
 */
#include "platform/lock_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

// qa1 runs; qa2 is another member of the group qa; 60 is a group that is
// not the folder's.
constexpr std::uint32_t kQa1 = 1001;
constexpr std::uint32_t kQa2 = 1002;
constexpr std::uint32_t kQa = 50;
// kElse has no case in name_of_id, so the lines print it, like any id not listed there, as "else".
constexpr std::uint32_t kElse = 60;

// One row of the verdict table. The runner and the access default to qa1 and Shared, so most rows
// give only the folder's mode, the file and the verdict.
struct RuleCase {
  const char* name;
  std::uint32_t folder_mode;
  LockFileInfo file;
  LockVerdict verdict;
  std::uint32_t runner = kQa1;
  Access access = Access::Shared;
};

// The folder always belongs to qa1 with group qa, so the default runner is the folder's owner. A
// row that names kQa2 runs as another member of the group instead.
LockFacts facts_of(const RuleCase& c) { return {{c.folder_mode, kQa1, kQa}, c.file, c.runner, c.access}; }

// Read a row like this: "new, the umask took the group's write" has folder 0775, and the file 0640
// was just made by qa1. The group may write the folder, but its write bit is gone, so its read
// goes as well and the verdict is set(0600). Likewise, a shared folder at 02555 gives its owner's
// file 0660 set(0600): while no class but the owner may write the folder, only the owner keeps
// read and write.
TEST(LockRules, WhatARunDoesWithALockFile) {
  const LockVerdict use{};
  // These lambdas let the rows read set(0600) and refuse(0660); `use` keeps the default mode 0,
  // which is never compared.
  auto set = [](std::uint32_t mode) { return LockVerdict{LockStep::SetMode, mode}; };
  auto refuse = [](std::uint32_t mode) { return LockVerdict{LockStep::Refuse, mode}; };
  // clang-format off
  const std::vector<RuleCase> cases = {
      {"new, in a folder only its owner changes",   0755, {0600, kQa1, kQa, 1, true}, use},
      {"new, the umask took the group's write",     0775, {0640, kQa1, kQa, 1, true}, set(0600)},
      {"new, in a group-shared folder",             02775, {0660, kQa1, kQa, 1, true}, use},
      {"new, and another's: the file system's own", 0755, {0755, 0, 0, 1, true}, use},
      {"an earlier release's, readable by all",     0755, {0644, kQa1, kQa, 1, false}, set(0600)},
      {"its folder read-only for a moment",         0555, {0600, kQa1, kQa, 1, false}, use},
      {"a shared folder read-only for a moment",    02555, {0660, kQa1, kQa, 1, false}, set(0600)},
      {"left at 0000: read and write given back",   0755, {0000, kQa1, kQa, 1, false}, set(0600)},
      {"write-only for its owner",                  0755, {0200, kQa1, kQa, 1, false}, set(0600)},
      {"its owner's execute bit stays",             0755, {0744, kQa1, kQa, 1, false}, set(0700)},
      {"its own, of a group not the folder's",      0775, {0660, kQa1, kElse, 1, false}, set(0600)},
      {"a folder all may change",                   0777, {0666, kQa2, kElse, 1, false}, use},
      {"other names, others may open it",           0755, {0664, kQa1, kQa, 2, false}, refuse(0600)},
      {"other names, its owner's alone",            0755, {0600, kQa1, kQa, 2, false}, use},
      {"other names, at 0000: never changed",       0755, {0000, kQa1, kQa, 2, false}, use},
      {"another's, open to all",                    02775, {0666, kQa2, kQa, 1, false}, refuse(0660)},
      {"another's, open to all, run by its owner",  02775, {0666, kQa2, kQa, 1, false}, set(0660), kQa2},
      {"another's, the group's",                    02775, {0660, kQa2, kQa, 1, false}, use},
      {"another's, a group not the folder's",       02775, {0660, kQa2, kElse, 1, false}, refuse(0660)},
      {"another's, in a folder only its owner changes", 0755, {0644, kQa2, kQa, 1, false}, refuse(0600)},
      {"another's, readable by a class that may not write", 0775, {0604, kQa2, kQa, 1, false}, refuse(0660)},
      {"others write the folder, its group not",    0757, {0666, kQa2, kQa, 1, false}, refuse(0606)},
      {"its own there",                             0757, {0666, kQa1, kQa, 1, false}, set(0606)},
      {"its own there, of a group not the folder's", 0757, {0666, kQa1, kElse, 1, false}, set(0600)},
      {"private, an earlier release's",             0777, {0644, kQa1, kQa, 1, false}, set(0600), kQa1, Access::Private},
      {"private, another's open to its group",      0777, {0660, kQa2, kQa, 1, false}, refuse(0600), kQa1, Access::Private},
      {"private, another's",                        0777, {0600, kQa2, kQa, 1, false}, use, kQa1, Access::Private},
  };
  // clang-format on
  for (const RuleCase& c : cases) {
    const LockVerdict verdict = judge_lock_file(facts_of(c));
    EXPECT_EQ(verdict.step, c.verdict.step) << c.name;
    // A Use verdict carries no mode, so the mode is compared only for SetMode and Refuse.
    if (verdict.step != LockStep::Use) {
      EXPECT_EQ(verdict.mode, c.verdict.mode) << c.name;
    }
  }
}

// Each class with write on the folder gets read and write. For example, 02775 lets owner and group
// write, which gives 0660, and 0777 gives 0666. A 0555 folder still gives the owner 0600, since
// the owner may always chmod the folder, and Private gives 0600 even in a 0777 folder.
TEST(LockRules, ANewLockFileGrantsEachClassThatMayWriteTheFolder) {
  struct Case {
    std::uint32_t folder_mode;
    Access access;
    std::uint32_t mode;
  };
  const std::vector<Case> cases = {
      {0755, Access::Shared, 0600}, {02775, Access::Shared, 0660}, {0777, Access::Shared, 0666},
      {0555, Access::Shared, 0600}, {0777, Access::Private, 0600},
  };
  for (const Case& c : cases) {
    // std::oct makes a failure print the folder's mode in octal (2775, not 1533).
    EXPECT_EQ(new_lock_file_mode({c.folder_mode, kQa1, kQa}, c.access), c.mode) << std::oct << c.folder_mode;
  }
}

// A group-shared folder without set-group-ID gave a new lock file its
// maker's group, whose bits were then narrowed away: the other members were
// shut out. Such a file is given the folder's group where that group's bits
// would let in more of those who may change the folder.
TEST(LockRules, ANewLockFileOfAGroupNotTheFoldersIsGivenTheFolders) {
  struct Case {
    const char* name;
    std::uint32_t folder_mode;
    std::uint32_t group;  // the new file's
    // nullopt means the file keeps the group it was made with.
    std::optional<std::uint32_t> given;
    Access access = Access::Shared;
  };
  // In a 0757 folder, others may write but the group may not. Others on the file count as the
  // folder's others only when the file's group is the folder's, so a file of group 60 there still
  // needs group qa. In 0777, anyone may change the folder, so no group is needed.
  const std::vector<Case> cases = {
      {"group-shared, without set-group-ID", 0775, kElse, kQa},
      {"group-shared, the runner's group not the folder's", 02775, kElse, kQa},
      {"already the folder's", 0775, kQa, std::nullopt},
      {"a folder only its owner changes", 0755, kElse, std::nullopt},
      {"a folder all may change: any group will do", 0777, kElse, std::nullopt},
      {"others write the folder, its group not", 0757, kElse, kQa},
      {"private", 0775, kElse, std::nullopt, Access::Private},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(new_lock_file_group({c.folder_mode, kQa1, kQa}, c.group, c.access), c.given) << c.name;
  }
}

TEST(LockRules, ANewLockFileOfRootsRunInAnotherUsersFolderIsThatUsers) {
  // Root (0) in qa1's folder hands the file to qa1. Root in its own folder, or a runner who is not
  // root, gets nullopt and keeps the file.
  EXPECT_EQ(new_lock_file_owner({0755, kQa1, kQa}, 0), kQa1);
  EXPECT_EQ(new_lock_file_owner({0755, 0, 0}, 0), std::nullopt);
  EXPECT_EQ(new_lock_file_owner({02775, kQa1, kQa}, kQa2), std::nullopt);
}

// The names of the users and groups above, as user_name and group_name
// give them.
std::string name_of_id(std::uint32_t id) {
  // The ids come from the facts, so the folder's owner and group print as qa1 and qa.
  switch (id) {
    case kQa1: return "qa1";
    case kQa2: return "qa2";
    case kQa: return "qa";
    default: return "else";
  }
}

// Every line the rules say. The fix a line names lets in each class that
// may change the folder (the owner alone, for a private lock): a chmod
// 0600 of a file in a group other than the folder's shut the folder's
// members out for good, and the line for such a file then said to run as
// its owner; a chmod of another user's file in a folder only its owner
// changes shut that owner out.
TEST(LockRules, TheLinesNameTheFileItsOwnerItsModeAndTheFix) {
  // Each row fills either refused or denied, and leaves the other empty so that it is skipped.
  struct Case {
    const char* name;
    RuleCase facts;
    std::string refused;  // lock_refused_text, for a file refused
    std::string denied;   // lock_denied_text, for a file this user may not open
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"another member's, open to all",
       {"", 02775, {0666, kQa2, kQa, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0666): ask qa2 "
       "or root to run `chmod 0660 /w/.quillmesh/lock`",
       ""},
      {"another member's, the group its owner's own",
       {"", 02775, {0660, kQa2, kElse, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0660): ask qa2 "
       "or root to run `chgrp qa /w/.quillmesh/lock && chmod 0660 /w/.quillmesh/lock`",
       ""},
      {"another member's, open to all, the group its owner's own",
       {"", 0775, {0666, kQa2, kElse, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0666): ask qa2 "
       "or root to run `chgrp qa /w/.quillmesh/lock && chmod 0660 /w/.quillmesh/lock`",
       ""},
      {"another member's, readable by all",
       {"", 0775, {0604, kQa2, kQa, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0604): ask qa2 "
       "or root to run `chmod 0660 /w/.quillmesh/lock`",
       ""},
      {"another's, in a folder only its owner changes",
       {"", 0755, {0644, kQa2, kQa, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0644): ask root "
       "to run `chown qa1 /w/.quillmesh/lock && chmod 0600 /w/.quillmesh/lock`",
       ""},
      {"the folder owner's, refused to a reader",
       {"", 0755, {0644, kQa1, kQa, 1, false}, {}, kQa2},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa1, mode 0644): ask qa1 "
       "or root to run `chmod 0600 /w/.quillmesh/lock`",
       ""},
      {"others write the folder, its group not",
       {"", 0757, {0666, kQa2, kQa, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0666): ask qa2 "
       "or root to run `chmod 0606 /w/.quillmesh/lock`",
       ""},
      {"others write the folder, its group not, the file another group's",
       {"", 0757, {0666, kQa2, kElse, 1, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0666): ask qa2 "
       "or root to run `chgrp qa /w/.quillmesh/lock && chmod 0606 /w/.quillmesh/lock`",
       ""},
      {"with other names",
       {"", 0755, {0664, kQa2, kQa, 2, false}, {}},
       "/w/.quillmesh/lock lets users who may not change its folder take it (it belongs to qa2, mode 0664), and it "
       "has other names (hard links), which a chmod would change too: remove it while no run is using it (the next "
       "run makes a new one)",
       ""},
      {"private",
       {"", 0777, {0644, kQa2, kQa, 1, false}, {}, kQa1, Access::Private},
       "/w/.quillmesh/lock lets users other than its owner take it (it belongs to qa2, mode 0644): ask qa2 or root to "
       "run `chmod 0600 /w/.quillmesh/lock`",
       ""},
      {"private, of another group",
       {"", 0775, {0660, kQa2, kElse, 1, false}, {}, kQa1, Access::Private},
       "/w/.quillmesh/lock lets users other than its owner take it (it belongs to qa2, mode 0660): ask qa2 or root to "
       "run `chmod 0600 /w/.quillmesh/lock`",
       ""},
      {"another member's, its owner's alone",
       {"", 02775, {0600, kQa2, kQa, 1, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: ask qa2 or root to run `chmod 0660 /w/.quillmesh/lock`, or run "
       "the command as qa2"},
      {"another member's, its owner's alone, the group its owner's own",
       {"", 02775, {0600, kQa2, kElse, 1, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: ask qa2 or root to run `chgrp qa /w/.quillmesh/lock && chmod "
       "0660 /w/.quillmesh/lock`, or run the command as qa2"},
      {"another's, others write the folder, its group not",
       {"", 0757, {0600, kQa2, kQa, 1, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: ask qa2 or root to run `chmod 0606 /w/.quillmesh/lock`, or run "
       "the command as qa2"},
      {"another's, in a folder all may change",
       {"", 0777, {0600, kQa2, kElse, 1, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: ask qa2 or root to run `chmod 0666 /w/.quillmesh/lock`, or run "
       "the command as qa2"},
      {"in a folder only its owner changes",
       {"", 0755, {0600, kQa2, kQa, 1, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: run the command as qa2"},
      {"the group's already, this user not of it",
       {"", 02775, {0660, kQa2, kQa, 1, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0660: run the command as qa2"},
      {"another's with other names",
       {"", 02775, {0600, kQa2, kElse, 2, false}, {}},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: run the command as qa2"},
      {"private, another's",
       {"", 02775, {0600, kQa2, kElse, 1, false}, {}, kQa1, Access::Private},
       "",
       "/w/.quillmesh/lock belongs to qa2, mode 0600: run the command as qa2"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const LockFacts facts = facts_of(c.facts);
    // These names are kept in std::string locals because LockNames holds only string_views, which
    // must not outlive the strings they view.
    const std::string owner = name_of_id(facts.file.owner);
    const std::string folder_owner = name_of_id(facts.folder.owner);
    const std::string folder_group = name_of_id(facts.folder.group);
    const LockNames names{owner, folder_owner, folder_group};
    // A refusal line is checked only after judge_lock_file has returned Refuse for the same facts.
    if (!c.refused.empty()) {
      EXPECT_EQ(judge_lock_file(facts).step, LockStep::Refuse) << c.name;
      EXPECT_EQ(lock_refused_text("/w/.quillmesh/lock", facts, names), c.refused) << c.name;
    }
    // A denial line is for a file that is not exposed, so its verdict is Use, but this runner may
    // not open it by its mode. The fix a denial line names follows the same rules as a refusal's:
    // for example, a 0757 folder asks for 0606, and a 0755 folder names only "run the command as
    // qa2".
    if (!c.denied.empty()) {
      EXPECT_EQ(judge_lock_file(facts).step, LockStep::Use) << c.name;
      EXPECT_EQ(lock_denied_text("/w/.quillmesh/lock", facts, names), c.denied) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::platform
