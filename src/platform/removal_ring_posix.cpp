#include "platform/removal_ring_posix.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qm::platform {

namespace {

// Removals in flight at once: enough to keep the disk's freeing busy.
constexpr unsigned kDepth = 32;

// An io_uring of kDepth entries, its rings mapped; closed when it goes.
class Ring {
 public:
  Ring() {
    io_uring_params params{};
    fd_ = int(::syscall(__NR_io_uring_setup, kDepth, &params));
    if (fd_ < 0) return;
    sq_size_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cq_size_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    sqes_size_ = params.sq_entries * sizeof(io_uring_sqe);
    sq_ = map(sq_size_, IORING_OFF_SQ_RING);
    cq_ = map(cq_size_, IORING_OFF_CQ_RING);
    sqes_ = static_cast<io_uring_sqe*>(map(sqes_size_, IORING_OFF_SQES));
    if (!sq_ || !cq_ || !sqes_) return;
    entries_ = params.sq_entries;
    sq_tail_ = at<unsigned>(sq_, params.sq_off.tail);
    sq_mask_ = *at<unsigned>(sq_, params.sq_off.ring_mask);
    sq_array_ = at<unsigned>(sq_, params.sq_off.array);
    cq_head_ = at<unsigned>(cq_, params.cq_off.head);
    cq_tail_ = at<unsigned>(cq_, params.cq_off.tail);
    cq_mask_ = *at<unsigned>(cq_, params.cq_off.ring_mask);
    cqes_ = at<io_uring_cqe>(cq_, params.cq_off.cqes);
  }
  ~Ring() {
    if (sqes_) ::munmap(sqes_, sqes_size_);
    if (cq_) ::munmap(cq_, cq_size_);
    if (sq_) ::munmap(sq_, sq_size_);
    if (fd_ >= 0) ::close(fd_);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  bool usable() const { return entries_ != 0; }
  unsigned entries() const { return entries_; }

  // Queues the removal of `path`, tagged with `index`.
  void queue_unlink(int dir, const char* path, std::size_t index) {
    const unsigned tail = __atomic_load_n(sq_tail_, __ATOMIC_RELAXED) + queued_;
    const unsigned slot = tail & sq_mask_;
    io_uring_sqe& entry = sqes_[slot];
    std::memset(&entry, 0, sizeof entry);
    entry.opcode = IORING_OP_UNLINKAT;
    entry.fd = dir;
    entry.addr = reinterpret_cast<unsigned long>(path);
    entry.user_data = index;
    sq_array_[slot] = slot;
    ++queued_;
  }

  // Publishes the queued removals to the kernel; the number of those it
  // has not taken yet (these and any it left over before).
  unsigned publish() {
    __atomic_store_n(sq_tail_, __atomic_load_n(sq_tail_, __ATOMIC_RELAXED) + queued_, __ATOMIC_RELEASE);
    pending_ += queued_;
    queued_ = 0;
    return pending_;
  }

  // Hands the published removals to the kernel through `call` and, with
  // `wait`, waits for one in flight to end: the number it took, or -errno.
  // A call that a signal cut short is made again.
  long enter(RingEnter call, bool wait) {
    for (;;) {
      const long taken = call(fd_, pending_, wait ? 1 : 0, IORING_ENTER_GETEVENTS);
      if (taken == -EINTR) continue;
      if (taken > 0) pending_ -= std::min(pending_, unsigned(taken));
      return taken;
    }
  }

  // The removals that ended, each as its index and result.
  template <typename Fn>
  unsigned take_completions(Fn&& fn) {
    unsigned head = __atomic_load_n(cq_head_, __ATOMIC_RELAXED);
    const unsigned tail = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE);
    unsigned taken = 0;
    for (; head != tail; ++head, ++taken) {
      const io_uring_cqe& completion = cqes_[head & cq_mask_];
      fn(std::size_t(completion.user_data), completion.res);
    }
    __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
    return taken;
  }

 private:
  void* map(std::size_t size, off_t offset) const {
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, offset);
    return address == MAP_FAILED ? nullptr : address;
  }
  template <typename T>
  static T* at(void* base, unsigned offset) {
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
  }

