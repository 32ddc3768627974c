#pragma once
// Text held back until it is complete, such as a listing that prints
// nothing unless every page came: in memory up to a limit, then in a
// scratch file of the platform (nameless, gone with the spool), so that
// output of any length costs only the limit in memory. Where no scratch
// file can be made or written, the text stays in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qm::commands {

class Spool {
 public:
  static constexpr std::size_t kMemoryBytes = std::size_t{4} << 20;

  explicit Spool(platform::FileSystem& files, std::size_t memory_bytes = kMemoryBytes)
      : files_(files), memory_bytes_(memory_bytes) {}

  void append(std::string_view text);
  std::uint64_t size() const { return file_bytes_ + tail_.size(); }
  // Hands the whole text, in order, to `write` in pieces.
  void write_to(const std::function<void(std::string_view)>& write);

 private:
  // Moves the text held in memory to the scratch file.
  void move_to_file();

  platform::FileSystem& files_;
  std::size_t memory_bytes_;
  std::unique_ptr<platform::ScratchFile> file_;
  bool no_file_ = false;          // none could be made, or it failed: memory only from then on
  std::uint64_t file_bytes_ = 0;  // the text's first bytes, in the file
  std::string tail_;              // the rest, in memory
};

}  // namespace qm::commands
