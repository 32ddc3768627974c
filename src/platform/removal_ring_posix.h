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
#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace qm::platform {

// The first removal of a batch that failed: its index and errno.
using RemovalFailure = std::pair<std::size_t, int>;

// Removes each file or link of `paths` (a missing one is no failure) as
// one batch: true once every one was tried, with the first failure in
// `failure`; false, having removed nothing, when the kernel takes no
// batches (no io_uring, or one this process may not use): the caller
// removes the files one by one.
bool remove_together(const std::vector<std::filesystem::path>& paths, std::optional<RemovalFailure>& failure);

}  // namespace qm::platform
