// Catalog module download and its cache, against a scripted transport and
// an in-memory file system.
#include "commands/tools/module_download.h"

#include <functional>

#include <gtest/gtest.h>

#include "api/transport_error.h"
#include "commands/testing/test_context.h"
#include "core/api_error.h"
#include "platform/testing/memory_file_system.h"
#include "wasm/module_id.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using platform::testing::MemoryFileSystem;
using testing::TestContext;

// The request path and pointer file for telegraf 1.30.0 and the parsers module, with the cache at
// /cache.
constexpr char kPath[] = "/api/v1/catalog/telegraf/1.30.0/wasm/parsers";
constexpr char kPointer[] = "/cache/wasm/telegraf-1.30.0-parsers.sha256";
// The explicit length keeps the leading NUL byte as part of the module.
const std::string kModule("\0asm module v1", 14);
const std::string kDigest = wasm::sha256_hex(kModule);

class ModuleDownload : public ::testing::Test {
 protected:
  // Files go to an in-memory file system, and the scripted transport comes from TestContext.
  ModuleDownload() {
    t.ctx.system.files = &files;
    t.ctx.cache_dir = "/cache";
  }
  std::string fetch(std::string_view version = "1.30.0") {
    return fetch_wasm_module(t.ctx, "telegraf", version, "parsers");
  }
  // Stores the module under its own digest but writes the pointer text exactly as given, so a test
  // can make the pointer disagree with the file.
  void cache(const std::string& module, const std::string& pointer_text) {
    files.add_file("/cache/wasm/" + wasm::sha256_hex(module) + ".wasm", module, 0600);
    files.add_file(kPointer, pointer_text, 0600);
  }
  // One entry per request sent, with "-" where the header was absent.
  std::vector<std::string> if_none_match() const {
    std::vector<std::string> values;
    for (const api::Request& request : t.transport->requests()) {
      values.push_back(api::find_header(request.headers, "if-none-match").value_or("-"));
    }
    return values;
  }
  MemoryFileSystem files;
  TestContext t;
};

TEST_F(ModuleDownload, FirstDownloadStoresModuleAndPointer) {
  t.transport->reply(HttpMethod::Get, kPath, 200, kModule);
  EXPECT_EQ(fetch(), kModule);
  EXPECT_EQ(if_none_match(), std::vector<std::string>{"-"});
  EXPECT_EQ(files.contents("/cache/wasm/" + kDigest + ".wasm"), kModule);
  EXPECT_EQ(files.contents(kPointer), kDigest + "\n");
  // Both the wasm folder and the pointer are created owner-only.
  EXPECT_EQ(files.stat("/cache/wasm", false).mode, 0700u);
  EXPECT_EQ(files.stat(kPointer, false).mode, 0600u);
}

TEST_F(ModuleDownload, NotModifiedUsesTheCachedCopy) {
  // Spaces after the digest are trimmed before it is checked. With fail_writes set, any write
  // would fail, which shows that a 304 with a good copy writes nothing.
  cache(kModule, kDigest + "  \n");
  t.transport->reply(HttpMethod::Get, kPath, 304);
  files.fail_writes = "nothing may be written";
  EXPECT_EQ(fetch(), kModule);
  EXPECT_EQ(if_none_match(), std::vector<std::string>{"\"" + kDigest + "\""});
  EXPECT_TRUE(t.err->text.empty());
}

TEST_F(ModuleDownload, NotModifiedButChangedOnDiskDownloadsAgain) {
  cache(kModule, kDigest + "\n");
  // Overwrites the module file so its bytes no longer hash to the digest in its name.
  files.add_file("/cache/wasm/" + kDigest + ".wasm", "edited after download", 0600);
  t.transport->reply(HttpMethod::Get, kPath, 304).reply(HttpMethod::Get, kPath, 200, kModule);
  EXPECT_EQ(fetch(), kModule);
  // The retry goes without the header, and it rewrites the module file with the right bytes.
  EXPECT_EQ(if_none_match(), (std::vector<std::string>{"\"" + kDigest + "\"", "-"}));
  EXPECT_EQ(files.contents("/cache/wasm/" + kDigest + ".wasm"), kModule);
}

