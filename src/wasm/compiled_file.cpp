#include "wasm/compiled_file.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace qm::wasm {

namespace {

constexpr std::string_view kMark = "QMCWASM1";
constexpr std::size_t kLengthAt = kMark.size();
constexpr std::size_t kChecksumAt = kLengthAt + 8;
constexpr std::size_t kHeaderBytes = kChecksumAt + 8;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

std::uint64_t little_endian(const char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return value;
}

// A word read as XXH64 reads it: little-endian on every machine. The copy
// compiles to one load on little-endian machines.
std::uint64_t word_at(const char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  } else {
    return little_endian(bytes, 8);
  }
}

std::uint64_t lane_round(std::uint64_t accumulator, std::uint64_t input) {
  return rotate_left(accumulator + input * kPrime2, 31) * kPrime1;
}

std::uint64_t merge_round(std::uint64_t hash, std::uint64_t accumulator) {
  return (hash ^ lane_round(0, accumulator)) * kPrime1 + kPrime4;
}

void append_little_endian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::uint64_t xxh64(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  std::uint64_t hash = 0;
  if (bytes.size() >= 32) {
    // Four independent lanes over 32-byte stripes.
    std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    for (; end - p >= 32; p += 32) {
      for (std::size_t lane = 0; lane < 4; ++lane) lanes[lane] = lane_round(lanes[lane], word_at(p + 8 * lane));
    }
    hash = rotate_left(lanes[0], 1) + rotate_left(lanes[1], 7) + rotate_left(lanes[2], 12) + rotate_left(lanes[3], 18);
    for (const std::uint64_t lane : lanes) hash = merge_round(hash, lane);
  } else {
    hash = kPrime5;
  }
  hash += bytes.size();
  for (; end - p >= 8; p += 8) hash = rotate_left(hash ^ lane_round(0, word_at(p)), 27) * kPrime1 + kPrime4;
  if (end - p >= 4) {
    hash = rotate_left(hash ^ (little_endian(p, 4) * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
  }
  for (; p < end; ++p) hash = rotate_left(hash ^ (static_cast<unsigned char>(*p) * kPrime5), 11) * kPrime1;
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

std::string compiled_file(std::string_view code) {
  std::string file;
  file.reserve(kHeaderBytes + code.size());
  file.append(kMark);
  append_little_endian(file, code.size());
  append_little_endian(file, xxh64(code));
  file.append(code);
  return file;
}

std::optional<std::string_view> checked_code(std::string_view file) {
  if (file.size() < kHeaderBytes || !file.starts_with(kMark)) return std::nullopt;
  const std::string_view code = file.substr(kHeaderBytes);
  if (little_endian(file.data() + kLengthAt, 8) != code.size() ||
      little_endian(file.data() + kChecksumAt, 8) != xxh64(code)) {
    return std::nullopt;
  }
  return code;
}

}  // namespace qm::wasm
