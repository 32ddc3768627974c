// The working-copy commands run as a program against the HTTPS test server:
// a spec pulled from an archive made here, edited, diffed, restored,
// rebased, validated and submitted; hostile archives; the link guard.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "api/testing/test_server.h"
#include "archive/testing/tar_writer.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "platform/testing/fakes.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::BackgroundRun;
using api::testing::held;
using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::TestServer;
using archive::testing::gzip;
using archive::testing::LongName;
using archive::testing::make_tar;
using archive::testing::TarMember;
using core::Json;
using platform::testing::read_file;
using platform::testing::TempDir;
using workcopy_testing::archive_of;
using workcopy_testing::kLayer;
using workcopy_testing::kLayerEdited;
using working_copy::SpecTree;

// Each test gets a fresh home, work and body directories and its own test server. run() starts the
// real program in a chosen directory with that home, so state between runs lives only in these
// directories and in the server's routes.
class WorkcopyProgram : public ::testing::Test {
 protected:
  // Runs the program in `dir` against the test server (or the server at
  // `server_url`) from a home of its own.
  ProgramRun run(const std::vector<std::string>& args, const fs::path& dir, const std::string& server_url = {}) {
    // The options start from the home's settings for this server, and only the working directory
    // and, when given, the server variable are changed.
    RunOptions options = home.options(server);
    options.working_dir = dir;
    // QUILLCTL_SERVER replaces the server the home points at. It is used where the URL must differ
    // from server.url(), such as one carrying user information.
    if (!server_url.empty()) options.env["QUILLCTL_SERVER"] = server_url;
    return home.run(server, args, std::move(options));
  }
  // A reply whose body is these bytes (an archive), sent from a file.
  Json bytes_reply(int status, const std::string& bytes) {
    // The counter gives each body a new file name, so earlier replies keep their files while later
    // routes are added.
    const fs::path file = bodies.write("body-" + std::to_string(++body_count), bytes);
    return api::testing::file_reply(status, file);
  }

  ProgramHome home;
  TempDir work;
  TempDir bodies;
  int body_count = 0;
  TestServer server;
};

TEST_F(WorkcopyProgram, PullEditDiffRestoreRebase) {
  // The two replies are taken in order: revision 4 for the pull and revision 5 for the rebase
  // further down.
  server.route("GET", "/api/v1/spec/revisions/latest",
               {reply(200, Json{{"revision", 4}}), reply(200, Json{{"revision", 5}})});
  server.route("GET", "/api/v1/spec/revisions/4/archive",
               {bytes_reply(200, archive_of({{"layers/web.toml", kLayer}, {"routes/r.toml", "r = 1\n"}}))});
  const fs::path dir = work.path() / "spec";

  // The pull runs from the parent directory with the relative DIR "spec", and reports the absolute
  // path it wrote.
  RunResult pull = run({"spec", "pull", "spec"}, work.path()).result;
  ASSERT_EQ(pull.status, 0) << pull.err;
  EXPECT_EQ(pull.out, "r4: 2 files in " + dir.string() + "\n");
  EXPECT_EQ(read_file(dir / "layers/web.toml"), kLayer);

  // status run from a subdirectory finds the working copy above it.
  RunResult clean = run({"status"}, dir / "layers").result;
  EXPECT_EQ(clean.out, "base r4\nno changes\n");

  work.write("spec/layers/web.toml", kLayerEdited);
  work.write("spec/routes/r.toml", "r = 1\nnew = 2\n");
  RunResult status = run({"status"}, dir).result;
  EXPECT_EQ(status.status, 0);
  // A syntax-error count is shown beside a modified file when it has errors, here only for
  // routes/r.toml.
  EXPECT_EQ(status.out, "base r4\nM layers/web.toml\nM routes/r.toml  (1 syntax error(s))\n");

  RunResult diff = run({"diff", "layers"}, dir).result;
  EXPECT_EQ(diff.out,
            "--- a/layers/web.toml\n+++ b/layers/web.toml\n@@ -3,7 +3,7 @@\n \n [metadata]\n name = \"web\"\n"
            "-owner = \"web-team\"\n+owner = \"platform\"\n \n [spec]\n precedence = 10\n");
  RunResult stat = run({"diff", "--stat"}, dir).result;
  EXPECT_EQ(stat.out, " layers/web.toml | +1 -1\n routes/r.toml | +1 -0\n 2 file(s) changed\n");

  server.route("GET", "/api/v1/spec/revisions/4/files?path=layers%2Fweb.toml", {api::testing::text_reply(200, kLayer)});
  // web.toml is given relative to the layers directory the program runs in. It is resolved to
  // layers/web.toml in the copy, which is the path requested.
  RunResult restore = run({"restore", "--revision", "4", "web.toml"}, dir / "layers").result;
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.out, "restored layers/web.toml from r4\n");
  EXPECT_EQ(run({"status"}, dir).result.out, "base r4\nM routes/r.toml  (1 syntax error(s))\n");

  // The server changed the same route file: a conflict, status 3.
  server.route("GET", "/api/v1/spec/revisions/5/archive",
               {bytes_reply(200, archive_of({{"layers/web.toml", kLayerEdited}, {"routes/r.toml", "r = 2\n"}}))});
  // Both sides changed routes/r.toml, so it gets conflict markers with the working side first and
  // exit status 3. layers/web.toml was changed only on the server, so the server's content is
  // simply taken.
  RunResult rebase = run({"rebase"}, dir).result;
  EXPECT_EQ(rebase.status, 3) << rebase.err;
  EXPECT_EQ(rebase.out, "rebased:       r4 \u2192 r5\nfiles updated: 2\nconflict: routes/r.toml\n");
  EXPECT_EQ(rebase.err, "");
  EXPECT_EQ(read_file(dir / "routes/r.toml"), "<<<<<<< working copy\nr = 1\nnew = 2\n=======\nr = 2\n>>>>>>> r5\n");
  EXPECT_EQ(read_file(dir / "layers/web.toml"), kLayerEdited);
  // The base record moves to r5 even though a conflict was left in the working file.
  EXPECT_EQ(read_file(dir / ".quillmesh/base.json"), "{\n  \"revision\": 5\n}\n");
}

