// The compiled-module files: the runtime loads their native code as it
// stands, so a file whose bytes are not the ones written with it is
// compiled anew and replaced, and the run goes on as if it were missing;
// one that cannot be stored fails no run either.
#include "wasm/module_cache.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"
#include "wasm/run.h"
#include "wasm/telegraf_protocol.h"
#include "wasm/testing/test_modules.h"

namespace qm::wasm {
namespace {

using platform::testing::MemoryFileSystem;
using testing::test_module;

namespace fs = std::filesystem;

constexpr char kReply[] = R"({"abi":1,"telegraf_version":"t","results":[]})";

// A request that the scripted module answers with kReply.
std::string reply_request() {
  TelegrafParseRequest r;
  r.parser = "reply";
  r.samples = {{"sample", base64_encode(kReply)}};
  return write_sample_request(r);
}

// The runtime's serialised code alone: what the compiled-module files held
// before they carried a check.
std::string unchecked_code(const WasmHost& host, std::string_view bytes) {
  wasmtime_module_t* module = nullptr;
  if (wasmtime_error_t* error = wasmtime_module_new(host.engine(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                    bytes.size(), &module)) {
    ADD_FAILURE() << take_error_text(error);
    return "";
  }
  wasm_byte_vec_t serialised;
  wasmtime_error_t* error = wasmtime_module_serialize(module, &serialised);
  wasmtime_module_delete(module);
  if (error != nullptr) {
    ADD_FAILURE() << take_error_text(error);
    return "";
  }
  std::string code(serialised.data, serialised.size);
  wasm_byte_vec_delete(&serialised);
  return code;
}

std::string with_byte_changed(std::string file, std::size_t at) {
  file[at] = static_cast<char>(file[at] ^ 0x10);
  return file;
}

struct CompiledFolder {
  CompiledFolder() {
    config.files = &files;
    config.module_cache_dir = "/cache/compiled";
  }
  fs::path file_of(std::string_view bytes) {
    return *config.module_cache_dir /
           compiled_module_file_name(module_id(bytes), create_wasm_host(config)->compatibility_hash());
  }
  MemoryFileSystem files;
  WasmHostConfig config;
};

TEST(ModuleCache, RecompilesFilesThatFailTheirCheck) {
  // Each damaged file is what a run finds in place of the good one: the
  // run succeeds and leaves the good file behind.
  const std::string bytes = test_module("scripted");
  CompiledFolder first;
  load_module(*create_wasm_host(first.config), bytes);
  const std::string good = *first.files.contents(first.file_of(bytes));
  const std::string unchecked = unchecked_code(*create_wasm_host(first.config), bytes);
  ASSERT_GT(good.size(), 1000u);

  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;  // of the good file
  };
  const Case cases[] = {
      {"first byte changed", [](const std::string& file) { return with_byte_changed(file, 0); }},
      {"a byte in the middle changed",
       [](const std::string& file) { return with_byte_changed(file, file.size() / 2); }},
      {"last byte changed", [](const std::string& file) { return with_byte_changed(file, file.size() - 1); }},
      {"cut in half", [](const std::string& file) { return file.substr(0, file.size() / 2); }},
      {"one byte short", [](const std::string& file) { return file.substr(0, file.size() - 1); }},
      {"one byte more", [](const std::string& file) { return file + '\0'; }},
      {"cut within its header", [](const std::string& file) { return file.substr(0, 10); }},
      {"the runtime's code alone, as files were written before the check",
       [&](const std::string&) { return unchecked; }},
  };
  for (const Case& c : cases) {
    CompiledFolder folder;
    const fs::path path = folder.file_of(bytes);
    folder.files.add_file(path, c.damage(good), 0600);
    std::unique_ptr<WasmHost> host = create_wasm_host(folder.config);
    EXPECT_EQ(run_module(*host, std::string_view(bytes), reply_request(), UnixTime{}), kReply) << c.name;
    // Compiling gives the same code again; compared whole, not printed.
    EXPECT_TRUE(folder.files.contents(path) == good) << c.name;
    EXPECT_EQ(folder.files.stat(path, false).mode, 0600u) << c.name;
  }
}

TEST(ModuleCache, FilesThatCannotBeStoredFailNoRun) {
  // The compiled file only spares later runs the compiling: whatever keeps
  // it from being stored, the run answers, the host is told once with the
  // file's path and why, and no temporary file stays in the folder.
  const std::string bytes = test_module("scripted");
  struct Case {
    const char* name;
    std::function<void(CompiledFolder&, const fs::path& file)> block;
    const char* reason;  // after "module cache {file}: "; "" when nothing is told
    std::function<std::vector<std::string>(const fs::path& file)> listing;  // of the memory afterwards
  };
  const Case cases[] = {
      {"a directory at the file's name",
       [](CompiledFolder& folder, const fs::path& file) { folder.files.add_file(file / "kept", "x"); },
       "Is a directory (os error 21)",
       [](const fs::path& file) {
         return std::vector<std::string>{"d /cache", "d /cache/compiled", "d " + file.string(),
                                         "f " + file.string() + "/kept 0644"};
       }},
      {"a folder that takes no files",
       [](CompiledFolder& folder, const fs::path&) {
         folder.files.add_directory("/cache/compiled");
         folder.files.fail_writes = "Read-only file system (os error 30)";
       },
       "Read-only file system (os error 30)",
       [](const fs::path&) {
         return std::vector<std::string>{"d /cache", "d /cache/compiled"};
       }},
      {"a file where the folder goes",
       [](CompiledFolder& folder, const fs::path&) { folder.files.add_file("/cache/compiled", "x"); },
       "creating /cache/compiled: File exists (os error 17)",
       [](const fs::path&) {
         return std::vector<std::string>{"d /cache", "f /cache/compiled 0644"};
       }},
      {"a file where a parent of the folder goes",
       [](CompiledFolder& folder, const fs::path&) { folder.files.add_file("/cache", "x"); },
       "creating /cache/compiled: Not a directory (os error 20)",
       [](const fs::path&) { return std::vector<std::string>{"f /cache 0644"}; }},
      {"a FIFO at the file's name, replaced",
       [](CompiledFolder& folder, const fs::path& file) { folder.files.add_special(file); }, "",
       [](const fs::path& file) {
         return std::vector<std::string>{"d /cache", "d /cache/compiled", "f " + file.string() + " 0600"};
       }},
  };
  for (const Case& c : cases) {
    CompiledFolder folder;
    const fs::path file = folder.file_of(bytes);
    c.block(folder, file);
    std::vector<std::string> told;
    folder.config.cache_not_written = [&](const SandboxError& notice) { told.emplace_back(notice.what()); };
    std::unique_ptr<WasmHost> host = create_wasm_host(folder.config);
    EXPECT_EQ(run_module(*host, std::string_view(bytes), reply_request(), UnixTime{}), kReply) << c.name;
    EXPECT_EQ(run_module(*host, std::string_view(bytes), reply_request(), UnixTime{}), kReply) << c.name;
    const std::vector<std::string> expected_told =
        *c.reason == '\0' ? std::vector<std::string>{}
                          : std::vector<std::string>{"module cache " + file.string() + ": " + c.reason};
    EXPECT_EQ(told, expected_told) << c.name;
    EXPECT_EQ(folder.files.listing(), c.listing(file)) << c.name;
  }
}

}  // namespace
}  // namespace qm::wasm
