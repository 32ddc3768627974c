/*
 * Reads tar archives block by block from a ByteSource and yields one TarEntry per member, leaving
 * its content to be read or skipped. next first skips whatever the previous entry left unread,
 * plus its padding. It then reads headers, folds pax and GNU long-name records into the entry that
 * follows, and counts every header block against max_entries. Between calls, unread_ and padding_
 * hold the position, so read_content may take the current entry's content once. Sizes are checked
 * against max_entry_bytes at the header, before any content is read.
 */
#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "archive/archive.h"
#include "core/unicode.h"

namespace qm::archive {

namespace {

constexpr std::size_t kBlock = 512;

// Header fields: offset and length.
struct Field {
  std::size_t offset;
  std::size_t length;
};
constexpr Field kName{0, 100};
constexpr Field kSize{124, 12};
constexpr Field kChecksum{148, 8};
constexpr std::size_t kTypeFlag = 156;
constexpr Field kMagic{257, 6};
constexpr Field kPrefix{345, 155};
constexpr std::size_t kSparseExtended = 482;       // GNU sparse header: more sparse blocks follow
constexpr std::size_t kSparseBlockExtended = 504;  // in each of those blocks

std::string_view field_bytes(const char* block, Field field) { return {block + field.offset, field.length}; }

// A text field: up to its first NUL.
std::string field_text(const char* block, Field field) {
  std::string_view bytes = field_bytes(block, field);
  // Without a NUL the whole field is taken, so a full 100-byte name has no terminator.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

[[noreturn]] void bad_number() { throw ArchiveError("invalid number in archive header"); }

// An octal number with leading blanks and a blank or NUL after it, or the
// GNU base-256 form (first byte's high bit set).
std::uint64_t field_number(const char* block, Field field) {
  std::string_view bytes = field_bytes(block, field);
  const auto first = static_cast<unsigned char>(bytes.front());
  std::uint64_t value = 0;
  if (first & 0x80) {
    if (first == 0xff) bad_number();  // negative
    value = first & 0x7f;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      // Refuses a value whose top 8 bits are in use before shifting them out, so the result never
      // wraps.
      if (value >> 55) bad_number();
      value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
  }
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == ' ') ++i;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
    // Refused before multiplying by 8 could carry bits out of 64.
    if (value >> 60) bad_number();
    value = value * 8 + std::uint64_t(bytes[i] - '0');
  }
  // After the digits only blanks and NULs may follow. An all-NUL field parses as 0, and "0000644 "
  // gives 420.
  for (; i < bytes.size(); ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\0') bad_number();
  }
  return value;
}

bool all_zero(const char* block) {
  return std::all_of(block, block + kBlock, [](char c) { return c == '\0'; });
}

void check_checksum(const char* block) {
  const std::uint64_t stored = field_number(block, kChecksum);
  std::uint64_t unsigned_sum = 0;
  std::int64_t signed_sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // The stored checksum was computed with its own field as eight blanks, so those bytes are
    // replaced here.
    const bool in_field = i >= kChecksum.offset && i < kChecksum.offset + kChecksum.length;
    const char c = in_field ? ' ' : block[i];
    unsigned_sum += static_cast<unsigned char>(c);
    signed_sum += static_cast<signed char>(c);
  }
  // Some old writers summed signed bytes.
  if (stored != unsigned_sum && std::int64_t(stored) != signed_sum) {
    throw ArchiveError("archive header checksum mismatch");
  }
}

[[noreturn]] void bad_pax() { throw ArchiveError("invalid pax extended header"); }

// The records of a pax extended header: "{length} {key}={value}\n", the
// length counting the whole record. Gives the "path" and "size" records.
void read_pax_records(std::string_view data, std::optional<std::string>& path, std::optional<std::uint64_t>& size) {
  while (!data.empty()) {
    std::size_t space = data.find(' ');
    if (space == 0 || space == std::string_view::npos || space > 20) bad_pax();
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < space; ++i) {
      if (data[i] < '0' || data[i] > '9') bad_pax();
      length = length * 10 + std::uint64_t(data[i] - '0');
    }
    // The length counts the whole record, so it must go past the space, fit in what remains and
    // end on a line feed. For "16 size=0000005\n", space is 2 and the record body is the 12 bytes
    // after it.
    if (length <= space + 1 || length > data.size() || data[length - 1] != '\n') bad_pax();
    std::string_view record = data.substr(space + 1, length - space - 2);
    data.remove_prefix(length);
    std::size_t equals = record.find('=');
    if (equals == std::string_view::npos) bad_pax();
    std::string_view key = record.substr(0, equals);
    std::string_view value = record.substr(equals + 1);
    // Later records overwrite earlier ones. Other keys are ignored, though each still needs an
    // equals sign.
    if (key == "path") {
      path = std::string(value);
    } else if (key == "size") {
      if (value.empty() || value.size() > 19) bad_pax();
      std::uint64_t number = 0;
      for (char c : value) {
        if (c < '0' || c > '9') bad_pax();
        number = number * 10 + std::uint64_t(c - '0');
      }
      size = number;
    }
  }
}

}  // namespace

