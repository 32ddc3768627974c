/*
 * Turns bytes into the digests the module caches key on: SHA-256 through the process's OpenSSL
 * library, for module ids and their hex text, and a SipHash over 64-bit words. to_hex writes each
 * byte as two lower-case digits, high nibble first, for both ModuleId::hex and sha256_hex.
 * SipState carries SipHash's four state words, and siphash feeds it one little-endian 8-byte block
 * at a time.
 */
#include "wasm/module_id.h"

#include <cstring>
#include <stdexcept>

#include "platform/openssl_library.h"

namespace qm::wasm {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string to_hex(const std::uint8_t* data, std::size_t size) {
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // The high four bits pick the first digit, so the byte 0x3c becomes "3c".
    text.push_back(kHexDigits[data[i] >> 4]);
    text.push_back(kHexDigits[data[i] & 0xF]);
  }
  return text;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  const platform::OpenSslLibrary& ssl = platform::openssl_library();
  // Any return other than 1, or a length other than 32, throws rather than handing back a partly
  // filled digest.
  if (ssl.evp_digest(bytes.data(), bytes.size(), digest.data(), &length, ssl.evp_sha256(), nullptr) != 1 ||
      length != 32) {
    // Only an allocation failure inside OpenSSL gets here.
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

// Callers pass only 13, 16, 17, 21 and 32, so neither shift count reaches 64.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  SipState(std::uint64_t k0, std::uint64_t k1, int c)
      : v0(0x736f6d6570736575ULL ^ k0),
        v1(0x646f72616e646f6dULL ^ k1),
        v2(0x6c7967656e657261ULL ^ k0),
        v3(0x7465646279746573ULL ^ k1),
        c_rounds(c) {}
  std::uint64_t v0, v1, v2, v3;
  int c_rounds;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // Mixes one 64-bit block: XORed into v3 before the c_rounds rounds and into v0 after them.
  void compress(std::uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < c_rounds; ++i) round();
    v0 ^= m;
  }
};

// Reads n bytes (at most 8) as a little-endian number; n of 0 gives 0, which siphash relies on
// when the length is a multiple of 8.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

}  // namespace

std::string ModuleId::hex() const { return to_hex(bytes.data(), bytes.size()); }

std::string ModuleId::debug_form() const { return "ModuleId(" + hex() + ")"; }

// The id is already a SHA-256 digest, so its leading sizeof(std::size_t) bytes, as they lie in
// memory, serve as the hash directly.
std::size_t ModuleIdHash::operator()(const ModuleId& id) const noexcept {
  std::size_t value = 0;
  std::memcpy(&value, id.bytes.data(), sizeof value);
  return value;
}

ModuleId module_id(std::string_view bytes) { return ModuleId{sha256(bytes)}; }

std::string sha256_hex(std::string_view bytes) {
  const std::array<std::uint8_t, 32> digest = sha256(bytes);
  return to_hex(digest.data(), digest.size());
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c, int d) {
  SipState s(k0, k1, c);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Whole 8-byte blocks first; the 0 to 7 bytes left over go into the final block.
  const std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(load_le(p + i, 8));
  // The final block puts the length modulo 256 in its top byte above the leftover bytes: a 15-byte
  // input gives one full block, then a last block with 15 in byte 7 and input bytes 8..14 below
  // it.
  const std::uint64_t last =
      (static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56) | load_le(p + full, bytes.size() - full);
  s.compress(last);
  // Finalisation: v2 is XORed with 0xFF, d rounds follow, and the four words fold by XOR into the
  // result.
  s.v2 ^= 0xFF;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qm::wasm