// A 304 with no copy is handled like a miss; neither request carried the header.
TEST_F(ModuleDownload, NotModifiedWithoutACachedCopyDownloadsAgain) {
  t.transport->reply(HttpMethod::Get, kPath, 304).reply(HttpMethod::Get, kPath, 200, kModule);
  EXPECT_EQ(fetch(), kModule);
  EXPECT_EQ(if_none_match(), (std::vector<std::string>{"-", "-"}));
}

TEST_F(ModuleDownload, OfflineUsesTheCachedCopy) {
  cache(kModule, kDigest + "\n");
  t.transport->fail(HttpMethod::Get, kPath, "connection refused");
  EXPECT_EQ(fetch(), kModule);
  // The transport's reason appears inside the warning on standard error.
  EXPECT_EQ(t.err->text, "offline (connection refused); using the cached module\n");
}

// Without the HTTP library nothing was asked of the server: the line says
// so, not that the network is down.
TEST_F(ModuleDownload, WithoutTheHttpLibraryTheCachedCopySaysWhy) {
  const std::string why = "cannot load the HTTP library libcurl.so.4: no such library";
  cache(kModule, kDigest + "\n");
  t.transport->fail(HttpMethod::Get, kPath, why, api::TransportFailure::Unavailable);
  EXPECT_EQ(fetch(), kModule);
  EXPECT_EQ(t.err->text, "the HTTP library could not be loaded (" + why + "); using the cached module\n");

  // The same run again after the cached file is edited: the error keeps the library wording, and
  // no warning line is printed.
  files.add_file("/cache/wasm/" + kDigest + ".wasm", "edited after download", 0600);
  t.err->text.clear();
  try {
    fetch();
    FAIL() << "no error";
  } catch (const core::Error& error) {
    EXPECT_EQ(std::string(error.what()), "the HTTP library could not be loaded (" + why +
                                             "), and the cached module /cache/wasm/" + kDigest +
                                             ".wasm does not match its digest");
  }
  EXPECT_TRUE(t.err->text.empty());
}

// Offline with a changed copy is an error, not a download, and no warning line comes first.
TEST_F(ModuleDownload, OfflineRefusesACopyChangedOnDisk) {
  cache(kModule, kDigest + "\n");
  files.add_file("/cache/wasm/" + kDigest + ".wasm", "edited after download", 0600);
  t.transport->fail(HttpMethod::Get, kPath, "connection refused");
  try {
    fetch();
    FAIL() << "no error";
  } catch (const core::Error& error) {
    EXPECT_EQ(std::string(error.what()), "offline (connection refused), and the cached module /cache/wasm/" + kDigest +
                                             ".wasm does not match its digest");
  }
  EXPECT_TRUE(t.err->text.empty());
}

TEST_F(ModuleDownload, OfflineWithoutACachedCopyFails) {
  t.transport->fail(HttpMethod::Get, kPath, "connection refused");
  try {
    fetch();
    FAIL() << "no error";
  } catch (const core::Error& error) {
    // Without a copy, the transport's own error passes through unchanged.
    EXPECT_EQ(std::string(error.what()), "connection refused");
  }
}

