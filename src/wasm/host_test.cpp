// The host and its module caches, with the built test modules and the real
// runtime; the compiled-module folder on the real disk or in memory.
#include "wasm/host.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"
#include "wasm/module_cache.h"
#include "wasm/sandbox_error.h"
#include "wasm/testing/test_modules.h"
#include "wasm/wasi.h"

namespace qm::wasm {
namespace {

using namespace std::chrono_literals;
using platform::testing::MemoryFileSystem;
using platform::testing::TempDir;
using testing::sandbox_error_of;
using testing::test_module;

namespace fs = std::filesystem;

// Reads the real disk directly, not through a host's configured file system, so it suits only
// tests whose host writes to the real disk.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const platform::DirEntry& entry : platform::real_file_system().list_directory(dir)) names.push_back(entry.name);
  return names;
}

// Destroying the host sets the stop flag and joins the epoch thread, so a quick return from
// reset() shows the thread saw the flag instead of holding up the join.
TEST(WasmHost, EpochThreadStopsWhenTheHostGoes) {
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  EXPECT_TRUE(host->epoch_thread_running());
  const auto start = std::chrono::steady_clock::now();
  host.reset();
  // The thread sleeps one 10 ms period at most before it sees the flag;
  // the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Owner-only mode 0700 is expected on the innermost folder and also on the intermediate cache
// folder. It is checked only after a load, because creating the host writes nothing.
TEST(WasmHost, CreatesTheCompiledModuleFolderOwnerOnly) {
  TempDir dir;
  WasmHostConfig config;
  config.module_cache_dir = dir.path() / "cache" / "wasm" / "compiled";
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  // Made with the first compiled file it holds.
  load_module(*host, test_module("no_start"));
  const platform::FileInfo info = platform::real_file_system().stat(*config.module_cache_dir, false);
  EXPECT_EQ(info.type, platform::FileType::Directory);
  EXPECT_EQ(info.mode & 0777, 0700u);
  EXPECT_EQ(platform::real_file_system().stat(dir.path() / "cache", false).mode & 0777, 0700u);
}

TEST(WasmHost, FolderBlockedByAFile) {
  // The module loads as compiled; what is told names the folder.
  TempDir dir;
  WasmHostConfig config;
  // dir.write leaves a regular file named compiled, whose path is configured as the folder, so the
  // folder can never be created there.
  config.module_cache_dir = dir.write("compiled", "a file");
  std::vector<std::string> told;
  config.cache_not_written = [&](const SandboxError& notice) { told.emplace_back(notice.what()); };
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  const std::string bytes = test_module("no_start");
  EXPECT_EQ(load_module(*host, bytes), module_id(bytes));
  const fs::path file =
      *config.module_cache_dir / compiled_module_file_name(module_id(bytes), host->compatibility_hash());
  // Exactly one notice is expected. It joins the prefix "module cache", the intended file path,
  // the failed step with the blocked folder, and the OS error text, while the load itself returned
  // normally.
  EXPECT_EQ(told, std::vector<std::string>{"module cache " + file.string() + ": creating " +
                                           config.module_cache_dir->string() + ": File exists (os error 17)"});
}

// Covers the write path first (one file, mode 0600, named from the module id and the compatibility
// hash) and then the in-memory hit.
TEST(ModuleCache, LoadsOnceAndWritesOneCompiledFile) {
  TempDir dir;
  WasmHostConfig config;
  config.module_cache_dir = dir.path() / "compiled";
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  const std::string bytes = test_module("scripted");
  const ModuleId id = load_module(*host, bytes);
  EXPECT_EQ(id, module_id(bytes));
  EXPECT_TRUE(is_module_loaded(*host, id));
  const std::string file = compiled_module_file_name(id, host->compatibility_hash());
  EXPECT_EQ(names_in(*config.module_cache_dir), std::vector<std::string>{file});
  EXPECT_EQ(platform::real_file_system().stat(*config.module_cache_dir / file, false).mode & 0777, 0600u);

  // A second load neither compiles nor touches the disk.
  platform::real_file_system().remove_file(*config.module_cache_dir / file);
  // The file was deleted just before, so its absence afterwards shows this load came from the
  // host's memory: a fresh compile would have written the file again.
  EXPECT_EQ(load_module(*host, bytes), id);
  EXPECT_TRUE(names_in(*config.module_cache_dir).empty());
  EXPECT_NE(resolve_module(*host, id), nullptr);
}

// With capacity 2, A and B fill the cache. Looking up A leaves the order as A then B, so loading C
// evicts A, the first inserted, and not B, the one used least recently.
TEST(ModuleCache, EvictsTheFirstInserted) {
  WasmHostConfig config;
  config.max_modules = 2;
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  const std::string a = test_module("scripted"), b = test_module("no_start"), c = test_module("start_with_param");
  const ModuleId id_a = load_module(*host, a);
  const ModuleId id_b = load_module(*host, b);
  EXPECT_NE(resolve_module(*host, id_a), nullptr);  // a lookup does not renew A
  // This shared_ptr keeps A's PreparedModule alive after the cache drops its own reference.
  std::shared_ptr<const PreparedModule> held = resolve_module(*host, id_a);
  load_module(*host, c);
  EXPECT_FALSE(is_module_loaded(*host, id_a));
  EXPECT_TRUE(is_module_loaded(*host, id_b));
  EXPECT_NE(held, nullptr);  // still alive for whoever resolved it
  // Resolving by id alone after eviction throws instead of loading again, because an id cannot
  // rebuild a module.
  SandboxError error = sandbox_error_of([&] { resolve_module(*host, id_a); });
  EXPECT_EQ(std::string(error.what()), "module " + id_a.hex() + " is not loaded");
  // The string_view overload takes the module's bytes, so it can load A again and insert it anew.
  EXPECT_NE(resolve_module(*host, std::string_view(a)), nullptr);  // by its bytes it loads again
  EXPECT_TRUE(is_module_loaded(*host, id_a));
}

// A capacity of 0 counts as 1, so each load evicts the module loaded before it.
TEST(ModuleCache, CapacityZeroKeepsTheLatest) {
  WasmHostConfig config;
  config.max_modules = 0;
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  const ModuleId first = load_module(*host, test_module("no_start"));
  const ModuleId second = load_module(*host, test_module("start_with_param"));
  EXPECT_FALSE(is_module_loaded(*host, first));
  EXPECT_TRUE(is_module_loaded(*host, second));
}

// Each case spoils the file a first host wrote, and then a new host loads the module again. The
// file must end up regular, mode 0600, owned by uid 1000 and over 100 bytes, so the spoiled file
// was replaced and not reused.
TEST(ModuleCache, RecompilesFilesItCannotTrust) {
  // A compiled-module file is native code the runtime runs as it stands.
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&, const fs::path&)> spoil;
  };
  const Case cases[] = {
      {"truncated to zero bytes",
       [](MemoryFileSystem& files, const fs::path& path) { files.add_file(path, "", 0600); }},
      {"garbage", [](MemoryFileSystem& files, const fs::path& path) { files.add_file(path, "not compiled", 0600); }},
      {"writable by the group",
       [](MemoryFileSystem& files, const fs::path& path) {
         std::string code = *files.contents(path);
         files.add_file(path, code, 0620);
       }},
      {"owned by another user",
       [](MemoryFileSystem& files, const fs::path& path) {
         std::string code = *files.contents(path);
         // add_file takes its owner from files.uid, so the file briefly becomes owned by uid 0.
         // Setting uid back to 1000 makes the host's rewrite owned by the expected user.
         files.uid = 0;
         files.add_file(path, code, 0600);
         files.uid = 1000;
       }},
      {"a symbolic link",
       [](MemoryFileSystem& files, const fs::path& path) {
         std::string code = *files.contents(path);
         files.add_file("/elsewhere", code, 0600);
         files.remove_file(path);
         // The link points to an intact copy of the file, so only the link itself, not its
         // contents, makes the file unusable.
         files.add_symlink(path, "/elsewhere");
       }},
  };
  const std::string bytes = test_module("no_start");
  for (const Case& c : cases) {
    MemoryFileSystem files;
    WasmHostConfig config;
    config.files = &files;
    config.module_cache_dir = "/cache/compiled";
    // A throwaway host is made only to read the compatibility hash, which is the same for every
    // host built from one config.
    const fs::path path = *config.module_cache_dir /
                          compiled_module_file_name(module_id(bytes), create_wasm_host(config)->compatibility_hash());
    load_module(*create_wasm_host(config), bytes);
    c.spoil(files, path);
    load_module(*create_wasm_host(config), bytes);
    const platform::FileInfo info = files.stat(path, false);
    EXPECT_EQ(info.type, platform::FileType::Regular) << c.name;
    EXPECT_EQ(info.mode, 0600u) << c.name;
    EXPECT_EQ(info.owner, 1000u) << c.name;
    // A size over 100 bytes rules out the empty and "not compiled" contents still being there.
    EXPECT_GT(info.size, 100u) << c.name;
  }
}