TEST_F(WorkcopyProgram, ValidateAndSubmit) {
  const fs::path dir = work.path();
  // The working copy is built by hand with a base record at revision 8, a base snapshot of a.toml,
  // and a working a.toml that differs from it.
  work.write(".quillmesh/base.json", "{\"revision\": 8}");
  work.write(".quillmesh/base/a.toml", "a\n");
  work.write("a.toml", "b\n");
  server.route("POST", "/api/v1/preview/validate",
               {reply(200, Json{{"ok", false}, {"checked", Json{{"files", 1}, {"artifacts", 0}}}})});
  ProgramRun validate = run({"validate"}, dir);
  // ok false in the reply gives exit status 3 and "failed". With no levels given, the request
  // carries syntax, spec and schema.
  EXPECT_EQ(validate.result.status, 3);
  EXPECT_EQ(validate.result.out, "failed: 1 file(s) changed, 0 artifact(s) rendered\n");
  EXPECT_EQ(validate.request_lines(), std::vector<std::string>{"POST /api/v1/preview/validate"});
  EXPECT_EQ(validate.body(0),
            R"({"base_revision":8,"changes":[{"content":"b\n","path":"a.toml"}],"levels":["syntax","spec","schema"]})");

  server.route("POST", "/api/v1/change-sets", {reply(201, Json{{"id", "cs-1"}, {"number", 3}, {"files_changed", 1}})});
  server.route("POST", "/api/v1/change-sets/cs-1/validate", {reply(202, Json{{"id", "op-1"}})});
  // --no-wait is a global option placed before the command. After creation the change set is sent
  // to validation and the program returns without waiting.
  RunResult submit = run({"--no-wait", "changeset", "submit", "-m", "Change a"}, dir).result;
  EXPECT_EQ(submit.status, 0) << submit.err;
  EXPECT_EQ(submit.out,
            "CS-3: validating, operation op-1; submit again to submit\n" + server.url() + "/change-sets/3\n");
  // The file count goes to standard error, and the new change set's id and number are written into
  // base.json.
  EXPECT_EQ(submit.err, "CS-3: 1 file(s)\n");
  EXPECT_EQ(read_file(dir / ".quillmesh/base.json"),
            "{\n  \"revision\": 8,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 3\n  }\n}\n");
}

