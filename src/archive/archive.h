#pragma once
// Reading gzip-compressed tar archives from memory, within limits, without
// ever touching the disk: the revision archives of the spec server.
//
//   GzipReader gzip(body, limits);
//   TarReader tar(gzip, limits);
//   while (std::optional<TarEntry> entry = tar.next()) {
//     if (entry->is_regular_file()) files[entry->name] = tar.read_content();
//   }
//
// The tar reader understands the ustar format with its name prefix, pax
// extended headers (their "path" and "size" records) and GNU long names;
// those extension records are applied to the entry that follows and never
// handed out themselves. The limits bound the work an archive can cause:
// the decompressed bytes, the number of headers and the size of any one
// entry. Every failure is an ArchiveError whose message says what is wrong
// (an ArchiveLimitError when a limit is passed); names in messages are shown
// in their quoted form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

typedef struct z_stream_s z_stream;

namespace qm::archive {

struct Limits {
  std::uint64_t max_total_bytes = std::uint64_t(1) << 30;   // decompressed: 1 GiB
  std::size_t max_entries = 100000;                         // headers, extension records included
  std::uint64_t max_entry_bytes = std::uint64_t(64) << 20;  // one entry's content: 64 MiB
};

// The bytes are not a whole, readable archive.
class ArchiveError : public core::Error {
 public:
  using core::Error::Error;
};

// The archive is readable so far but passes one of the limits.
class ArchiveLimitError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// Bytes handed out in pieces.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buffer`; 0 only at the end.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Bytes held in memory (a tar archive that is not compressed).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buffer, std::size_t size) override;

 private:
  std::string_view bytes_;
};

// The decompressed bytes of the first gzip member of `compressed` (a gzip
// header is required), handed out in pieces. More than
// `limits.max_total_bytes` of them fail with "archive is larger than {N}
// bytes when decompressed"; damaged data with "invalid gzip data: {reason}";
// data that stops early with "unexpected end of gzip data". The reader
// borrows `compressed`, which must outlive it.
class GzipReader : public ByteSource {
 public:
  GzipReader(std::string_view compressed, const Limits& limits);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  std::size_t read(char* buffer, std::size_t size) override;

 private:
  z_stream* stream_;
  std::string_view pending_;  // input not yet handed to the decoder
  std::uint64_t produced_ = 0;
  std::uint64_t max_total_bytes_;
  bool finished_ = false;
};

struct TarEntry {
  char type_flag = '0';  // the header's type flag, '\0' included
  std::string name;      // the full name: pax path, GNU long name, or ustar prefix "/" name
  std::uint64_t size = 0;

  // Type flag "0" or NUL: a regular file. Every other type (directories,
  // links, devices, FIFOs, contiguous files) is not.
  bool is_regular_file() const { return type_flag == '0' || type_flag == '\0'; }
};

// The entries of a tar archive read from `source`, in archive order. The
// archive ends at the first all-zero header block, or where the data ends
// between two entries; data that ends inside an entry fails with
// "unexpected end of archive". A header whose checksum does not match
// fails with "archive header checksum mismatch".
class TarReader {
 public:
  TarReader(ByteSource& source, const Limits& limits);

  // The next entry, or nothing at the end. The content of the entry before
  // is skipped when it was not read.
  std::optional<TarEntry> next();
  // The current entry's content (once).
  std::string read_content();

 private:
  bool read_block(char* block, bool header);
  std::string read_bytes(std::uint64_t size);
  void skip_bytes(std::uint64_t size);
  void finish_current();

  ByteSource& source_;
  Limits limits_;
  std::size_t headers_ = 0;
  std::uint64_t unread_ = 0;   // content bytes of the current entry not yet read
  std::uint64_t padding_ = 0;  // bytes after the content up to the next block
};

}  // namespace qm::archive
