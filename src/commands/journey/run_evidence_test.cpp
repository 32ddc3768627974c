/*
 * Tests the evidence writer against an in-memory file system. The checks cover which files land in
 * the directory, the order of the returned paths, what result.json keeps, and how a bad reply, bad
 * base64 or a failing file system stops the write, leaving earlier files in place.
 */
#include "commands/journey/run_evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/testing/command_runs.h"
#include "core/error.h"
#include "core/json.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using core::Json;
using platform::testing::MemoryFileSystem;
namespace fs = std::filesystem;

// Paths become strings so the results compare against plain string lists.
std::vector<std::string> texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& path : paths) out.push_back(path.string());
  return out;
}

using testing::error_of;

TEST(WriteRunEvidence, DecodedPartsTheirTextsAndResultJson) {
  MemoryFileSystem files;
  Json reply = {{"result", "passed"},
                {"evidence",
                 {{{"part", "step-02.json"}, {"data", "eyJhIjoxfQ=="}, {"text", "a = 1"}, {"step", 2}},
                  {{"part", "a/b/shot.png"}, {"data", "iVBO"}}}}};
  std::vector<fs::path> written = write_run_evidence(files, "/out/try", reply);
  // result.json comes first although it was written last. It is followed by the first part, its
  // text file, and then the second part.
  EXPECT_EQ(texts(written), (std::vector<std::string>{"/out/try/result.json", "/out/try/step-02.json",
                                                      "/out/try/step-02.txt", "/out/try/shot.png"}));
  EXPECT_EQ(files.contents("/out/try/step-02.json"), "{\"a\":1}");
  EXPECT_EQ(files.contents("/out/try/step-02.txt"), "a = 1");
  // Four symbols decode to exactly three bytes.
  EXPECT_EQ(files.contents("/out/try/shot.png"), "\x89PN");
  // Members come out in key order, "data" and "text" are gone, and a member like "step" stays.
  EXPECT_EQ(files.contents("/out/try/result.json"),
            "{\n"
            "  \"evidence\": [\n"
            "    {\n"
            "      \"part\": \"step-02.json\",\n"
            "      \"step\": 2\n"
            "    },\n"
            "    {\n"
            "      \"part\": \"a/b/shot.png\"\n"
            "    }\n"
            "  ],\n"
            "  \"result\": \"passed\"\n"
            "}\n");
  // The reply itself is not changed.
  EXPECT_EQ(reply["evidence"][0]["data"], "eyJhIjoxfQ==");
}

// With no "evidence" member, the directory is still created and result.json shows the null the
// copy's operator[] inserted.
TEST(WriteRunEvidence, WithoutEvidenceOnlyResultJsonShowingNull) {
  MemoryFileSystem files;
  std::vector<fs::path> written = write_run_evidence(files, "/new/dir", Json{{"result", "failed"}});
  EXPECT_EQ(texts(written), std::vector<std::string>{"/new/dir/result.json"});
  EXPECT_EQ(files.contents("/new/dir/result.json"), "{\n  \"evidence\": null,\n  \"result\": \"failed\"\n}\n");
}

TEST(WriteRunEvidence, ElementsThatNameNoFileOrCarryNoDataWriteNothing) {
  MemoryFileSystem files;
  // In order: names reduced to ".", "..", empty or holding NUL; text without data; data that is
  // not a string; an element that is not an object; an element without "part" and with a
  // non-string text; and a Windows-style path climbing upward.
  Json reply = {{"evidence",
                 {{{"part", "."}, {"data", "QQ=="}},
                  {{"part", "x/.."}, {"data", "QQ=="}},
                  {{"part", "dir/"}, {"data", "QQ=="}},
                  {{"part", ""}, {"data", "QQ=="}},
                  {{"part", std::string("a\0b", 3)}, {"data", "QQ=="}},
                  {{"part", "only-text.json"}, {"text", "kept"}},
                  {{"part", "data-not-text.bin"}, {"data", 5}, {"text", "kept too"}},
                  "not an object",
                  {{"data", "QUI="}, {"text", 7}},
                  {{"part", "..\\..\\win.png"}, {"data", "QUJD"}}}}};
  std::vector<fs::path> written = write_run_evidence(files, "/o", reply);
  // The element without "part" writes to "evidence". The climbing path keeps only "win.png",
  // because "\" separates too.
  EXPECT_EQ(texts(written), (std::vector<std::string>{"/o/result.json", "/o/evidence", "/o/win.png"}));
  EXPECT_EQ(files.contents("/o/evidence"), "AB");
  EXPECT_EQ(files.contents("/o/win.png"), "ABC");
  Json result = core::parse_json_or_throw(*files.contents("/o/result.json"));
  Json expected = {{"evidence",
                    {{{"part", "."}, {"data", "QQ=="}},
                     {{"part", "x/.."}, {"data", "QQ=="}},
                     {{"part", "dir/"}, {"data", "QQ=="}},
                     {{"part", ""}, {"data", "QQ=="}},
                     {{"part", std::string("a\0b", 3)}, {"data", "QQ=="}},
                     {{"part", "only-text.json"}, {"text", "kept"}},
                     {{"part", "data-not-text.bin"}, {"text", "kept too"}},
                     "not an object",
                     Json::object(),
                     {{"part", "..\\..\\win.png"}}}}};
  // Only the non-string "data" and "text" and the decoded "data" members are gone; everything
  // skipped is unchanged.
  EXPECT_EQ(result, expected);
  // Nothing was written outside the directory.
  EXPECT_EQ(files.listing(),
            (std::vector<std::string>{"d /o", "f /o/evidence 0644", "f /o/result.json 0644", "f /o/win.png 0644"}));
}