TEST_F(WorkcopyProgram, ALinkNeverPrintsTheServersUserInformation) {
  server.route("POST", "/api/v1/change-sets", {reply(201, Json{{"number", 9}, {"files_changed", 2}})});
  std::string url = server.url();
  // User information is put into the server URL right after the scheme. The link printed must
  // carry neither name nor password, only the plain server.url().
  url.insert(url.find("://") + 3, "ada:s3cret@");
  RunResult revert = run({"changeset", "revert", "4", "-m", "Undo"}, work.path(), url).result;
  EXPECT_EQ(revert.out.find("s3cret"), std::string::npos) << revert.out;
  EXPECT_EQ(revert.out.find("ada"), std::string::npos) << revert.out;
  EXPECT_EQ(revert.status, 0) << revert.err;
  EXPECT_EQ(revert.out, "CS-9 draft reverting r4: 2 file(s)\n" + server.url() + "/change-sets/9\n");
}

TEST_F(WorkcopyProgram, HostileArchivesWriteNothing) {
  struct Case {
    const char* name;
    std::vector<TarMember> members;
    std::string error;
  };
  // The name is written through a pax header (LongName::Pax), so its ../.. segments must be caught
  // after the long name has been read.
  const std::string long_name = "layers/" + std::string(150, 'x') + "/../../escape.toml";
  // A member naming the base record is refused as well, so an archive cannot overwrite the copy's
  // own metadata.
  const std::vector<Case> cases = {
      {"parent", {{"a.toml", "a"}, {"../x.toml", "x"}}, "error: archive contains an invalid path ../x.toml\n"},
      {"absolute", {{"/tmp/x.toml", "x"}}, "error: archive contains an invalid path /tmp/x.toml\n"},
      {"pax long name",
       {{long_name, "x", '0', LongName::Pax}},
       "error: archive contains an invalid path " + long_name + "\n"},
      {"base record",
       {{".quillmesh/base.json", "{}"}},
       "error: archive contains an invalid path .quillmesh/base.json\n"},
  };
  for (const Case& c : cases) {
    server.clear_routes();
    // clear_routes drops the previous case's archive, so each pull sees only its own members.
    server.route("GET", "/api/v1/spec/revisions/1/archive", {bytes_reply(200, gzip(make_tar(c.members)))});
    TempDir target;
    RunResult pull = run({"spec", "pull", "--revision", "1"}, target.path()).result;
    EXPECT_EQ(pull.status, 1) << c.name;
    EXPECT_EQ(pull.err, c.error) << c.name;
    // Every refusal happens before anything is written, so the target directory stays empty.
    EXPECT_TRUE(fs::is_empty(target.path())) << c.name;
  }

  // Links and directories are skipped; a long pax name that is valid is used whole.
  const std::string deep = "layers/" + std::string(150, 'd') + "/web.toml";
  server.clear_routes();
  // In tar typeflags, '5' is a directory, '2' is a symbolic link to /etc/passwd and '1' is a hard
  // link out of the tree. None of the links may leave anything behind, while the 150-character pax
  // path is written in full.
  server.route("GET", "/api/v1/spec/revisions/1/archive",
               {bytes_reply(200, gzip(make_tar({{"layers/", "", '5'},
                                                {"evil.toml", "", '2', LongName::None, "", "/etc/passwd"},
                                                {"hard.toml", "", '1', LongName::None, "", "../outside.toml"},
                                                {deep, "deep = 1\n", '0', LongName::Pax}})))});
  TempDir target;
  RunResult pull = run({"spec", "pull", "--revision", "1"}, target.path()).result;
  EXPECT_EQ(pull.status, 0) << pull.err;
  EXPECT_EQ(read_file(target.path() / deep), "deep = 1\n");
  // symlink_status makes exists false only when nothing is there, not even a dangling link.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target.path() / "evil.toml")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target.path() / "hard.toml")));
}

