/*
 * Tests for the trust-anchor and zone commands, run through their command records against a fake
 * transport and, where a CA file is needed, an in-memory file system under the working directory
 * /work. Each test queues canned replies by method and path, runs the words as a command line,
 * then checks the exact request bodies or request lines and the printed text. Together they pin
 * down what is sent (file text unchanged, labels as an object), what is refused before any
 * request, and how a name or CIDR becomes the id that is deleted.
 */
#include "commands/admin/network_commands.h"

#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::json;
using testing::parse_error;
using testing::run_error;
using testing::run_words;
using testing::TestContext;

TEST(TrustAnchorCommand, CreateSendsTheFileUnchanged) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string body;
    std::string out;
  };
  // The first case resolves "certs/ca.pem" against /work. The second shows that an empty file is
  // sent as "" and that absent options become JSON null rather than being left out. Body keys come
  // out in alphabetical order.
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
    files.add_file("/work/certs/ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    files.add_file("/etc/empty.pem", "");
    TestContext t;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    t.transport->reply(HttpMethod::Post, "/api/v1/trust-anchors", 201, R"({"id":"ta1","name":"CORP"})");
    std::vector<std::string> args = {"trust-anchor", "create", "corp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The message takes the name as typed ("corp") and the id from the reply, not the reply's
    // "CORP".
    EXPECT_EQ(run_words(kTrustAnchorCommand, args, t.ctx), 0) << c.name;
    EXPECT_EQ(*t.transport->requests().at(0).body, c.body) << c.name;
    EXPECT_EQ(t.out->text, c.out) << c.name;
  }
}

TEST(TrustAnchorCommand, AnUnreadableFileSendsNothing) {
  struct Case {
    const char* path;
    std::string error;
  };
  // Both failures name the absolute path, so the relative argument was resolved against /work
  // before the read.
  const std::vector<Case> cases = {
      {"missing.pem", "/work/missing.pem: No such file or directory (os error 2)"},
      {"latin1.pem", "/work/latin1.pem: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/work/latin1.pem", "caf\xe9");
    TestContext t;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    EXPECT_EQ(run_error(kTrustAnchorCommand, {"trust-anchor", "create", "corp", "--ca-file", c.path}, t.ctx), c.error);
    // The file is read before the request is built, so a read error leaves the transport
    // untouched.
    EXPECT_TRUE(t.transport->requests().empty());
  }
  // Without --ca-file the words do not parse at all, so nothing runs.
  EXPECT_EQ(parse_error(kTrustAnchorCommand, {"trust-anchor", "create", "corp"}).kind(), CliParseError::Kind::Invalid);
}

TEST(ZoneCommand, CreateParsesTheLabelsFirst) {
  TestContext t;
  t.transport->reply(HttpMethod::Post, "/api/v1/network-zones", 201, R"({"cidr":"10.0.0.0/8","id":"z1"})");
  // site is given twice; the later value "muc" wins, and the labels object is written with sorted
  // keys.
  EXPECT_EQ(run_words(kZoneCommand, {"zone", "create", "10.0.0.0/8", "site=ber", "tier=a", "site=muc"}, t.ctx), 0);
  EXPECT_EQ(*t.transport->requests().at(0).body, R"({"cidr":"10.0.0.0/8","labels":{"site":"muc","tier":"a"}})");
  EXPECT_EQ(t.out->text, "created zone 10.0.0.0/8 (z1)\n");

  TestContext wrong;
  // A label without '=' is a usage error raised before any request is sent.
  EXPECT_EQ(run_error<core::UsageError>(kZoneCommand, {"zone", "create", "10.0.0.0/8", "site"}, wrong.ctx),
            "expected KEY=VALUE, got \"site\"");
  EXPECT_TRUE(wrong.transport->requests().empty());
  // A zone needs at least one label, or the words do not parse.
  EXPECT_EQ(parse_error(kZoneCommand, {"zone", "create", "10.0.0.0/8"}).kind(), CliParseError::Kind::Invalid);
}

