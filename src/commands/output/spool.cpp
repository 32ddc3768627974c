#include "commands/output/spool.h"

#include <algorithm>

#include "core/error.h"

namespace qm::commands {

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;

}  // namespace

void Spool::append(std::string_view text) {
  tail_ += text;
  if (!no_file_ && tail_.size() >= memory_bytes_) move_to_file();
}

void Spool::move_to_file() {
  try {
    if (!file_) file_ = files_.scratch_file();
    file_->append(tail_);
  } catch (const core::Error&) {
    // What the file holds past file_bytes_ (a part of this append) is never
    // read: the text stays whole in memory.
    no_file_ = true;
    return;
  }
  file_bytes_ += tail_.size();
  tail_.clear();
}

void Spool::write_to(const std::function<void(std::string_view)>& write) {
  for (std::uint64_t offset = 0; offset < file_bytes_;) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, file_bytes_ - offset));
    const std::string piece =
        core::with_context("reading back a temporary file", [&] { return file_->read(offset, size); });
    if (piece.size() != size) throw core::Error("reading back a temporary file", {"it is shorter than was written"});
    write(piece);
    offset += size;
  }
  if (!tail_.empty()) write(tail_);
}

}  // namespace qm::commands
