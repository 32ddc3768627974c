/*
 * Checks decode_base64_strict on well-formed text, from empty to a generated text of several MiB.
 * It also checks every way the strict form is refused, comparing the full error chain.
 */
#include "commands/journey/strict_base64.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"

namespace qm::commands {
namespace {

TEST(StrictBase64, DecodesPaddedStandardText) {
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  };
  // The cases cover zero, one and two padding characters, both non-letter symbols, and NUL bytes
  // within the output.
  const Case cases[] = {
      {"empty", "", ""},
      {"one byte, two pads", "QQ==", "A"},
      {"two bytes, one pad", "QUI=", "AB"},
      {"three bytes, no pad", "QUJD", "ABC"},
      {"plus and slash", "+/+/", "\xfb\xff\xbf"},
      {"binary with NUL", "AP8A", std::string("\0\xff\0", 3)},
      {"two quanta", "aGVsbG8gd29ybGQ=", "hello world"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << c.name;
  }
}

TEST(StrictBase64, DecodesLongText) {
  // 3 MiB of bytes, every value of a byte many times, the last quantum padded.
  std::string bytes;
  // The loop runs 3 MiB plus one bytes; 3145729 mod 3 is 1, so the last quantum carries two "=".
  // Multiplying by 7 and wrapping to char cycles through every byte value.
  for (int i = 0; i < 3 * 1024 * 1024 + 1; ++i) bytes += char(i * 7);
  std::string text;
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // A separate encoder, so the decoder is not tested against itself.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[n >> 18];
    text += kAlphabet[(n >> 12) & 63];
    text += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  EXPECT_EQ(decode_base64_strict(text), bytes);
}

TEST(StrictBase64, RefusesEverythingButTheStrictForm) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Length is checked first, so a line break fails on length rather than as a character. In "Q==="
  // only two "=" count as padding, so the third is a bad symbol at offset 1. For "QR==", 'R' is 17
  // and 17 & 0x0f is 1; for "QUJ=", 'J' is 9 and 9 & 0x03 is 1.
  const Case cases[] = {
      {"missing padding", "QQ", "invalid base64: length 2 is not a multiple of 4"},
      {"one pad too few", "QUI", "invalid base64: length 3 is not a multiple of 4"},
      {"line break inside", "QUJD\nQUJD", "invalid base64: length 9 is not a multiple of 4"},
      {"line break at the end", "QUJDQUI=\n", "invalid base64: length 9 is not a multiple of 4"},
      {"space replaces a symbol", "QU D", "invalid base64: unexpected character at offset 2"},
      {"leading space", " QUJ", "invalid base64: unexpected character at offset 0"},
      {"url-safe alphabet", "-_-_", "invalid base64: unexpected character at offset 0"},
      {"padding inside", "QQ==QUJD", "invalid base64: unexpected character at offset 2"},
      {"padding alone", "====", "invalid base64: unexpected character at offset 0"},
      {"three pads", "Q===", "invalid base64: unexpected character at offset 1"},
      {"non-ASCII", "QU\xc3\xa9", "invalid base64: unexpected character at offset 2"},
      {"unused bits after two pads", "QR==", "invalid base64: unused bits are not zero at offset 1"},
      {"unused bits after one pad", "QUJ=", "invalid base64: unused bits are not zero at offset 2"},
  };
  for (const Case& c : cases) {
    try {
      decode_base64_strict(c.text);
      // Reached only when decoding returned instead of throwing.
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::commands
