#pragma once
// Users other than root, for tests of what file modes and ownership do.
//
// Root passes every mode check, and CI runs the tests as root: a fault that
// only a normal user meets (a read-only file, a lock file another user may
// open) would never show. So a test that needs one acts as a user that owns
// nothing on the machine, in a child process that has given up root: the
// test process itself stays root. Run by a normal user, the tests act as
// that user, and those that need a second one are skipped.
//
//   const std::uint32_t owner = normal_user();
//   give_to(dir.path(), owner);
//   EXPECT_EQ(as_user(owner, [&] { ...; return std::string("done"); }), "done");
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::platform::testing {

// Whether this process may act as other users (it runs as root).
bool can_switch_users();

// The user a test that needs file modes to count acts as: the test
// process's own when that is no root, else one that owns nothing here.
std::uint32_t normal_user();
// A second such user, other than normal_user(); only when
// can_switch_users().
std::uint32_t other_user();

// Gives `path` and everything below it (links themselves, never what they
// point to) to `user` and its group of the same number; nothing when the
// process cannot (it is no root, and the user is itself).
void give_to(const std::filesystem::path& path, std::uint32_t user);

// Gives up root for `user` in this process (a child about to act as that
// user): its group of the same number, and the supplementary `groups`
// (none unless given). True once done, or when the process is no root (it
// stays as it is); false, errno set, when the system refuses.
bool become_user(std::uint32_t user, const std::vector<std::uint32_t>& groups = {});

// Runs `fn` in a child process as `user` (its group of the same number, no
// others; the process's own user when it cannot switch) and returns what
// `fn` returned, or "(failed: …)" when the child could not switch or
// `fn` threw. Nothing of the test process changes: the child ends with
// _exit, so neither the test framework nor any exit handler runs in it.
std::string as_user(std::uint32_t user, const std::function<std::string()>& fn);

// As as_user, the user also a member of `groups` (a group-shared folder's
// group besides its own); only when can_switch_users().
std::string as_member(std::uint32_t user, const std::vector<std::uint32_t>& groups,
                      const std::function<std::string()>& fn);

}  // namespace qm::platform::testing
