#include "platform/removal_ring_posix.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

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
  void queue_unlink(const char* path, std::size_t index) {
    const unsigned tail = __atomic_load_n(sq_tail_, __ATOMIC_RELAXED) + queued_;
    const unsigned slot = tail & sq_mask_;
    io_uring_sqe& entry = sqes_[slot];
    std::memset(&entry, 0, sizeof entry);
    entry.opcode = IORING_OP_UNLINKAT;
    entry.fd = AT_FDCWD;
    entry.addr = reinterpret_cast<unsigned long>(path);
    entry.user_data = index;
    sq_array_[slot] = slot;
    ++queued_;
  }

  // Hands the queued removals (and any the kernel left over before) to it
  // and waits for one to end, when any is in flight; false when the kernel
  // refuses, or takes none of them.
  bool submit_and_wait(std::size_t in_flight) {
    __atomic_store_n(sq_tail_, __atomic_load_n(sq_tail_, __ATOMIC_RELAXED) + queued_, __ATOMIC_RELEASE);
    pending_ += queued_;
    queued_ = 0;
    const unsigned wait = in_flight > pending_ ? 1 : 0;
    for (;;) {
      const long taken = ::syscall(__NR_io_uring_enter, fd_, pending_, wait, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (taken < 0 && errno == EINTR) continue;
      if (taken < 0 || (taken == 0 && pending_ > 0 && wait == 0)) return false;
      pending_ -= unsigned(taken);
      return true;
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

}  // namespace

bool remove_together(const std::vector<std::filesystem::path>& paths, std::optional<RemovalFailure>& failure) {
  Ring ring;
  if (!ring.usable()) return false;
  std::size_t next = 0;
  std::size_t in_flight = 0;
  bool refused = false;
  while (next < paths.size() || in_flight > 0) {
    while (next < paths.size() && in_flight < ring.entries()) {
      ring.queue_unlink(paths[next].c_str(), next);
      ++next;
      ++in_flight;
    }
    if (!ring.submit_and_wait(in_flight)) {
      // Nothing was handed over when the very first batch is refused: the
      // caller removes them all itself. Later, what is left is its to do.
      if (next == in_flight) return false;
      refused = true;
      break;
    }
    in_flight -= ring.take_completions([&](std::size_t index, int result) {
      if (result < 0 && result != -ENOENT && !failure) failure = RemovalFailure{index, -result};
    });
  }
  if (refused && !failure) failure = RemovalFailure{next - in_flight, EIO};
  return true;
}

}  // namespace qm::platform
