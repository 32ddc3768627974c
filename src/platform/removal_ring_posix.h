#pragma once
// Removing many files at once, side by side.
//
// Removing a file waits while its file system frees the file's blocks,
// which on one that discards them (a virtual disk, an SSD mounted with
// `discard`) takes far longer than the removal itself: a tree of twenty
// thousand files takes seconds to remove one file at a time. Handed to the
// kernel as one batch (io_uring), the removals run side by side in the
// kernel's own workers while this process waits for all of them: the
// command stays one run on one thread.
//
// A kernel may stop taking the batch part way (io_uring_enter fails with
// EAGAIN, EBUSY, EPERM under a seccomp filter, ENOSYS, or takes nothing).
// What it has not answered by then is removed here one file at a time, so
// that every path is tried and every failure is one the kernel reported
// for that path.
#include <fcntl.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace qm::platform {

// Fewer files than this are removed one by one: a ring is not worth
// setting up for them.
inline constexpr std::size_t kSmallestRemovalBatch = 16;

// The first removal that failed: its index in the paths and its errno.
struct RemovalFailure {
  std::size_t index = 0;
  int error = 0;
};

// io_uring_enter(2): the number of entries the kernel took from the
// submission ring, or -errno. Tests put a stand-in in its place to play a
// kernel that stops taking the batch.
using RingEnter = long (*)(int ring_fd, unsigned to_submit, unsigned min_complete, unsigned flags);

// The system call itself.
long kernel_ring_enter(int ring_fd, unsigned to_submit, unsigned min_complete, unsigned flags);

// Removes each file or link of `paths` (a missing one is no failure). From
// kSmallestRemovalBatch files on, they go to the kernel as one batch;
// those it does not answer (it stopped taking the batch or cannot set up a
// ring) or answers with EAGAIN, EINTR or EINVAL (a kernel whose io_uring
// has no unlink) are removed with unlink(2) one by one.
// Every path is tried; the result is the failure of the smallest index,
// or nothing when every file is gone.
// A relative path counts from the directory `dir` (a descriptor, or
// AT_FDCWD for the current directory).
std::optional<RemovalFailure> remove_all(const std::vector<std::filesystem::path>& paths,
                                         RingEnter enter = kernel_ring_enter, int dir = AT_FDCWD);

}  // namespace qm::platform