// 1.2 GiB of zeros in directory entries, compressed to about a megabyte.
// Each piece is compressed after a full flush, which resets the
// compressor, so the compressed megabyte of zeros can be repeated as it is
// instead of compressing the whole gigabyte.
std::string zero_bomb() {
  // Sets up raw deflate (negative window bits) with the run-length strategy. The gzip header and
  // trailer are written by hand around it.
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_RLE);
  // Feeds all of bytes and drains the output 64 KiB at a time. A completely filled buffer may mean
  // deflate has more to give, so it loops until a call leaves room.
  auto compress = [&stream](const std::string& bytes, int flush) {
    std::string out;
    std::string buffer(1 << 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = uInt(buffer.size());
      deflate(&stream, flush);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    return out;
  };
  // A fixed ten-byte gzip header goes in front, since the raw stream carries none.
  std::string out("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t total = 0;
  auto add = [&](const std::string& plain, const std::string& compressed) {
    out += compressed;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(plain.data()), uInt(plain.size()));
    total += plain.size();
  };
  // There are 20 directories, each followed by 60 chunks of 1 MiB of zeros: 20 × 60 MiB = 1200
  // MiB, or 1,258,291,200 bytes, which is over the 1073741824-byte limit.
  const std::string chunk(1 << 20, '\0');
  std::string compressed_chunk;
  for (int i = 0; i < 20; ++i) {
    // Each header declares 60 MiB (60u << 20) for a directory entry, and the 60 chunks after it
    // supply exactly those bytes.
    const std::string header = archive::testing::tar_header("d" + std::to_string(i) + "/", '5', 60u << 20);
    add(header, compress(header, Z_FULL_FLUSH));
    for (int j = 0; j < 60; ++j) {
      // compressed_chunk is made on first use and reused for all 1200 chunks, so only one megabyte
      // is ever actually compressed.
      if (compressed_chunk.empty()) compressed_chunk = compress(chunk, Z_FULL_FLUSH);
      add(chunk, compressed_chunk);
    }
  }
  const std::string end(1024, '\0');
  // Two 512-byte zero blocks end the tar, and Z_FINISH closes the deflate stream.
  add(end, compress(end, Z_FINISH));
  deflateEnd(&stream);
  // The trailer is the CRC-32 and then the input size, each as four little-endian bytes. Only the
  // low 32 bits of total are kept, as the format holds the size modulo 2^32.
  for (int shift = 0; shift < 32; shift += 8) out += char((crc >> shift) & 0xff);
  for (int shift = 0; shift < 32; shift += 8) out += char((total >> shift) & 0xff);
  return out;
}

TEST_F(WorkcopyProgram, ADecompressionBombIsRefused) {
  const std::string bomb = zero_bomb();
  // The bomb stays under 4 MiB on the wire, so the refusal must come from the decompressed size,
  // not from the download.
  EXPECT_LT(bomb.size(), 4u << 20);
  server.route("GET", "/api/v1/spec/revisions/1/archive", {bytes_reply(200, bomb)});
  RunResult pull = run({"spec", "pull", "--revision", "1"}, work.path()).result;
  EXPECT_EQ(pull.status, 1);
  EXPECT_EQ(pull.err, "error: archive is larger than 1073741824 bytes when decompressed\n");
  // The refusal comes before any file is written, so the work directory stays empty.
  EXPECT_TRUE(fs::is_empty(work.path()));
}

TEST_F(WorkcopyProgram, APullFinishesWhatAKilledPullLeft) {
  // What a pull of r1 killed while writing layers/web.toml leaves: the
  // staged snapshot, one working file written, the temporary file of the
  // next one, and no base record.
  work.write(".quillmesh/base.r1/layers/a.toml", "a\n");
  work.write(".quillmesh/base.r1/layers/web.toml", "v1\n");
  // Temporary files under base.next and beside the working files must be gone afterwards, as the
  // exact listing below requires.
  work.write(".quillmesh/base.next/layers/.x.toml.tmp-00c0ffee", "half");
  work.write("layers/a.toml", "a\n");
  work.write("layers/.web.toml.tmp-0000abcd", "v");
  work.write("README.md", "mine");
  server.route("GET", "/api/v1/spec/revisions/1/archive",
               {bytes_reply(200, archive_of({{"layers/a.toml", "a\n"}, {"layers/web.toml", "v1\n"}}))});
  // The pull runs with no base record present, and it must take over the half-written state rather
  // than refuse it.
  RunResult pull = run({"spec", "pull", "--revision", "1"}, work.path()).result;
  ASSERT_EQ(pull.status, 0) << pull.err;
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
    entries.push_back(fs::relative(entry.path(), work.path()).string());
  }
  std::sort(entries.begin(), entries.end());
  // The listing is exact: the staging directories and temporary files are gone, README.md is kept
  // although the archive does not hold it, and the lock files and file cache are present.
  EXPECT_EQ(entries,
            (std::vector<std::string>{".quillmesh", ".quillmesh/base", ".quillmesh/base.json", ".quillmesh/base/layers",
                                      ".quillmesh/base/layers/a.toml", ".quillmesh/base/layers/web.toml",
                                      ".quillmesh/file-cache", ".quillmesh/files.lock", ".quillmesh/lock", "README.md",
                                      "layers", "layers/a.toml", "layers/web.toml"}));
  EXPECT_EQ(read_file(work.path() / "layers/web.toml"), "v1\n");
  EXPECT_EQ(read_file(work.path() / "README.md"), "mine");
}

