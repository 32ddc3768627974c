/*
 * Builds tar archives and gzip data for the reader tests. make_tar writes each member as an
 * optional extension header with its data, then its ustar header and its content padded to 512
 * bytes. It ends the archive with two zero blocks. tar_header and fix_checksum let a test build or
 * repair a single block by hand.
 */
#include "archive/testing/tar_writer.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace qm::archive::testing {

namespace {

void put(std::string& block, std::size_t offset, std::size_t length, std::string_view text) {
  // Writes at most length bytes and no terminator, so longer text is cut and the block's zeros end
  // shorter text.
  if (!text.empty()) std::memcpy(block.data() + offset, text.data(), std::min(length, text.size()));
}

void put_octal(std::string& block, std::size_t offset, std::size_t length, std::uint64_t value) {
  // Writes length-1 zero-padded octal digits and leaves the last byte NUL; a size of 600 in the
  // 12-byte field becomes 00000001130.
  put(block, offset, length, fmt::format("{:0{}o}", value, length - 1));
}

std::string padded(std::string_view content) {
  std::string data(content);
  data.append((512 - data.size() % 512) % 512, '\0');
  return data;
}

std::string pax_record(std::string_view key, std::string_view value) {
  const std::size_t body = key.size() + value.size() + 3;  // " ", "=", "\n"
  std::size_t length = body + 1;
  while (std::to_string(length).size() + body != length) ++length;
  return fmt::format("{} {}={}\n", length, key, value);
}

}  // namespace

std::string tar_header(std::string_view name, char type, std::uint64_t size, std::string_view prefix,
                       std::string_view link) {
  std::string block(512, '\0');
  put(block, 0, 100, name);
  put_octal(block, 100, 8, 0644);
  put_octal(block, 108, 8, 1000);
  put_octal(block, 116, 8, 1000);
  put_octal(block, 124, 12, size);
  put_octal(block, 136, 12, 1700000000);
  block[156] = type;
  put(block, 157, 100, link);
  put(block, 257, 6, std::string_view("ustar\0", 6));
  put(block, 263, 2, "00");
  put(block, 345, 155, prefix);
  fix_checksum(block);
  return block;
}

void fix_checksum(std::string& block) {
  // Sums the block with its own checksum field as blanks, then writes six octal digits, a NUL and
  // the remaining blank.
  std::memset(block.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  put(block, 148, 8, fmt::format("{:06o}", sum));
  block[154] = '\0';
}

std::string make_tar(const std::vector<TarMember>& members) {
  std::string tar;
  for (const TarMember& member : members) {
    std::string header_name = member.name;
    if (member.long_name == LongName::Pax) {
      std::string records = pax_record("path", member.name);
      tar += tar_header("PaxHeaders/entry", 'x', records.size());
      tar += padded(records);
      // The real header carries only a placeholder name, so the reader must take the pax path.
      header_name = "placeholder.toml";
    } else if (member.long_name == LongName::Gnu) {
      std::string data = member.name + '\0';
      tar += tar_header("././@LongLink", 'L', data.size());
      tar += padded(data);
      // The header keeps only the first 100 characters, so the reader must prefer the L data.
      header_name = member.name.substr(0, 100);
    }
    tar += tar_header(header_name, member.type, member.content.size(), member.prefix, member.link);
    tar += padded(member.content);
  }
  tar.append(1024, '\0');
  return tar;
}

std::string gzip(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The room beyond deflateBound lets one Z_FINISH call complete the stream, gzip wrapper
  // included.
  std::string out(deflateBound(&stream, uLong(bytes.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = uInt(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace qm::archive::testing
