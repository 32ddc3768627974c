/*
 * Supplies byte sources for the tar reader. MemorySource hands out a fixed buffer piece by piece.
 * GzipReader inflates the first gzip member of an in-memory buffer through zlib and counts all
 * output against a total limit.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <fmt/format.h>

#include "archive/archive.h"

namespace qm::archive {

std::size_t MemorySource::read(char* buffer, std::size_t size) {
  // Copies at most what remains and drops it from the view; returns 0 once the view is empty,
  // which readers take as the end of data.
  const std::size_t count = std::min(size, bytes_.size());
  if (count != 0) std::memcpy(buffer, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return count;
}

GzipReader::GzipReader(std::string_view compressed, const Limits& limits)
    : stream_(new z_stream{}), pending_(compressed), max_total_bytes_(limits.max_total_bytes) {
  // 16 + MAX_WBITS: a gzip header and trailer are required, nothing else.
  if (inflateInit2(stream_, 16 + MAX_WBITS) != Z_OK) {
    delete stream_;
    throw ArchiveError("cannot start the gzip decoder");
  }
}

GzipReader::~GzipReader() {
  inflateEnd(stream_);
  delete stream_;
}

std::size_t GzipReader::read(char* buffer, std::size_t size) {
  if (finished_ || size == 0) return 0;
  // avail_out is a uInt, so a larger request is capped and the caller just gets fewer bytes.
  const std::size_t wanted = std::min<std::size_t>(size, UINT_MAX);
  stream_->next_out = reinterpret_cast<Bytef*>(buffer);
  stream_->avail_out = static_cast<uInt>(wanted);
  // Loops until inflate writes at least one byte or the member ends, so a return of 0 comes only
  // after the stream end.
  while (stream_->avail_out == wanted) {
    if (stream_->avail_in == 0 && !pending_.empty()) {
      const std::size_t piece = std::min<std::size_t>(pending_.size(), UINT_MAX);
      stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pending_.data()));
      stream_->avail_in = static_cast<uInt>(piece);
      pending_.remove_prefix(piece);
    }
    const int status = inflate(stream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // Only the first member counts; anything after it is left unread.
      finished_ = true;
      break;
    }
    // Z_BUF_ERROR only means no progress was possible; with no input left anywhere, it means the
    // data stopped early.
    if (status == Z_BUF_ERROR && stream_->avail_in == 0 && pending_.empty()) {
      throw ArchiveError("unexpected end of gzip data");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      throw ArchiveError(fmt::format("invalid gzip data: {}", stream_->msg ? stream_->msg : "decoder failure"));
    }
  }
  const std::size_t produced = wanted - stream_->avail_out;
  produced_ += produced;
  // A small archive can unpack into a huge one: stop as soon as it passes the limit.
  if (produced_ > max_total_bytes_) {
    throw ArchiveLimitError(fmt::format("archive is larger than {} bytes when decompressed", max_total_bytes_));
  }
  return produced;
}

}  // namespace qm::archive
