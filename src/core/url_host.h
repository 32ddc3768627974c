#pragma once
// The host of a URL with a special scheme, read and written back as the
// WHATWG URL Standard's host parser does (the part of url.h that knows about
// domains and addresses).
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

// The host text as a URL writes it back, or nothing when it is not a valid
// host:
// - "[…]": an IPv6 address, written in its shortest form ("[2001:db8::1]");
// - otherwise the percent-decoded text mapped to ASCII by IDNA UTS #46
//   (CheckBidi and CheckJoiners on; CheckHyphens, UseSTD3ASCIIRules,
//   VerifyDnsLength and transitional processing off); a result that holds a
//   forbidden domain code point fails; one whose last label is a number is
//   read as an IPv4 address ("0x7f.1" is "127.0.0.1") or fails.
std::optional<std::string> parse_special_host(std::string_view input);

}  // namespace qm::core
