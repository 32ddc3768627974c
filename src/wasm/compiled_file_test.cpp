// The compiled-module file's header and checksum.
#include "wasm/compiled_file.h"

#include <gtest/gtest.h>

namespace qm::wasm {
namespace {

TEST(CompiledFile, HoldsItsCode) {
  for (const std::string& code : {std::string(),
                                  std::string("\x7f"
                                              "ELF\0code",
                                              9),
                                  std::string(1000, 'x')}) {
    const std::string file = compiled_file(code);
    ASSERT_TRUE(checked_code(file).has_value()) << code.size();
    EXPECT_EQ(*checked_code(file), code);
  }
}

TEST(CompiledFile, RefusesEveryChangedByteAndEveryOtherLength) {
  // Header and code alike: no byte of the file can change unnoticed.
  std::string code;
  for (int i = 0; i < 100; ++i) code.push_back(static_cast<char>(i * 37));
  const std::string file = compiled_file(code);
  for (std::size_t at = 0; at < file.size(); ++at) {
    for (const unsigned char change : {0x01, 0x80, 0xFF}) {
      std::string changed = file;
      changed[at] = static_cast<char>(changed[at] ^ change);
      EXPECT_FALSE(checked_code(changed).has_value()) << "byte " << at << " ^ " << int{change};
    }
  }
  for (std::size_t size = 0; size < file.size(); ++size) {
    EXPECT_FALSE(checked_code(file.substr(0, size)).has_value()) << size << " bytes";
  }
  EXPECT_FALSE(checked_code(file + '\0').has_value());
  EXPECT_FALSE(checked_code(code).has_value());  // the code alone, as files were written before
}

}  // namespace
}  // namespace qm::wasm
