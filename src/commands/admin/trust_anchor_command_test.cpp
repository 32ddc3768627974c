/*
 * Runs trust-anchor commands against an in-memory file system and a scripted transport, with /work
 * as the working directory. It checks that the CA file reaches the POST body unchanged and that a
 * read failure sends no request. It also checks that delete by name reports the resolved id, and
 * it checks the list table.
 */
#include "commands/admin/trust_anchor_command.h"

#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_outcome;
using testing::TestContext;

TEST(TrustAnchorCommand, CreateSendsTheFileUnchanged) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;
    std::string out;
  };
  // The second case posts an empty file as an empty string, so nothing on this side rejects a file
  // with no certificate in it.
  const std::vector<Case> cases = {
      {"relative path, no options",
       {"--ca-file", "certs/ca.pem"},
       R"({"ca_pem":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n","crl_url":null,)"
       R"("host_mapping":null,"name":"corp"})",
       "created trust anchor corp (ta1)\n"},
      {"absolute path, options",
       {"--ca-file", "/etc/empty.pem", "--crl-url", "http://crl", "--host-mapping", "cn"},
       R"({"ca_pem":"","crl_url":"http://crl","host_mapping":"cn","name":"corp"})",
       "created trust anchor corp (ta1)\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    // Both files are added in every case, so each case's path finds its file.
    files.add_file("/work/certs/ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    files.add_file("/etc/empty.pem", "");
    TestContext t;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    // The reply's name differs in case from the one sent; the message shows the name as given plus
    // the reply's id.
    t.transport->reply(HttpMethod::Post, "/api/v1/trust-anchors", 201, R"({"id":"ta1","name":"CORP"})");
    // Each case's options follow the fixed `trust-anchor create corp` prefix.
    std::vector<std::string> args = {"trust-anchor", "create", "corp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome create = run_outcome(kTrustAnchorCommand, args, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    EXPECT_EQ(*t.transport->requests().at(0).body, c.body) << c.name;
    EXPECT_EQ(create.out, c.out) << c.name;
  }
}

TEST(TrustAnchorCommand, AnUnreadableFileSendsNothing) {
  struct Case {
    const char* path;
    std::string error;
  };
  // Each error names the absolute path, after it is joined to the working directory.
  const std::vector<Case> cases = {
      {"missing.pem", "/work/missing.pem: No such file or directory (os error 2)"},
      {"latin1.pem", "/work/latin1.pem: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    // Bytes that aren't valid UTF-8, to trigger the read's encoding check.
    files.add_file("/work/latin1.pem", "caf\xe9");
    TestContext t;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    Outcome create = run_outcome(kTrustAnchorCommand, {"trust-anchor", "create", "corp", "--ca-file", c.path}, t);
    EXPECT_EQ(create.error, c.error);
    EXPECT_TRUE(create.requests.empty());
  }
  // Without --ca-file, parsing fails because the option is required.
  EXPECT_EQ(parse_error(kTrustAnchorCommand, {"trust-anchor", "create", "corp"}).kind(), CliParseError::Kind::Invalid);
}

TEST(TrustAnchorCommand, DeleteByNameShowsTheId) {
  for (bool json_mode : {false, true}) {
    TestContext t;
    t.ctx.json = json_mode;
    // delete lists the anchors once, without a limit, and matches "corp" by name.
    t.transport->reply_json(HttpMethod::Get, "/api/v1/trust-anchors", 200,
                            json(R"({"items":[{"name":"corp","id":"ta:1"}]})"));
    // The id's colon is percent-encoded in the path.
    t.transport->reply(HttpMethod::Delete, "/api/v1/trust-anchors/ta%3A1", 200, R"({"deleted":1})");
    Outcome deleted = run_outcome(kTrustAnchorCommand, {"trust-anchor", "delete", "corp"}, t);
    EXPECT_EQ(deleted.status, 0) << deleted.error;
    EXPECT_EQ(deleted.requests,
              (std::vector<std::string>{"GET /api/v1/trust-anchors", "DELETE /api/v1/trust-anchors/ta%3A1"}));
    EXPECT_EQ(deleted.out, json_mode ? "{\n  \"ok\": true\n}\n" : "deleted trust anchor ta:1\n");
  }
}

TEST(TrustAnchorCommand, List) {
  TestContext anchors;
  anchors.transport->reply(
      HttpMethod::Get, "/api/v1/trust-anchors", 200,
      R"({"items":[{"id":"ta1","name":"corp","subject":"CN=Corp CA","not_after":"2030-01-01T00:00:00Z",
                               "crl_url":null,"host_mapping":"cn"}]})");
  Outcome list = run_outcome(kTrustAnchorCommand, {"trust-anchor", "list"}, anchors);
  EXPECT_EQ(list.status, 0) << list.error;
  // The null crl_url prints as "-"; the other fields print as given.
  EXPECT_EQ(list.out,
            "ID   NAME  SUBJECT     NOT AFTER             CRL  HOST MAPPING\n"
            "ta1  corp  CN=Corp CA  2030-01-01T00:00:00Z  -    cn\n");
}

}  // namespace
}  // namespace qm::commands
