/*
 * Tests latest_revision and pull_revision_archive against a FakeTransport that answers one GET
 * path with a fixed status and body. Each case gets its own transport and context, so no reply or
 * request log carries over between cases.
 */
#include "commands/framework/revisions.h"

#include <gtest/gtest.h>

#include "archive/testing/tar_writer.h"
#include "commands/testing/test_context.h"
#include "core/error.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using archive::testing::gzip;
using archive::testing::make_tar;

// Only a JSON integer that fits in int64 is a revision. One past INT64_MAX, a fraction, a string,
// a missing member and an empty body (read as null) all fail, and the message quotes the reply as
// compact JSON.
TEST(LatestRevision, TheReplysRevision) {
  struct Case {
    const char* body;
    std::optional<std::int64_t> revision;
    const char* error;
  };
  const std::vector<Case> cases = {
      {R"({"revision": 12, "created_at": "x"})", 12, ""},
      {R"({"revision": -4})", -4, ""},
      {R"({"revision": 9223372036854775807})", INT64_MAX, ""},
      {R"({"revision": 9223372036854775808})", std::nullopt, "no revision in {\"revision\":9223372036854775808}"},
      {R"({"revision": 1.5})", std::nullopt, "no revision in {\"revision\":1.5}"},
      {R"({"revision": "12"})", std::nullopt, "no revision in {\"revision\":\"12\"}"},
      {R"({"latest": 3})", std::nullopt, "no revision in {\"latest\":3}"},
      {"", std::nullopt, "no revision in null"},
  };
  for (const Case& c : cases) {
    auto transport = std::make_shared<testing::FakeTransport>();
    transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, c.body);
    testing::TestContext t(transport);
    if (c.revision) {
      EXPECT_EQ(latest_revision(t.ctx), *c.revision) << c.body;
    } else {
      try {
        latest_revision(t.ctx);
        ADD_FAILURE() << c.body;
      } catch (const core::Error& error) {
        EXPECT_EQ(error.chain(), c.error);
      }
    }
    // This also holds when the reading fails: exactly one request goes out, and there is no retry.
    EXPECT_EQ(transport->request_lines(), std::vector<std::string>{"GET /api/v1/spec/revisions/latest"});
  }
}

TEST(PullRevisionArchive, DownloadsAndUnpacks) {
  auto transport = std::make_shared<testing::FakeTransport>();
  // The revision number is put into the path as it is, sign included, so -2 asks for
  // .../revisions/-2/archive.
  transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/-2/archive", 200, gzip(make_tar({{"a.toml", "a"}})));
  testing::TestContext t(transport);
  EXPECT_EQ(pull_revision_archive(t.ctx, -2), (working_copy::SpecTree{{"a.toml", "a"}}));
}

// A body cut short, or no archive at all, is the reply's fault: the error
// names the request that got it. What the archive holds is judged by its
// own messages.
TEST(PullRevisionArchive, AReplyThatIsNoWholeArchiveNamesTheRequest) {
  const std::string whole = gzip(make_tar({{"a.toml", "a"}}));
  // The prefix of every case where the reply itself is at fault: the method, the path, then the
  // archive error's chain.
  const std::string named = "GET /api/v1/spec/revisions/7/archive: the server's reply is not a revision archive: ";
  struct Case {
    std::string name;
    std::string body;
    std::string error;
  };
  // A tar cut at 700 bytes inside valid gzip still counts as a broken reply, while the path case
  // carries the unpacker's own message with no request prefix.
  const std::vector<Case> cases = {
      {"cut short", whole.substr(0, whole.size() / 2), named + "unexpected end of gzip data"},
      {"empty", "", named + "unexpected end of gzip data"},
      {"a web page", "<html>maintenance</html>", named + "invalid gzip data: incorrect header check"},
      {"a tar cut short", gzip(make_tar({{"a.toml", "a"}}).substr(0, 700)), named + "unexpected end of archive"},
      {"a path out of the tree", gzip(make_tar({{"../a.toml", "a"}})), "archive contains an invalid path ../a.toml"},
  };
  for (const Case& c : cases) {
    auto transport = std::make_shared<testing::FakeTransport>();
    transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/archive", 200, c.body);
    testing::TestContext t(transport);
    try {
      pull_revision_archive(t.ctx, 7);
      ADD_FAILURE() << c.name;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::commands