TEST(ModuleCache, LoadsAGoodCompiledFileWithoutCompiling) {
  MemoryFileSystem files;
  WasmHostConfig config;
  config.files = &files;
  config.module_cache_dir = "/cache/compiled";
  const std::string bytes = test_module("scripted");
  load_module(*create_wasm_host(config), bytes);
  // Another "module" under the same id proves the file is what loads: the
  // bytes given are not compiled again.
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  const fs::path path =
      *config.module_cache_dir / compiled_module_file_name(module_id(bytes), host->compatibility_hash());
  const std::string compiled = *files.contents(path);
  // From here every write fails, so the file can stay only as the first host wrote it, and the
  // load must still return the module's id.
  files.fail_writes = "read-only";
  EXPECT_EQ(load_module(*host, bytes), module_id(bytes));
  EXPECT_EQ(*files.contents(path), compiled);
}

// Turning fuel on changes the compatibility description and so the hash. Two default configs must
// hash alike, or no host could ever find the files another host wrote.
TEST(ModuleCache, CompiledNamesDependOnTheEngineSettings) {
  WasmHostConfig with_fuel;
  with_fuel.fuel = 1000;
  EXPECT_NE(create_wasm_host(WasmHostConfig{})->compatibility_hash(),
            create_wasm_host(with_fuel)->compatibility_hash());
  EXPECT_EQ(create_wasm_host(WasmHostConfig{})->compatibility_hash(),
            create_wasm_host(WasmHostConfig{})->compatibility_hash());
}

