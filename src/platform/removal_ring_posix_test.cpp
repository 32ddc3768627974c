#include "platform/removal_ring_posix.h"

#include <linux/io_uring.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/testing/fakes.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// More files than one ring holds (32), so that the kernel is asked again
// after its first round.
constexpr std::size_t kRingFiles = 100;
static_assert(kRingFiles >= kSmallestRemovalBatch);

// The stand-ins for io_uring_enter are plain functions: what they keep
// lives here, reset by each case.
int ring_calls = 0;    // calls made so far
int ring_failure = 0;  // the errno a stand-in fails with

long count_kernel_calls(int fd, unsigned to_submit, unsigned min_complete, unsigned flags) {
  ++ring_calls;
  return kernel_ring_enter(fd, to_submit, min_complete, flags);
}

long refuse_every_call(int, unsigned, unsigned, unsigned) {
  ++ring_calls;
  return -ring_failure;
}

long fail_after_first_round(int fd, unsigned to_submit, unsigned min_complete, unsigned flags) {
  if (++ring_calls == 1) return kernel_ring_enter(fd, to_submit, min_complete, flags);
  return -ring_failure;
}

long take_none_after_first_round(int fd, unsigned to_submit, unsigned min_complete, unsigned flags) {
  if (++ring_calls == 1) return kernel_ring_enter(fd, to_submit, min_complete, flags);
  return 0;
}

long interrupt_first_call(int fd, unsigned to_submit, unsigned min_complete, unsigned flags) {
  if (++ring_calls == 1) return -EINTR;
  return kernel_ring_enter(fd, to_submit, min_complete, flags);
}

struct RingCase {
  const char* name;
  RingEnter enter;
  int failure;  // ring_failure
  // The calls of `enter` that a case makes: a kernel that refused is not
  // asked again, one that was interrupted is.
  int min_calls;
  int max_calls;
};

void PrintTo(const RingCase& ring_case, std::ostream* out) { *out << ring_case.name; }

const RingCase kRingCases[] = {
    {"Kernel", count_kernel_calls, 0, 1, INT_MAX},
    {"RefusedAtOnce", refuse_every_call, EPERM, 1, 1},
    {"StopsWithEagain", fail_after_first_round, EAGAIN, 2, 2},
    {"StopsWithEperm", fail_after_first_round, EPERM, 2, 2},
    {"StopsWithEnosys", fail_after_first_round, ENOSYS, 2, 2},
    {"StopsTakingAny", take_none_after_first_round, 0, 2, INT_MAX},
    {"InterruptedOnce", interrupt_first_call, 0, 2, INT_MAX},
};

// Whether this process may set up an io_uring: without one every file is
// removed one by one and `enter` is never called.
bool ring_available() {
  io_uring_params params{};
  const long fd = ::syscall(__NR_io_uring_setup, 1, &params);
  if (fd < 0) return false;
  ::close(int(fd));
  return true;
}

class RemovalRing : public ::testing::TestWithParam<RingCase> {
 protected:
  void SetUp() override {
    ring_calls = 0;
    ring_failure = GetParam().failure;
  }

  // kRingFiles files f0, f1, …, then a path that was never there.
  std::vector<fs::path> write_files() const {
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < kRingFiles; ++i) paths.push_back(temp.write("f" + std::to_string(i), "x"));
    paths.push_back(temp.path() / "missing");
    return paths;
  }

  // "no failure", or the failing path (below the directory) and its error.
  std::string outcome(const std::vector<fs::path>& paths) const {
    const std::optional<RemovalFailure> failure = remove_all(paths, GetParam().enter);
    if (!failure) return "no failure";
    return paths.at(failure->index).lexically_relative(temp.path()).string() + ": " +
           core::os_error_text(failure->error);
  }

  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void expect_calls() const {
    if (!ring_available()) return;
    EXPECT_GE(ring_calls, GetParam().min_calls);
    EXPECT_LE(ring_calls, GetParam().max_calls);
  }

  testing::TempDir temp;
};

TEST_P(RemovalRing, RemovesEveryFile) {
  const std::vector<fs::path> paths = write_files();
  EXPECT_EQ(outcome(paths), "no failure");
  EXPECT_EQ(left(), std::vector<std::string>{});
  expect_calls();
}

// A path below a regular file (ENOTDIR) and a directory (EISDIR) among
// the files, both within the first round: the others are all removed, and
// the failure is the first by index, with the errno of its removal.
TEST_P(RemovalRing, NamesTheFirstFailureByIndex) {
  std::vector<fs::path> paths = write_files();
  temp.write("plain", "not a directory");
  fs::create_directory(temp.path() / "dir");
  paths[5] = temp.path() / "plain" / "child";
  paths[20] = temp.path() / "dir";
  fs::remove(temp.path() / "f5");
  fs::remove(temp.path() / "f20");

  EXPECT_EQ(outcome(paths), "plain/child: Not a directory (os error 20)");
  EXPECT_EQ(left(), (std::vector<std::string>{"dir", "plain"}));
  expect_calls();
}

INSTANTIATE_TEST_SUITE_P(Enters, RemovalRing, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::platform
