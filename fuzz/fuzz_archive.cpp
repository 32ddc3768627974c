// Reads arbitrary bytes as a tar archive, then as a gzip-compressed one,
// within small limits: every failure must be an ArchiveError, every entry
// within the limits, and no read past what the headers promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive.h"

namespace {

void read_all(qm::archive::ByteSource& source, const qm::archive::Limits& limits) {
  try {
    qm::archive::TarReader tar(source, limits);
    std::size_t entries = 0;
    while (std::optional<qm::archive::TarEntry> entry = tar.next()) {
      if (++entries > limits.max_entries || entry->size > limits.max_entry_bytes) std::abort();
      if (entry->is_regular_file() && entry->name.size() % 2 == 0) {
        if (tar.read_content().size() != entry->size) std::abort();
      }
    }
  } catch (const qm::archive::ArchiveError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qm::archive::Limits limits;
  limits.max_total_bytes = 1 << 24;
  limits.max_entries = 1000;
  limits.max_entry_bytes = 1 << 20;
  qm::archive::MemorySource plain(input);
  read_all(plain, limits);
  try {
    qm::archive::GzipReader gzip(input, limits);
    read_all(gzip, limits);
  } catch (const qm::archive::ArchiveError&) {
  }
  return 0;
}
