#pragma once
// Strict decoding of standard base64 (RFC 4648 section 4): the alphabet
// A-Z a-z 0-9 + /, "=" padding required, nothing else (no white space, no
// line breaks), and the unused bits of the last character zero. Evidence and
// screenshots that the server sends inline are decoded this way, so that a
// damaged text is an error instead of a file that silently differs.
//
// Failures are core::Error values:
//   "invalid base64: length {n} is not a multiple of 4"
//   "invalid base64: unexpected character at offset {i}"   (a "=" too early counts)
//   "invalid base64: unused bits are not zero at offset {i}"
#include <string>
#include <string_view>

namespace qm::commands {

std::string decode_base64_strict(std::string_view text);

}  // namespace qm::commands
