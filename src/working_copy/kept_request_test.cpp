// The kept create request: its file as written and read back, what a
// broken one says, and the link guard.
#include "working_copy/kept_request.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using platform::testing::MemoryFileSystem;
using testing::error_of;

// A key of the one form is_uuid_v4 accepts: 36 characters, hyphens at 8, 13, 18 and 23, '4' at 14
// and '8' at 19.
constexpr const char* kKey = "0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5f6";

// The file of a request kept while the record named `recorded`.
std::string kept_text(const std::string& key, const std::string& recorded, const std::string& body = R"({"t": 1})") {
  // The members go in name order, as keep_request writes them; `recorded` is pasted in as raw
  // JSON, so callers pass "null" or a quoted id.
  return R"({"body": )" + body + R"(, "idempotency_key": ")" + key + R"(", "recorded_change_set": )" + recorded +
         R"(, "version": 1})";
}

TEST(KeptRequest, WrittenWholeAndReadBackAsItWasKept) {
  MemoryFileSystem files;
  files.add_directory("/w");
  // With no `.quillmesh` at all there is simply nothing kept, not an error.
  EXPECT_EQ(read_kept_request(files, "/w"), std::nullopt);
  const KeptRequest request{
      kKey,
      core::Json{{"base_revision", 12},
                 {"changes", core::Json::array({core::Json{{"content", "a\n\"b\""}, {"path", "a.toml"}}})},
                 {"external_ref", nullptr},
                 {"title", "T\u00e9"}},
      std::nullopt};
  keep_request(files, "/w", request);
  // One synced write: the request goes to a temporary file that is renamed over `submit.json`.
  EXPECT_EQ(files.synced_writes, 1u);
  // Two-space indent, members sorted by name and one trailing newline; the é stays as UTF-8 and is
  // not escaped.
  EXPECT_EQ(files.contents("/w/.quillmesh/submit.json"),
            "{\n  \"body\": {\n    \"base_revision\": 12,\n    \"changes\": [\n      {\n"
            "        \"content\": \"a\\n\\\"b\\\"\",\n        \"path\": \"a.toml\"\n      }\n    ],\n"
            "    \"external_ref\": null,\n    \"title\": \"T\u00e9\"\n  },\n"
            "  \"idempotency_key\": \"0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5f6\",\n"
            "  \"recorded_change_set\": null,\n  \"version\": 1\n}\n");
  std::optional<KeptRequest> read = read_kept_request(files, "/w");
  // JSON null in "recorded_change_set" reads back as an empty optional, so the whole request
  // compares equal.
  EXPECT_EQ(read, request);
  // The body goes out as it went the first time.
  EXPECT_EQ(core::to_compact_json(read->body), core::to_compact_json(request.body));

  KeptRequest replaced = request;
  replaced.recorded_change_set = "cs-1";
  // Keeping again replaces the earlier file whole, not merging with it.
  keep_request(files, "/w", replaced);
  EXPECT_EQ(read_kept_request(files, "/w"), replaced);
  drop_kept_request(files, "/w");
  EXPECT_EQ(read_kept_request(files, "/w"), std::nullopt);
  // A second drop, with nothing left to remove, must not throw.
  drop_kept_request(files, "/w");
}

