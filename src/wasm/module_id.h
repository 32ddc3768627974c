#pragma once
// Module identity and the digests of the module caches.
//
// A module's id is the SHA-256 of its bytes: byte-identical modules share
// one id, in the host's in-memory cache and in the names of compiled-module
// files. Its text form is 64 lower-case hexadecimal digits.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::wasm {

struct ModuleId {
  std::array<std::uint8_t, 32> bytes{};

  // 64 lower-case hexadecimal digits.
  std::string hex() const;
  // "ModuleId({hex})".
  std::string debug_form() const;

  bool operator==(const ModuleId&) const = default;
};

struct ModuleIdHash {
  std::size_t operator()(const ModuleId& id) const noexcept;
};

// The SHA-256 of the module's bytes.
ModuleId module_id(std::string_view bytes);

// The SHA-256 of any bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Whether the text is a digest as sha256_hex writes it: exactly 64
// characters, each 0-9 or a-f.
bool is_sha256_hex(std::string_view text);

// SipHash with the key (k0, k1), `c` compression rounds per block and `d`
// finalisation rounds (SipHash-2-4 is c = 2, d = 4).
std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c, int d);

// SipHash-1-3 with the all-zero key: the hash of the engine's compatibility
// description in the names of compiled-module files.
inline std::uint64_t siphash13_zero_key(std::string_view bytes) { return siphash(bytes, 0, 0, 1, 3); }

}  // namespace qm::wasm