// Each case gets a fresh file system and transport, and is answered with a 304 and then a 200, so
// the fetch returns the module either way. A pointer counts as a cached copy only when the first
// request carries the header.
TEST_F(ModuleDownload, WhatCountsAsACachedCopy) {
  struct Case {
    const char* name;
    std::string pointer;
    bool module_file;
    bool cached;
  };
  const Case cases[] = {
      {"digest and line feed", kDigest + "\n", true, true},
      {"digest with spaces around", "  " + kDigest + " \n", true, true},
      {"module file deleted", kDigest + "\n", false, false},
      {"upper-case digest", "E" + kDigest.substr(1), true, false},
      {"a path instead of a digest", "../../../etc/passwd\n", true, false},
      {"a short digest", kDigest.substr(1) + "\n", true, false},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fresh;
    t.ctx.system.files = &fresh;
    auto transport = std::make_shared<api::testing::FakeTransport>();
    t.ctx.transport = transport;
    if (c.module_file) fresh.add_file("/cache/wasm/" + kDigest + ".wasm", kModule, 0600);
    fresh.add_file(kPointer, c.pointer, 0600);
    transport->reply(HttpMethod::Get, kPath, 304).reply(HttpMethod::Get, kPath, 200, kModule);
    EXPECT_EQ(fetch(), kModule) << c.name;
    const bool sent = api::find_header(transport->requests()[0].headers, "if-none-match").has_value();
    EXPECT_EQ(sent, c.cached) << c.name;
  }
}

// A 500 followed by a successful plain request still ends with "HTTP 500". A 404 ends with an
// ApiError that carries its status.
TEST_F(ModuleDownload, FailedStatusIsAskedAgainWithoutTheHeader) {
  t.transport->reply(HttpMethod::Get, kPath, 500).reply(HttpMethod::Get, kPath, 200, kModule);
  try {
    fetch();
    FAIL() << "no error";
  } catch (const core::Error& error) {
    EXPECT_EQ(std::string(error.what()), "HTTP 500");
  }
  t.transport->reply_json(HttpMethod::Get, "/api/v1/catalog/telegraf/9.9.9/wasm/parsers", 404,
                          core::Json{{"code", "not_found"}, {"title", "No such module"}});
  try {
    fetch("9.9.9");
    FAIL() << "no error";
  } catch (const core::ApiError& error) {
    EXPECT_EQ(error.status(), 404);
  }
}

// Each case blocks the cache in a different way, and the error names the path being created or
// written, followed by the file system's reason.
TEST_F(ModuleDownload, CacheFailuresNameTheirPath) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> block;
    std::string error;
  };
  const Case cases[] = {
      {"a file where the folder goes", [](MemoryFileSystem& fresh) { fresh.add_file("/cache/wasm", "x"); },
       "creating /cache/wasm: File exists (os error 17)"},
      {"a file where its parent goes", [](MemoryFileSystem& fresh) { fresh.add_file("/cache", "x"); },
       "creating /cache/wasm: Not a directory (os error 20)"},
      {"a folder that takes no files",
       [](MemoryFileSystem& fresh) { fresh.fail_writes = "Permission denied (os error 13)"; },
       "writing /cache/wasm/" + kDigest + ".wasm: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fresh;
    c.block(fresh);
    t.ctx.system.files = &fresh;
    t.transport->reply(HttpMethod::Get, kPath, 200, kModule);
    try {
      fetch();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const core::Error& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

// A slash in the version becomes %2F in the URL but _ in the pointer name. Since only the slashes
// are replaced, ".." stays as it is.
TEST_F(ModuleDownload, VersionWithSlashes) {
  EXPECT_EQ(pointer_file_name("telegraf", "1.30/rc", "parsers"), "telegraf-1.30_rc-parsers.sha256");
  EXPECT_EQ(pointer_file_name("vector", "a\\b/..", "vrl"), "vector-a_b_..-vrl.sha256");
  t.transport->reply(HttpMethod::Get, "/api/v1/catalog/telegraf/1.30%2Frc/wasm/parsers", 200, kModule);
  EXPECT_EQ(fetch("1.30/rc"), kModule);
  EXPECT_EQ(files.contents("/cache/wasm/telegraf-1.30_rc-parsers.sha256"), kDigest + "\n");
}

}  // namespace
}  // namespace qm::commands