TEST(NetworkCommands, DeleteByNameOrCidrShowsTheId) {
  struct Case {
    const CommandRecord* record;
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string out;
  };
  // By name or CIDR the list is fetched first and the matching item's id is deleted,
  // percent-encoded in the path ("ta:1" becomes ta%3A1) but shown raw in the message. The
  // 32-character argument is taken as an id and deleted with no lookup.
  const std::vector<Case> cases = {
      {&kTrustAnchorCommand,
       {"trust-anchor", "delete", "corp"},
       {"GET /api/v1/trust-anchors", "DELETE /api/v1/trust-anchors/ta%3A1"},
       "deleted trust anchor ta:1\n"},
      {&kZoneCommand,
       {"zone", "delete", "10.0.0.0/8"},
       {"GET /api/v1/network-zones", "DELETE /api/v1/network-zones/z1"},
       "deleted zone z1\n"},
      {&kZoneCommand,
       {"zone", "delete", "7C9E6679742540DE944BE07FC1F90AE7"},
       {"DELETE /api/v1/network-zones/7C9E6679742540DE944BE07FC1F90AE7"},
       "deleted zone 7C9E6679742540DE944BE07FC1F90AE7\n"},
  };
  for (const Case& c : cases) {
    for (bool json_mode : {false, true}) {
      TestContext t;
      t.ctx.json = json_mode;
      t.transport->reply_json(HttpMethod::Get, "/api/v1/trust-anchors", 200,
                              json(R"({"items":[{"name":"corp","id":"ta:1"}]})"));
      t.transport->reply_json(HttpMethod::Get, "/api/v1/network-zones", 200,
                              json(R"({"items":[{"cidr":"10.0.0.0/08","id":"z0"},{"cidr":"10.0.0.0/8","id":"z1"}]})"));
      for (const char* path : {"/api/v1/trust-anchors/ta%3A1", "/api/v1/network-zones/z1",
                               "/api/v1/network-zones/7C9E6679742540DE944BE07FC1F90AE7"}) {
        t.transport->reply(HttpMethod::Delete, path, 200, R"({"deleted":1})");
      }
      EXPECT_EQ(run_words(*c.record, c.args, t.ctx), 0);
      EXPECT_EQ(t.transport->request_lines(), c.requests);
      // In JSON mode every delete prints the same ok object instead of the message.
      EXPECT_EQ(t.out->text, json_mode ? "{\n  \"ok\": true\n}\n" : c.out);
    }
  }
  TestContext written_differently;
  written_differently.transport->reply_json(HttpMethod::Get, "/api/v1/network-zones", 200,
                                            json(R"({"items":[{"cidr":"10.0.0.0/8","id":"z1"}]})"));
  EXPECT_EQ(run_error(kZoneCommand, {"zone", "delete", "10.0.0.0/08"}, written_differently.ctx),
            "no \"10.0.0.0/08\" in /api/v1/network-zones");
}

TEST(NetworkCommands, Lists) {
  TestContext anchors;
  anchors.transport->reply(
      HttpMethod::Get, "/api/v1/trust-anchors", 200,
      R"({"items":[{"id":"ta1","name":"corp","subject":"CN=Corp CA","not_after":"2030-01-01T00:00:00Z",
                               "crl_url":null,"host_mapping":"cn"}]})");
  EXPECT_EQ(run_words(kTrustAnchorCommand, {"trust-anchor", "list"}, anchors.ctx), 0);
  // Columns are padded to their widest cell, and a null crl_url shows as "-".
  EXPECT_EQ(anchors.out->text,
            "ID   NAME  SUBJECT     NOT AFTER             CRL  HOST MAPPING\n"
            "ta1  corp  CN=Corp CA  2030-01-01T00:00:00Z  -    cn\n");
  TestContext zones;
  zones.transport->reply(HttpMethod::Get, "/api/v1/network-zones", 200,
                         R"({"items":[{"id":"z1","cidr":"10.0.0.0/8","labels":{"tier":"a","site":"ber"}}]})");
  EXPECT_EQ(run_words(kZoneCommand, {"zone", "list"}, zones.ctx), 0);
  // Labels print sorted by key as KEY=VALUE joined by commas, whatever order the reply used.
  EXPECT_EQ(zones.out->text,
            "ID  CIDR        LABELS\n"
            "z1  10.0.0.0/8  site=ber,tier=a\n");
}

}  // namespace
}  // namespace qm::commands