TEST_F(WorkcopyProgram, NothingIsWrittenThroughALink) {
  TempDir outside;
  outside.write("web.toml", "theirs\n");
  const fs::path dir = work.path();
  work.write(".quillmesh/base.json", "{\"revision\": 1}");
  work.write(".quillmesh/base/layers/web.toml", "v1\n");
  // layers is made a link to a directory outside the copy that already holds a web.toml.
  ASSERT_EQ(::symlink(outside.path().c_str(), (dir / "layers").c_str()), 0);
  server.route("GET", "/api/v1/spec/revisions/latest", {reply(200, Json{{"revision", 2}})});
  server.route("GET", "/api/v1/spec/revisions/2/archive",
               {bytes_reply(200, archive_of({{"layers/web.toml", "v2\n"}}))});
  RunResult rebase = run({"rebase"}, dir).result;
  EXPECT_EQ(rebase.status, 1);
  // The rebase stops at the link with status 1, and the outside file keeps its content. Restore
  // below is refused the same way.
  EXPECT_EQ(rebase.err, "error: " + (dir / "layers").string() + " is a symbolic link\n");
  EXPECT_EQ(read_file(outside.path() / "web.toml"), "theirs\n");

  server.route("GET", "/api/v1/spec/revisions/1/files?path=layers%2Fweb.toml", {api::testing::text_reply(200, "v1\n")});
  RunResult restore = run({"restore", "--revision", "1", "layers/web.toml"}, dir).result;
  EXPECT_EQ(restore.status, 1);
  EXPECT_EQ(restore.err, "error: " + (dir / "layers").string() + " is a symbolic link\n");
  EXPECT_EQ(read_file(outside.path() / "web.toml"), "theirs\n");
}

// A rebase that stops after it wrote some working files: its failure, and
// every later command until a rebase finishes it, says so; nothing that
// would send the half-rebased files is sent.
TEST_F(WorkcopyProgram, AnUnfinishedRebaseIsSaidUntilItIsFinished) {
  const fs::path dir = work.path();
  work.write(".quillmesh/base.json", "{\"revision\": 1}");
  work.write(".quillmesh/base/a.toml", "a1\n");
  work.write(".quillmesh/base/c.toml", "c1\n");
  work.write("a.toml", "a1\n");
  work.write("c.toml", "c1\n");
  // b is a plain file where the archive needs a directory b. Writing b/n.toml therefore fails
  // after a.toml has already been written.
  work.write("b", "a file where the rebase needs a directory\n");
  server.route("GET", "/api/v1/spec/revisions/latest", {reply(200, Json{{"revision", 2}})});
  server.route("GET", "/api/v1/spec/revisions/2/archive",
               {bytes_reply(200, archive_of({{"a.toml", "a2\n"}, {"b/n.toml", "n2\n"}, {"c.toml", "c2\n"}}))});
  const std::string unfinished = "a rebase to r2 is unfinished: `quillctl rebase` finishes it\n";

  RunResult failed = run({"rebase"}, dir).result;
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_TRUE(failed.err.starts_with("error: ")) << failed.err;
  EXPECT_TRUE(failed.err.ends_with("\n" + unfinished)) << failed.err;
  // The failure leaves a.toml at the new content while the base stays at r1.
  EXPECT_EQ(read_file(dir / "a.toml"), "a2\n");

  RunResult status = run({"status"}, dir).result;
  EXPECT_EQ(status.status, 0);
  // status still reports base r1 and shows a.toml as modified against it; the note goes to
  // standard error only.
  EXPECT_EQ(status.out, "base r1\nM a.toml  (1 syntax error(s))\n");
  EXPECT_EQ(status.err, unfinished);
  ProgramRun submit = run({"changeset", "submit", "-m", "mine"}, dir);
  EXPECT_EQ(submit.result.status, 1);
  EXPECT_EQ(submit.result.err, "error: " + unfinished);
  // The submit is refused before any request reaches the server.
  EXPECT_TRUE(submit.requests.empty());

  fs::remove(dir / "b");
  RunResult finished = run({"rebase"}, dir).result;
  EXPECT_EQ(finished.status, 0) << finished.err;
  RunResult clean = run({"status"}, dir).result;
  // Once b is removed, the next rebase finishes the move: the copy is at r2 with no changes, and
  // the note is gone.
  EXPECT_EQ(clean.out, "base r2\nno changes\n");
  EXPECT_EQ(clean.err, "");
}

