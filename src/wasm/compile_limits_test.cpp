// The limits of what the sandbox compiles: the scan of function sizes, and
// the refusal of a module over a limit before anything is compiled or
// cached. The modules are made here, a function of N bytes being N - 2
// nops between its (empty) locals and its end.
#include "wasm/compile_limits.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"
#include "wasm/module_cache.h"
#include "wasm/sandbox_error.h"
#include "wasm/testing/test_modules.h"

namespace qm::wasm {
namespace {

using platform::testing::MemoryFileSystem;
using testing::sandbox_error_of;

std::string leb(std::uint64_t value) {
  std::string out;
  do {
    const auto low = static_cast<char>(value & 0x7f);
    value >>= 7;
    out += value != 0 ? static_cast<char>(low | 0x80) : low;
  } while (value != 0);
  return out;
}

std::string section(char id, const std::string& content) { return id + leb(content.size()) + content; }

// A valid module of functions `() -> ()` whose bodies have these sizes
// (each at least 2).
std::string module_of(const std::vector<std::size_t>& body_sizes) {
  std::string functions = leb(body_sizes.size()), code = leb(body_sizes.size());
  for (std::size_t size : body_sizes) {
    functions += '\0';
    code += leb(size) + '\0' + std::string(size - 2, '\x01') + '\x0b';
  }
  return std::string("\0asm\x01\0\0\0", 8) + section(1, std::string("\x01\x60\x00\x00", 4)) + section(3, functions) +
         section(10, code);
}

TEST(CompileLimits, LargestFunctionBody) {
  EXPECT_EQ(largest_function_body(module_of({10, 5000, 20})), 5000u);
  EXPECT_EQ(largest_function_body(module_of({})), 0u);
  EXPECT_EQ(largest_function_body("not a module"), 0u);
  // A custom section before the code is passed over.
  std::string module = module_of({300});
  module.insert(8, section(0, "\x04name" + std::string(200, 'x')));
  EXPECT_EQ(largest_function_body(module), 300u);
  // Sizes written in more bytes than needed still count.
  const std::string preamble("\0asm\x01\0\0\0", 8);
  const std::string padded_body = std::string("\x85\x80\x00", 3) + std::string("\0\x01\x01\x01\x0b", 5);
  EXPECT_EQ(largest_function_body(preamble + '\x0a' + std::string("\x89\x80\x80\x80\x00", 5) + '\x01' + padded_body),
            5u);
  // A body that runs past its section ends the scan at the bodies before
  // it: the compiler refuses such a module.
  const std::string cut_short = leb(2) + leb(40) + '\0' + std::string(38, '\x01') + '\x0b' + leb(9000) + "abc";
  EXPECT_EQ(largest_function_body(preamble + section(10, cut_short)), 40u);
}

TEST(CompileLimits, AModuleOverALimitIsNeitherCompiledNorCached) {
  MemoryFileSystem files;
  WasmHostConfig config;
  config.files = &files;
  config.module_cache_dir = "/cache/compiled";
  std::unique_ptr<WasmHost> host = create_wasm_host(config);

  const std::string huge = module_of({100, kMaxFunctionBytes + 1});
  SandboxError error = sandbox_error_of([&] { load_module(*host, huge); });
  EXPECT_EQ(error.kind(), SandboxError::Kind::Compile);
  EXPECT_EQ(std::string(error.what()),
            "compiling the module: module " + module_id(huge).hex() +
                " has a function of 1048577 bytes, more than the 1048576 bytes the sandbox compiles in one function");
  EXPECT_FALSE(is_module_loaded(*host, module_id(huge)));
  EXPECT_TRUE(files.listing().empty());  // not even the folder is made

  // At the limit is still compiled.
  const std::string at_limit = module_of({kMaxFunctionBytes});
  EXPECT_EQ(load_module(*host, at_limit), module_id(at_limit));
}

TEST(CompileLimits, ConfiguredLimitsComeBeforeTheCompiledFiles) {
  MemoryFileSystem files;
  WasmHostConfig config;
  config.files = &files;
  config.module_cache_dir = "/cache/compiled";
  const std::string module = module_of({600, 40});
  load_module(*create_wasm_host(config), module);
  ASSERT_EQ(files.list_directory("/cache/compiled").size(), 1u);

  // The compiled file of a module now over a limit is not used.
  struct Case {
    std::uint64_t max_module_bytes;
    std::uint64_t max_function_bytes;
    std::string message;  // after "compiling the module: module {id} "
  };
  const Case cases[] = {
      {module.size() - 1, 600,
       fmt::format("is {} bytes, more than the {} bytes the sandbox compiles", module.size(), module.size() - 1)},
      {module.size(), 599, "has a function of 600 bytes, more than the 599 bytes the sandbox compiles in one function"},
  };
  for (const Case& c : cases) {
    WasmHostConfig limited = config;
    limited.max_module_bytes = c.max_module_bytes;
    limited.max_function_bytes = c.max_function_bytes;
    SandboxError error = sandbox_error_of([&] { load_module(*create_wasm_host(limited), module); });
    EXPECT_EQ(std::string(error.what()), "compiling the module: module " + module_id(module).hex() + " " + c.message);
  }
  WasmHostConfig exact = config;
  exact.max_module_bytes = module.size();
  exact.max_function_bytes = 600;
  EXPECT_EQ(load_module(*create_wasm_host(exact), module), module_id(module));
  EXPECT_EQ(files.list_directory("/cache/compiled").size(), 1u);
}

}  // namespace
}  // namespace qm::wasm
