/*
 * Lets a test run code as another user: a forked child drops root, runs the callback and sends its
 * string result back through a pipe, and the parent reads that to end of file and then reaps the
 * child. become_user does the switch inside the child, and give_to hands files to the user
 * beforehand so the user can reach them. When the process is not root, nothing switches and the
 * child runs as the same user.
 */
#include "platform/testing/users.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string_view>
#include <system_error>

namespace qm::platform::testing {

namespace fs = std::filesystem;

namespace {

// Users with no name and no files here: nothing of the machine is theirs.
constexpr std::uint32_t kNormalUser = 64010;
constexpr std::uint32_t kOtherUser = 64011;

// Writes until every byte is out and retries a write cut short by a signal. Any other failure, or
// a write of zero bytes, ends it quietly, so the parent receives a shorter text.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(std::size_t(n));
  }
}

}  // namespace

bool can_switch_users() { return ::geteuid() == 0; }

bool become_user(std::uint32_t user, const std::vector<std::uint32_t>& groups) {
  if (!can_switch_users()) return true;
  const std::vector<gid_t> gids(groups.begin(), groups.end());
  // Supplementary groups and the group id must change before the user id, because after root is
  // given up the process may no longer change them. The first call that fails ends the chain and
  // leaves its errno.
  return ::setgroups(gids.size(), gids.data()) == 0 && ::setresgid(user, user, user) == 0 &&
         ::setresuid(user, user, user) == 0;
}

std::uint32_t normal_user() { return can_switch_users() ? kNormalUser : std::uint32_t(::geteuid()); }

std::uint32_t other_user() { return kOtherUser; }

void give_to(const fs::path& path, std::uint32_t user) {
  if (!can_switch_users()) return;
  auto give = [user](const fs::path& one) {
    if (::lchown(one.c_str(), user, user) != 0) throw std::system_error(errno, std::generic_category(), one.string());
  };
  give(path);
  // symlink_status keeps a link to a directory from being walked into, and the recursive iterator
  // below does not follow directory links either.
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) give(entry.path());
}

std::string as_user(std::uint32_t user, const std::function<std::string()>& fn) { return as_member(user, {}, fn); }

std::string as_member(std::uint32_t user, const std::vector<std::uint32_t>& groups,
                      const std::function<std::string()>& fn) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return "(failed: pipe)";
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return "(failed: fork)";
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string result;
    if (!become_user(user, groups)) {
      result = "(failed: cannot act as user " + std::to_string(user) + ")";
    } else {
      try {
        result = fn();
      } catch (const std::exception& error) {
        result = std::string("(failed: ") + error.what() + ")";
      }
    }
    write_all(pipe_fds[1], result);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent closed its copy of the write end just above, so this loop ends at end of file once
  // the child's copy closes when it exits.
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, std::size_t(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The child exits with 0 on every path it takes. Any other status, such as death by a signal,
  // means the text read cannot be trusted to be whole, so it is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(failed: the child ended abnormally)";
  return result;
}

}  // namespace qm::platform::testing