TarReader::TarReader(ByteSource& source, const Limits& limits) : source_(source), limits_(limits) {}

bool TarReader::read_block(char* block, bool header) {
  std::size_t filled = 0;
  while (filled < kBlock) {
    const std::size_t got = source_.read(block + filled, kBlock - filled);
    if (got == 0) break;
    filled += got;
  }
  // A header read that finds no data at all is a clean end. Any partial block, or an empty one
  // where a continuation block must follow, is an error.
  if (filled == kBlock) return true;
  if (filled == 0 && header) return false;
  throw ArchiveError("unexpected end of archive");
}

std::string TarReader::read_bytes(std::uint64_t size) {
  std::string bytes(std::size_t(size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t got = source_.read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) throw ArchiveError("unexpected end of archive");
    filled += got;
  }
  return bytes;
}

void TarReader::skip_bytes(std::uint64_t size) {
  std::array<char, std::size_t{64} * 1024> buffer;
  while (size > 0) {
    const std::size_t got = source_.read(buffer.data(), std::size_t(std::min<std::uint64_t>(size, buffer.size())));
    if (got == 0) throw ArchiveError("unexpected end of archive");
    size -= got;
  }
}

void TarReader::finish_current() {
  // Clears both counters after skipping. Content already taken by read_content left unread_ at 0,
  // so only the padding is skipped then.
  skip_bytes(unread_ + padding_);
  unread_ = 0;
  padding_ = 0;
}

std::string TarReader::read_content() {
  // The padding stays for the next call to next; a second read_content returns an empty string.
  std::string content = read_bytes(unread_);
  unread_ = 0;
  return content;
}

std::optional<TarEntry> TarReader::next() {
  finish_current();
  // These results live only for this call, so they apply just to the next non-extension header
  // read in the loop.
  std::optional<std::string> long_name;
  std::optional<std::string> pax_path;
  std::optional<std::uint64_t> pax_size;
  std::array<char, kBlock> block;
  for (;;) {
    if (!read_block(block.data(), true) || all_zero(block.data())) return std::nullopt;
    if (++headers_ > limits_.max_entries) {
      throw ArchiveLimitError(fmt::format("archive has more than {} entries", limits_.max_entries));
    }
    check_checksum(block.data());
    const char type = block[kTypeFlag];
    std::uint64_t size = field_number(block.data(), kSize);

    // Extension records: read, applied to the entry that follows.
    if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
      if (size > limits_.max_entry_bytes) {
        throw ArchiveLimitError(
            fmt::format("archive extension header is larger than {} bytes", limits_.max_entry_bytes));
      }
      std::string data = read_bytes(size);
      // Skips to the next block boundary: 9 bytes of data skip 503 more, and a multiple of 512
      // skips none.
      skip_bytes((kBlock - size % kBlock) % kBlock);
      if (type == 'x') read_pax_records(data, pax_path, pax_size);
      if (type == 'L') long_name = data.substr(0, data.find('\0'));
      continue;  // global headers and long link names are not used
    }

    TarEntry entry;
    entry.type_flag = type;
    // A GNU long name wins over a pax path, which wins over the header's own name fields.
    if (long_name) {
      entry.name = std::move(*long_name);
    } else if (pax_path) {
      entry.name = std::move(*pax_path);
    } else {
      entry.name = field_text(block.data(), kName);
      const std::string prefix = field_text(block.data(), kPrefix);
      // The prefix is joined only with the exact 6-byte magic "ustar\0" and a non-empty prefix.
      if (field_bytes(block.data(), kMagic) == std::string_view("ustar\0", 6) && !prefix.empty()) {
        entry.name = prefix + "/" + entry.name;
      }
    }
    if (pax_size) size = *pax_size;
    // Checked for every type, directories and links included, before any content is read.
    if (size > limits_.max_entry_bytes) {
      throw ArchiveLimitError(fmt::format("archive entry {} is larger than {} bytes", core::quoted_form(entry.name),
                                          limits_.max_entry_bytes));
    }
    entry.size = size;
    // Each continuation block counts as a header and must be present in full; its byte at 504 says
    // whether another block follows.
    if (type == 'S' && block[kSparseExtended] != '\0') {
      // An old GNU sparse file: its map continues in blocks of its own.
      std::array<char, kBlock> extension;
      do {
        if (++headers_ > limits_.max_entries) {
          throw ArchiveLimitError(fmt::format("archive has more than {} entries", limits_.max_entries));
        }
        read_block(extension.data(), false);
      } while (extension[kSparseBlockExtended] != '\0');
    }
    unread_ = size;
    // For example, a size of 600 leaves 424 bytes of padding, and a size of 1024 leaves none.
    padding_ = (kBlock - size % kBlock) % kBlock;
    return entry;
  }
}

}  // namespace qm::archive
