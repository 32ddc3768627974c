// Every command that reads a file the user names reads it only when it is
// a regular file: a FIFO (or a device) there fails the run at once, naming
// the file, before any request; a directory fails with the system's
// message. The file system is the in-memory one, whose FIFO fails a plain
// read instead of waiting, so a reader that does not check fails here
// rather than hanging.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/root/command_table.h"
#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using platform::testing::MemoryFileSystem;
using testing::Outcome;
using testing::TestContext;

constexpr std::string_view kNotRegular = "not a regular file";
constexpr std::string_view kDirectory = "Is a directory (os error 21)";

struct Case {
  std::string name;
  std::vector<std::string> words;
  // Where the FIFO, then the directory, is put (below /w, the working
  // directory and working copy).
  std::string target;
  // The error of each run, "{}" standing for the reason: "not a regular
  // file" or "Is a directory (os error 21)". A command that takes a
  // directory, or one that reads a FIFO as a directory, has its own
  // message; no directory run for one that passes a directory over.
  std::string fifo_error;
  std::optional<std::string> dir_error;
};

std::string with_reason(std::string text, std::string_view reason) {
  if (const std::size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, reason);
  return text;
}

// A run of `words` in /w with the FIFO or the directory at `target`.
Outcome run_with(const Case& c, bool fifo) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", "{\"revision\": 3}\n");
  files.add_file("/w/telegraf.conf", "[[inputs.cpu]]\n");
  files.add_file("/w/parser.toml", "data_format = \"json\"\n");
  files.add_file("/w/program.vrl", ".a = 1\n");
  if (fifo) {
    files.add_special("/w/" + c.target);
  } else {
    files.add_directory("/w/" + c.target);
  }
  TestContext t;
  t.ctx.working_dir = "/w";
  t.ctx.system.files = &files;
  const CommandRecord* record = find_command_record(c.words.front());
  if (record == nullptr) {
    ADD_FAILURE() << "no command " << c.words.front();
    return {};
  }
  return testing::run_outcome(*record, c.words, t);
}

TEST(UserFileReaders, OnlyRegularFilesAreRead) {
  const std::string uuid = "0b5e2f4c-7a31-4c1e-9d2a-5f6b7c8d9e0f";
  const std::vector<Case> cases = {
      {"import telegraf", {"import", "telegraf", "in"}, "in", "reading /w/in: {}", "no *.conf files in /w/in"},
      {"import telegraf --local",
       {"import", "telegraf", "telegraf.conf", "--local", "in"},
       "in",
       "reading /w/in: {}",
       "no *.conf files in /w/in"},
      {"import hiera",
       {"import", "hiera", "env"},
       "env/hiera.yaml",
       "reading /w/env/hiera.yaml: {}",
       "reading /w/env/hiera.yaml: {}"},
      {"import vector",
       {"import", "vector", "in"},
       "in",
       "reading /w/in: Not a directory (os error 20)",
       "no Vector config files in /w/in"},
      {"import filebeat",
       {"import", "filebeat", "in"},
       "in",
       "reading /w/in: Not a directory (os error 20)",
       "no filebeat config in /w/in"},
      {"mib", {"mib", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"telegraf-parse --config",
       {"telegraf-parse", "--version", "1.30.0", "--parser", "json", "--config", "in", "s"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"telegraf-parse samples",
       {"telegraf-parse", "--version", "1.30.0", "--parser", "json", "--config", "parser.toml", "in"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"vector-vrl --program",
       {"vector-vrl", "--version", "0.40.0", "--program", "in", "e.json"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"vector-vrl events",
       {"vector-vrl", "--version", "0.40.0", "--program", "program.vrl", "in"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"journey import-chrome", {"journey", "import-chrome", "login", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"journey try", {"journey", "try", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"journey explore start --journey",
       {"journey", "explore", "start", "--journey", "in"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"journey explore do --file", {"journey", "explore", "do", "--file", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"secret set --from-file", {"secret", "set", "db", "--from-file", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"agent enroll --reuse",
       {"agent", "enroll", "telegraf", "--token", "t", "--out", "in", "--reuse"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"trust-anchor create --ca-file",
       {"trust-anchor", "create", "corp", "--ca-file", "in"},
       "in",
       "/w/in: {}",
       "/w/in: {}"},
      {"connection create", {"connection", "create", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"connection update", {"connection", "update", "ldap", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"connection cloud-discover", {"connection", "cloud-discover", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"connection cloud-use", {"connection", "cloud-use", "cloud", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"inventory push", {"inventory", "push", "cmdb", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"audit sink create", {"audit", "sink", "create", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"audit sink update", {"audit", "sink", "update", "7", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"assistant providers set", {"assistant", "providers", "set", "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"platform tenant update", {"platform", "tenant", "update", uuid, "in"}, "in", "/w/in: {}", "/w/in: {}"},
      {"platform catalog import", {"platform", "catalog", "import", "in"}, "in", "/w/in: {}", "/w/in: {}"},
  };
  for (const Case& c : cases) {
    const Outcome fifo = run_with(c, true);
    EXPECT_EQ(fifo.error, with_reason(c.fifo_error, kNotRegular)) << c.name;
    EXPECT_FALSE(fifo.usage) << c.name;
    EXPECT_EQ(fifo.requests, std::vector<std::string>()) << c.name;
    EXPECT_EQ(fifo.out, "") << c.name;
    if (!c.dir_error) continue;
    const Outcome dir = run_with(c, false);
    EXPECT_EQ(dir.error, with_reason(*c.dir_error, kDirectory)) << c.name;
    EXPECT_EQ(dir.requests, std::vector<std::string>()) << c.name;
  }
}

}  // namespace
}  // namespace qm::commands