// A pull that stops after it wrote some working files: said and refused as
// a rebase is, until a pull finishes it.
TEST_F(WorkcopyProgram, AnUnfinishedPullIsSaidUntilAPullFinishesIt) {
  const fs::path dir = work.path();
  work.write(".quillmesh/base.json", "{\"revision\": 1}");
  work.write(".quillmesh/base/a.toml", "a1\n");
  work.write("a.toml", "a1\n");
  work.write("b", "a file where the pull needs a directory\n");
  server.route("GET", "/api/v1/spec/revisions/latest", {reply(200, Json{{"revision", 2}})});
  server.route("GET", "/api/v1/spec/revisions/2/archive",
               {bytes_reply(200, archive_of({{"a.toml", "a2\n"}, {"b/n.toml", "n2\n"}}))});
  const std::string unfinished = "a pull to r2 is unfinished: `quillctl spec pull` finishes it\n";

  // The pull stops at b the same way and is named as an unfinished pull, to be finished by a pull.
  RunResult failed = run({"spec", "pull"}, dir).result;
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.ends_with("\n" + unfinished)) << failed.err;
  EXPECT_EQ(read_file(dir / "a.toml"), "a2\n");
  RunResult status = run({"status"}, dir).result;
  EXPECT_EQ(status.out, "base r1\nM a.toml  (1 syntax error(s))\n");
  EXPECT_EQ(status.err, unfinished);
  ProgramRun submit = run({"changeset", "submit", "-m", "mine"}, dir);
  EXPECT_EQ(submit.result.err, "error: " + unfinished);
  EXPECT_TRUE(submit.requests.empty());

  fs::remove(dir / "b");
  RunResult finished = run({"spec", "pull"}, dir).result;
  EXPECT_EQ(finished.status, 0) << finished.err;
  // The finishing pull reports both files, and names the directory as dir/. because none was
  // given.
  EXPECT_EQ(finished.out, "r2: 2 files in " + (dir / ".").string() + "\n");
  EXPECT_EQ(run({"status"}, dir).result.out, "base r2\nno changes\n");
}