TEST(WriteRunEvidence, TheTextFileDropsEveryTrailingJsonExtension) {
  MemoryFileSystem files;
  Json reply = {{"evidence",
                 {{{"part", "a.json.json"}, {"data", ""}, {"text", "1"}},
                  {{"part", ".json"}, {"data", ""}, {"text", "2"}},
                  {{"part", "page.html"}, {"data", ""}, {"text", "3"}}}}};
  // The empty "data" still writes an empty file, so every part is listed before its text file.
  EXPECT_EQ(texts(write_run_evidence(files, "/d", reply)),
            (std::vector<std::string>{"/d/result.json", "/d/a.json.json", "/d/a.txt", "/d/.json", "/d/.txt",
                                      "/d/page.html", "/d/page.html.txt"}));
}

TEST(WriteRunEvidence, BadBase64EndsTheWriteNamingTheEvidence) {
  MemoryFileSystem files;
  Json reply = {{"evidence",
                 {{{"part", "first.png"}, {"data", "QUJD"}},
                  {{"part", "second.png"}, {"data", "QUJD\nQUJD"}},
                  {{"part", "third.png"}, {"data", "QUJD"}}}}};
  // The line break makes the length 9, which fails before any character is looked at. "third.png"
  // is never reached.
  EXPECT_EQ(error_of([&] { write_run_evidence(files, "/d", reply); }),
            "evidence second.png: invalid base64: length 9 is not a multiple of 4");
  // What was written before stays; result.json comes last and is missing.
  EXPECT_EQ(files.listing(), (std::vector<std::string>{"d /d", "f /d/first.png 0644"}));
}

TEST(WriteRunEvidence, FailuresOfTheFileSystemAndOfTheReply) {
  MemoryFileSystem files;
  files.add_file("/taken", "a file");
  // Creating the directory under a plain file fails before anything is written.
  EXPECT_EQ(error_of([&] { write_run_evidence(files, "/taken/dir", Json::object()); }),
            "Not a directory (os error 20)");
  files.fail_writes = "No space left on device (os error 28)";
  // With every write failing, even result.json cannot be written.
  EXPECT_EQ(error_of([&] { write_run_evidence(files, "/d", Json::object()); }),
            "No space left on device (os error 28)");
  // fail_writes is still set, yet the reply error wins, because the reply is checked before the
  // directory or any file is touched.
  EXPECT_EQ(error_of([&] { write_run_evidence(files, "/d", Json("text")); }),
            "the server's reply is not a JSON object");
}

TEST(EvidencePartFileName, TheLastComponentWhenItNamesAFile) {
  EXPECT_EQ(evidence_part_file_name("shot.png"), "shot.png");
  EXPECT_EQ(evidence_part_file_name("a/b/shot.png"), "shot.png");
  EXPECT_EQ(evidence_part_file_name("/etc/passwd"), "passwd");
  EXPECT_EQ(evidence_part_file_name("a\\b.txt"), "b.txt");
  // Three dots name an ordinary file; only exactly "." and ".." are refused.
  EXPECT_EQ(evidence_part_file_name("..."), "...");
  // A trailing separator leaves an empty last component, and the two-byte view keeps its NUL
  // rather than ending at it.
  const std::string_view unusable_names[] = {"", ".", "..", "a/", "a/.", "x/..", "b\\..", std::string_view("a\0", 2)};
  for (std::string_view unusable : unusable_names) {
    EXPECT_EQ(evidence_part_file_name(unusable), std::nullopt) << unusable;
  }
}

TEST(PathJsonText, PathsThatAreNotUtf8AreAnError) {
  EXPECT_EQ(path_json_text("/d/caf\xc3\xa9.png"), "/d/caf\xc3\xa9.png");
  // A lone \xff byte cannot start any UTF-8 sequence.
  EXPECT_EQ(error_of([] { path_json_text("/d/\xff.png"); }), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace qm::commands