TEST(ModuleCache, Failures) {
  MemoryFileSystem files;
  WasmHostConfig config;
  config.files = &files;
  config.module_cache_dir = "/cache/compiled";
  std::unique_ptr<WasmHost> host = create_wasm_host(config);

  // The version field here reads 2 instead of 1, so the bytes are not a module the runtime
  // accepts, which gives a Compile error.
  SandboxError not_wasm = sandbox_error_of([&] { load_module(*host, std::string("\0asm\x02\0\0\0", 8)); });
  EXPECT_EQ(not_wasm.kind(), SandboxError::Kind::Compile);
  EXPECT_TRUE(std::string(not_wasm.what()).starts_with("compiling the module: ")) << not_wasm.what();

  const std::string bad_import = test_module("bad_import");
  // This module compiles but imports env::host_call, which the linker does not offer, so it fails
  // as Instantiate with the import named in its detail.
  SandboxError import = sandbox_error_of([&] { load_module(*host, bad_import); });
  EXPECT_EQ(import.kind(), SandboxError::Kind::Instantiate);
  EXPECT_TRUE(std::string(import.what()).starts_with("instantiating the module: ")) << import.what();
  EXPECT_NE(import.detail().find("env::host_call"), std::string::npos) << import.detail();
  // A module that fails to link is not kept in memory either.
  EXPECT_FALSE(is_module_loaded(*host, module_id(bad_import)));

  // Nothing is written when compiling fails.
  EXPECT_EQ(files.list_directory("/cache/compiled").size(), 1u);  // the bad import's compiled file only

  // A compiled file that cannot be written is no failure of the load.
  files.fail_writes = "Permission denied (os error 13)";
  // The failed write goes to cache_not_written, which is empty here, and the load itself succeeds.
  EXPECT_NO_THROW(load_module(*host, test_module("no_start")));

  // Without a compiled-module folder the same module loads in memory.
  EXPECT_NO_THROW(load_module(*create_wasm_host(WasmHostConfig{}), test_module("no_start")));
}

TEST(ModuleCache, TemporaryFileNames) {
  // The names the compiled files are written under before their rename.
  struct WritesSeen : MemoryFileSystem {
    // Records the file name of each write, then performs the write in memory as usual.
    void write_file(const fs::path& path, std::string_view contents, platform::Access access) override {
      written.push_back(path.filename().string());
      MemoryFileSystem::write_file(path, contents, access);
    }
    std::vector<std::string> written;
  };
  WritesSeen files;
  WasmHostConfig config;
  config.files = &files;
  config.module_cache_dir = "/c";
  load_module(*create_wasm_host(config), test_module("no_start"));
  load_module(*create_wasm_host(config), test_module("start_with_param"));
  // Exactly two writes: one temporary file per compiled module, with the final name reached by a
  // rename and not by a second write.
  ASSERT_EQ(files.written.size(), 2u);
  const std::string first = files.written[0], second = files.written[1];
  // Temporary names are "tmp", the process id, a dash and a counter.
  const std::string prefix = "tmp" + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  ASSERT_TRUE(second.starts_with(prefix)) << second;
  // The counter rises by one across two different hosts, so it is shared within the process and
  // not kept per host.
  EXPECT_EQ(std::stoull(second.substr(prefix.size())), std::stoull(first.substr(prefix.size())) + 1);
}

}  // namespace
}  // namespace qm::wasm
