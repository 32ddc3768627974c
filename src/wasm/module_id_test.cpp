/*
 * Checks the digest helpers against fixed expected values: SHA-256 texts and ids, the rules of
 * is_sha256_hex, a SipHash-2-4 reference vector, and the compiled-module file name built from an
 * id and a compatibility hash.
 */
#include "wasm/module_id.h"

#include <gtest/gtest.h>

#include "wasm/module_cache.h"

namespace qm::wasm {
namespace {

TEST(ModuleId, Sha256OfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(module_id("abc").hex(), sha256_hex("abc"));
  EXPECT_EQ(module_id("abc").debug_form(),
            "ModuleId(ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad)");
  // Equal ids come from equal bytes whether given as a literal or a std::string; one changed byte
  // gives a different id.
  EXPECT_EQ(module_id("abc"), module_id(std::string("abc")));
  EXPECT_FALSE(module_id("abc") == module_id("abd"));
}

TEST(ModuleId, DigestTexts) {
  EXPECT_TRUE(is_sha256_hex(sha256_hex("x")));
  EXPECT_FALSE(is_sha256_hex(sha256_hex("x").substr(1)));
  EXPECT_FALSE(is_sha256_hex(sha256_hex("x") + "0"));
  std::string upper = sha256_hex("");
  // An upper-case digit is rejected even though the length is right.
  upper[0] = 'E';
  EXPECT_FALSE(is_sha256_hex(upper));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
  // Text that could be a path never passes, since only 0-9 and a-f are allowed.
  EXPECT_FALSE(is_sha256_hex("../../../../etc/passwd"));
}

TEST(ModuleId, SipHash) {
  // The reference vector of the SipHash paper: SipHash-2-4, key 00..0f,
  // message 00..0e.
  std::string message;
  for (char c = 0; c < 15; ++c) message.push_back(c);
  EXPECT_EQ(siphash(message, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, 2, 4), 0xa129ca6149be45e5ULL);
  // The 1-3 variant differs, and depends on every byte.
  EXPECT_NE(siphash13_zero_key("wasmtime 48"), siphash13_zero_key("wasmtime 49"));
  EXPECT_EQ(siphash13_zero_key("same"), siphash13_zero_key("same"));
}

TEST(ModuleId, CompiledModuleFileName) {
  const std::string name = compiled_module_file_name(module_id("abc"), 0xabc);
  // The hash is zero-padded to 16 digits, so every name has the same length: 64 digits, the dash,
  // 16 digits and ".cwasm".
  EXPECT_EQ(name, sha256_hex("abc") + "-0000000000000abc.cwasm");
  EXPECT_EQ(name.size(), 64u + 1 + 16 + 6);
}

}  // namespace
}  // namespace qm::wasm