  int fd_ = -1;
  std::size_t sq_size_ = 0, cq_size_ = 0, sqes_size_ = 0;
  void* sq_ = nullptr;
  void* cq_ = nullptr;
  io_uring_sqe* sqes_ = nullptr;
  unsigned entries_ = 0;
  unsigned* sq_tail_ = nullptr;
  unsigned sq_mask_ = 0;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned cq_mask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
  unsigned queued_ = 0;   // written into the ring, not yet published
  unsigned pending_ = 0;  // published, not yet taken by the kernel
};

// A path's result: 0 once it is removed or found gone, -errno when its
// removal failed, this while no answer says either.
constexpr int kUnanswered = 1;

// unlink(2) answering EAGAIN this many times in a row fails with it: a
// file system that keeps answering so is not going to remove the file.
constexpr int kUnlinkTries = 5;

// Removes one file with unlink(2): its result as above.
int remove_one(int dir, const std::filesystem::path& path) {
  for (int tries = 1;; ++tries) {
    if (::unlinkat(dir, path.c_str(), 0) == 0) return 0;
    const int error = errno;
    if (error == EINTR || (error == EAGAIN && tries < kUnlinkTries)) continue;
    return error == ENOENT ? 0 : -error;
  }
}

// Removes what the kernel takes of `paths` as one batch, writing each
// answer into `results`. Left kUnanswered are the paths it was never
// handed, those it took but had not answered when it stopped taking the
// batch, and those it answered with EAGAIN or EINTR (which say nothing of
// the file) or EINVAL (an io_uring without unlink): the caller removes
// them one by one.
//
// The ring holds pointers to the names in `paths`, which outlive the ring.
// The kernel reads an entry only when it takes it (within `enter`: no
// kernel thread polls this ring), and then copies the name; so once the
// last call has returned no name is read again: those taken have their
// copies, and those never taken go unread with the ring, closed before
// this returns. A removal taken but not answered may still run in the
// kernel's workers after that, on its copy: the one-by-one removal of its
// path then finds the file gone (ENOENT, no failure) or removes it itself.
void remove_in_batch(int dir, const std::vector<std::filesystem::path>& paths, RingEnter enter,
                     std::vector<int>& results) {
  Ring ring;
  if (!ring.usable()) return;
  std::size_t next = 0;
  std::size_t in_flight = 0;  // queued, not answered
  while (next < paths.size() || in_flight > 0) {
    while (next < paths.size() && in_flight < ring.entries()) {
      ring.queue_unlink(dir, paths[next].c_str(), next);
      ++next;
      ++in_flight;
    }
    const unsigned pending = ring.publish();
    // Waits only while removals the kernel took are running; the first
    // round hands them over and returns.
    const long taken = ring.enter(enter, in_flight > pending);
    const unsigned answered = ring.take_completions([&](std::size_t index, int result) {
      if (result == -EAGAIN || result == -EINTR || result == -EINVAL) return;
      results[index] = result == -ENOENT ? 0 : result;
    });
    in_flight -= answered;
    // A kernel that fails, takes none of what it is handed, or lets a
    // round pass with nothing taken and nothing answered has stopped
    // taking the batch: what is left goes one by one.
    if (taken < 0 || (taken == 0 && (pending > 0 || answered == 0))) return;
  }
}

}  // namespace

long kernel_ring_enter(int ring_fd, unsigned to_submit, unsigned min_complete, unsigned flags) {
  const long taken = ::syscall(__NR_io_uring_enter, ring_fd, to_submit, min_complete, flags, nullptr, 0);
  return taken < 0 ? -errno : taken;
}

std::optional<RemovalFailure> remove_all(const std::vector<std::filesystem::path>& paths, RingEnter enter, int dir) {
  std::vector<int> results(paths.size(), kUnanswered);
  if (paths.size() >= kSmallestRemovalBatch) remove_in_batch(dir, paths, enter, results);
  std::optional<RemovalFailure> failure;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    int& result = results[index];
    if (result == kUnanswered) result = remove_one(dir, paths[index]);
    if (result < 0 && !failure) failure = RemovalFailure{index, -result};
  }
  return failure;
}

}  // namespace qm::platform