TEST(KeptRequest, ABrokenOneIsNamedWithWhatToDo) {
  struct Case {
    const char* name;
    std::string text;
    std::string why;
  };
  // The header-breaking key is 34 hex characters and hyphens plus a CR and LF once the JSON
  // escapes decode, so it passes the length check of 36 and is refused by the character check.
  // "cut short" stops at column 20, just after the quote that opens the second member's name.
  const std::vector<Case> cases = {
      {"cut short", kept_text(kKey, "null").substr(0, 20), "EOF while parsing a string at line 1 column 20"},
      {"no key", R"({"body": {}, "recorded_change_set": null, "version": 1})",
       "missing field `idempotency_key` at line 1 column 55"},
      {"a field of another release", kept_text(kKey, "null").insert(1, R"("path": "/x", )"),
       "unknown field `path`, expected one of `body`, `idempotency_key`, `recorded_change_set`, `version` at line 1 "
       "column 9"},
      {"another version",
       R"({"body": {}, "idempotency_key": "0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5f6", "recorded_change_set": null, )"
       R"("version": 2})",
       "version 2 is not one that this release reads"},
      {"a key of another form", kept_text("mine", "null"), "\"mine\" is not an idempotency key"},
      {"a key in upper case", kept_text("0C4F9D7E-2B1A-4C3D-8E5F-A1B2C3D4E5F6", "null"),
       "\"0C4F9D7E-2B1A-4C3D-8E5F-A1B2C3D4E5F6\" is not an idempotency key"},
      {"a key that breaks its header", kept_text("0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5\\r\\n", "null"),
       "\"0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5\\r\\n\" is not an idempotency key"},
      {"an empty change set id", kept_text(kKey, R"("")"), "the recorded change set has an empty id"},
      {"a body that is no object", kept_text(kKey, "null", "[]"), "the body is not an object"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/w/.quillmesh/submit.json", c.text);
    // Every broken file gets the same advice line after its reason, because removing it loses the
    // key and the next submit makes a new change set.
    EXPECT_EQ(error_of([&] { read_kept_request(files, "/w"); }),
              "reading /w/.quillmesh/submit.json: " + c.why +
                  "\nremove it to go on: the next submit then makes a new change set, so close the one this request "
                  "may have made (`quillctl changeset list`, `quillctl changeset close`)")
        << c.name;
  }
  // A special file in the request's place is a plain read error, so it still carries the advice to
  // remove it.
  MemoryFileSystem fifo;
  fifo.add_special("/w/.quillmesh/submit.json");
  EXPECT_TRUE(error_of([&] {
                read_kept_request(fifo, "/w");
              }).starts_with("reading /w/.quillmesh/submit.json: not a regular file\nremove it to go on"));
}

TEST(KeptRequest, NeverWrittenReadOrRemovedThroughALink) {
  const KeptRequest request{kKey, core::Json::object(), std::nullopt};
  MemoryFileSystem linked_dir;
  linked_dir.add_directory("/w");
  linked_dir.add_file("/elsewhere/submit.json", kept_text(kKey, "null"));
  // Here `.quillmesh` itself is the link, so all three calls refuse before touching what it points
  // to.
  linked_dir.add_symlink("/w/.quillmesh", "/elsewhere");
  EXPECT_EQ(error_of([&] { keep_request(linked_dir, "/w", request); }), "/w/.quillmesh is a symbolic link");
  EXPECT_EQ(error_of([&] { drop_kept_request(linked_dir, "/w"); }), "/w/.quillmesh is a symbolic link");
  EXPECT_EQ(error_of([&] { read_kept_request(linked_dir, "/w"); }), "/w/.quillmesh is a symbolic link");
  // The target of the link is left exactly as it was by the refused calls.
  EXPECT_EQ(linked_dir.contents("/elsewhere/submit.json"), kept_text(kKey, "null"));

  MemoryFileSystem linked_file;
  linked_file.add_file("/elsewhere/submit.json", kept_text(kKey, "null"));
  // Here only `submit.json` is the link, inside a real `.quillmesh`.
  linked_file.add_symlink("/w/.quillmesh/submit.json", "/elsewhere/submit.json");
  // Named alone, never with the advice to remove what is there: another
  // process may be swapping a link in and out of the request's place.
  EXPECT_EQ(error_of([&] { read_kept_request(linked_file, "/w"); }), "/w/.quillmesh/submit.json is a symbolic link");
  // Dropping refuses too, so a link's target is never removed in the request's name.
  EXPECT_EQ(error_of([&] { drop_kept_request(linked_file, "/w"); }), "/w/.quillmesh/submit.json is a symbolic link");
  EXPECT_EQ(linked_file.contents("/elsewhere/submit.json"), kept_text(kKey, "null"));
}

}  // namespace
}  // namespace qm::working_copy
