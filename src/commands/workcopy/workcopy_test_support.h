#pragma once
// What the tests of the working-copy family share: a context over a
// scripted transport and an in-memory file system holding a working copy,
// runs of the family's commands in it, spec texts that load, and revision
// archives made from trees.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/testing/tar_writer.h"
#include "commands/framework/command_record.h"
#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"
#include "working_copy/local_changes.h"
#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands::workcopy_testing {

using working_copy::SpecTree;

// A layer that loads, in its canonical form, and the same layer with a
// different interval (both canonical).
inline const std::string kLayer =
    "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"web\"\nowner = \"web-team\"\n\n[spec]\n"
    "precedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";
inline const std::string kLayerEdited =
    "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"web\"\nowner = \"platform\"\n\n[spec]\n"
    "precedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";
// kLayer laid out loosely: canonical rendering turns it back into kLayer.
inline const std::string kLayerLoose =
    "apiVersion =   \"v1alpha1\"\nkind = \"Layer\"\n\n\n[metadata]\nname = \"web\"\nowner = \"web-team\"\n\n"
    "[spec]\nprecedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";

// A TestContext whose files live in memory, run from `working_dir`; its
// server is a FakeTransport, or a fake of the test's own built on one.
struct Fixture {
  explicit Fixture(std::string working_dir = "/w")
      : Fixture(std::make_shared<testing::FakeTransport>(), std::move(working_dir)) {}
  explicit Fixture(std::shared_ptr<testing::FakeTransport> server, std::string working_dir = "/w")
      : transport(std::move(server)), t(transport) {
    t.ctx.system.files = &files;
    t.ctx.working_dir = std::move(working_dir);
    files.add_directory(t.ctx.working_dir);
  }
  std::shared_ptr<testing::FakeTransport> transport;
  platform::testing::MemoryFileSystem files;
  testing::TestContext t;

  // A working copy at `root`: the base record, the snapshot and the working files.
  void working_copy(const std::string& root, const std::string& base_json, const SpecTree& base,
                    const SpecTree& working) {
    files.add_file(root + "/.quillmesh/base.json", base_json);
    files.add_directory(root + "/.quillmesh/base");
    for (const auto& [path, text] : base) files.add_file(root + "/.quillmesh/base/" + path, text);
    for (const auto& [path, text] : working) files.add_file(root + "/" + path, text);
  }
  // Edits the working file `path` of the working copy at `root` in place,
  // keeping its size and its stamp (the clock set back to the time the
  // file was written), after `status` has stored it in the file cache: a
  // change that only reading the file shows. The working copy's files must
  // all have been written at one time.
  void edit_behind_the_cache(const std::string& root, const std::string& path, std::string text) {
    const std::string file = root + "/" + path;
    const std::int64_t written = files.stat(file, false).modified_ns;
    const working_copy::WorkingCopy found = *working_copy::find_working_copy(files, root);
    files.now_ns = written + 10'000'000'000;
    for (int run = 0; run < 2; ++run) working_copy::read_local_changes(files, found);
    files.now_ns = written;
    files.overwrite_file(file, std::move(text));
    files.now_ns = written + 20'000'000'000;
    EXPECT_EQ(working_copy::read_local_changes(files, found).overlay.count(path), 0u) << "the cache vouches for it";
  }
  // Runs the words (the command's name first) as the program would.
  testing::Outcome run(const CommandRecord& record, const std::vector<std::string>& words) {
    return testing::run_outcome(record, words, t);
  }
  std::string out() const { return t.out->text; }
  std::string err() const { return t.err->text; }
  std::vector<std::string> requests() const { return transport->request_lines(); }
};

// The revision archive of a tree, as the server sends it.
inline std::string archive_of(const SpecTree& tree) {
  std::vector<archive::testing::TarMember> members;
  for (const auto& [path, text] : tree) members.push_back({path, text});
  return archive::testing::gzip(archive::testing::make_tar(members));
}

// A server of `revisions`: their archives, and the latest revision as
// each of `latest` in turn (the last one repeats).
inline void serve_revisions(Fixture& f, const std::vector<std::int64_t>& latest,
                            const std::map<std::int64_t, SpecTree>& revisions) {
  for (std::int64_t revision : latest) {
    f.transport->reply_json(api::HttpMethod::Get, "/api/v1/spec/revisions/latest", 200,
                            core::Json{{"revision", revision}});
  }
  for (const auto& [revision, tree] : revisions) {
    f.transport->reply(api::HttpMethod::Get, "/api/v1/spec/revisions/" + std::to_string(revision) + "/archive", 200,
                       archive_of(tree));
  }
}

// The message of the usage error a run ended with; a run that ended
// otherwise gives its status or its error, marked.
inline std::string usage_error(const testing::Outcome& outcome) {
  if (outcome.error.empty()) return "(no error, status " + std::to_string(outcome.status) + ")";
  return outcome.usage ? outcome.error : "(not a usage error) " + outcome.error;
}

// The body of the `index`th request sent ("" for none).
inline std::string request_body(const Fixture& f, std::size_t index) {
  return f.transport->requests().at(index).body.value_or("");
}

// The error of a `changeset submit` in the working copy at `root` that
// failed with `error` and kept its create for the next submit.
inline std::string create_kept_error(const std::string& error, const std::string& root = "/w") {
  return error + "\nthe create is kept in " + root +
         "/.quillmesh/submit.json: the next `quillctl changeset submit` sends it again, so that the server makes no "
         "second change set";
}

// A run that the fake's crash cut off: its error; or, when the crash came
// after its commit (the run is then done, its output that of a whole run),
// the warning it gave of what it could not tidy, which must name the
// crash. Standard error is cleared for what the test runs next.
struct CutOff {
  std::string error;
  std::string warning;
};

inline CutOff cut_off(Fixture& f, const testing::Outcome& outcome) {
  CutOff cut{outcome.error, f.err()};
  f.t.err->text.clear();
  if (cut.error.empty() && !cut.warning.empty()) {
    EXPECT_TRUE(cut.warning.starts_with("warning: ") && cut.warning.find("simulated crash") != std::string::npos &&
                cut.warning.ends_with("; the next run that changes it clears what is left)\n"))
        << cut.warning;
  }
  return cut;
}

// The rebase or pull cut short in the working copy at `root`, if any.
inline std::optional<working_copy::UnfinishedMove> unfinished(Fixture& f, const std::string& root = "/w") {
  const std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(f.files, root);
  return found ? working_copy::unfinished_move(f.files, *found) : std::nullopt;
}

// The regular files below a folder of the real file system, by relative
// path, with their texts; none when it is missing.
inline std::map<std::string, std::string> files_below(const std::filesystem::path& dir) {
  std::map<std::string, std::string> found;
  if (!std::filesystem::exists(dir)) return found;
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      found.emplace(entry.path().lexically_relative(dir).string(), platform::testing::read_file(entry.path()));
    }
  }
  return found;
}

}  // namespace qm::commands::workcopy_testing