// Two runs at once on one working copy: the first, held by a slow reply
// while it downloads the revision, keeps the copy; a second move is refused
// at once, and a reading command sees the copy as it was. Killed with -9,
// a run holds nothing afterwards.
TEST_F(WorkcopyProgram, OneRunChangesAWorkingCopyAtATime) {
  const fs::path dir = work.path() / "spec";
  const SpecTree r1{{"layers/a.toml", kLayer}, {"layers/b.toml", "b = 1\n"}};
  const SpecTree r2{{"layers/a.toml", kLayer}, {"layers/b.toml", "b = 2\n"}};
  const SpecTree r3{{"layers/a.toml", kLayer}, {"layers/b.toml", "b = 3\n"}};
  server.route(
      "GET", "/api/v1/spec/revisions/latest",
      {reply(200, Json{{"revision", 1}}), reply(200, Json{{"revision", 2}}), reply(200, Json{{"revision", 3}})});
  server.route("GET", "/api/v1/spec/revisions/1/archive", {bytes_reply(200, archive_of(r1))});
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).result.status, 0);
  work.write("spec/layers/a.toml", kLayerEdited);

  const fs::path release = bodies.path() / "release";
  // held keeps this reply back until the release file exists. The first rebase therefore stays
  // mid-download while the other runs start.
  server.route("GET", "/api/v1/spec/revisions/2/archive", {held(bytes_reply(200, archive_of(r2)), release)});
  RunOptions options = home.options(server);
  options.working_dir = dir;
  BackgroundRun first = home.start(server, {"rebase"}, options);
  // Waiting for the archive request makes sure the first run already holds the copy before the
  // second runs begin.
  ASSERT_TRUE(server.wait_for_request("GET", "/api/v1/spec/revisions/2/archive"));
  const std::string refused =
      "error: another run is changing the working copy " + dir.string() + "; run this again once it has ended\n";
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"rebase"}, {"spec", "pull"}, {"restore", "--revision", "1", "layers/a.toml"}}) {
    const RunResult second = run(words, dir).result;
    EXPECT_EQ(second.status, 1) << words[0];
    EXPECT_EQ(second.err, refused) << words[0];
  }
  // A reading command is not refused and sees the copy unchanged: base r1 with its own edit.
  EXPECT_EQ(run({"status"}, dir).result.out, "base r1\nM layers/a.toml\n");
  EXPECT_FALSE(first.finished());
  bodies.write("release", "");
  // Writing the release file lets the held reply through, and the first rebase completes normally.
  const RunResult rebased = first.wait();
  EXPECT_EQ(rebased.status, 0) << rebased.err;
  EXPECT_EQ(rebased.out, "rebased:       r1 \u2192 r2\nfiles updated: 1\n");

  // Killed while it waits for the server, the next run is not refused.
  server.route("GET", "/api/v1/spec/revisions/3/archive",
               {held(bytes_reply(200, archive_of(r3)), bodies.path() / "never"), bytes_reply(200, archive_of(r3))});
  BackgroundRun killed = home.start(server, {"rebase"}, options);
  ASSERT_TRUE(server.wait_for_request("GET", "/api/v1/spec/revisions/3/archive"));
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  // A process killed by a signal reports 128 plus the signal number.
  EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
  const RunResult after = run({"rebase"}, dir).result;
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, "rebased:       r2 \u2192 r3\nfiles updated: 1\n");
  // The user's edit of a.toml survives both rebases, while b.toml follows the server.
  EXPECT_EQ(read_file(dir / "layers/a.toml"), kLayerEdited);
  EXPECT_EQ(read_file(dir / "layers/b.toml"), "b = 3\n");
}

// The traces of a rebase or pull are read only when they are regular
// files: a FIFO in their place ends every command that reads it at once.
TEST_F(WorkcopyProgram, AFifoInPlaceOfATraceNeverHoldsTheRun) {
  const fs::path dir = work.path();
  work.write(".quillmesh/base.json", "{\"revision\": 1}");
  work.write(".quillmesh/base/a.toml", "a1\n");
  work.write("a.toml", "a1\n");
  const fs::path trace = dir / ".quillmesh" / "rebase.json";
  // Opening a FIFO for reading blocks while there is no writer, so every command must check the
  // file type of the trace before it opens it.
  ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
  server.route("GET", "/api/v1/spec/revisions/latest", {reply(200, Json{{"revision", 2}})});
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"status"}, {"diff"}, {"changeset", "submit", "-m", "x"}, {"rebase"}, {"spec", "pull"}}) {
    RunOptions options = home.options(server);
    options.working_dir = dir;
    // The deadline bounds each run at 20 seconds, so a run that blocked on the FIFO would fail
    // rather than hang.
    options.deadline_seconds = 20;
    RunResult result = home.run(server, words, std::move(options)).result;
    EXPECT_EQ(result.status, 1) << words[0];
    // `spec pull` too names it plainly, not as "{dir}/./.quillmesh/…".
    EXPECT_TRUE(result.err.starts_with("error: reading " + trace.string() + ": not a regular file\nremove it"))
        << words[0] << ": " << result.err;
  }
}

}  // namespace
}  // namespace qm::commands
