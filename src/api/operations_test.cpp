/*
 * Tests progress lines, operation polling and host agent selection. FakeTransport answers each
 * method and path with the JSON replies queued for it, and FakeSleeper records every wait. Fixture
 * ties one transport and sleeper to each test and gathers progress lines as one newline-joined
 * string. The checks cover rounding, when polling stops and what it prints, the id errors, and
 * whether each resolve failure is a plain or a usage error.
 */
#include "api/operations.h"

#include <gtest/gtest.h>

#include "api/testing/fake_transport.h"
#include "core/error.h"
#include "platform/testing/fakes.h"

namespace qm::api {
namespace {

using core::Json;
using platform::testing::FakeSleeper;
using testing::FakeTransport;
constexpr HttpMethod GET = HttpMethod::Get;

// The transport and the sleeper of one test, and the progress lines that
// reached it, one per line as a command prints them.
struct Fixture {
  // The default builds an empty fake. Tests that need replies pass one with replies already
  // queued.
  explicit Fixture(std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>())
      : transport(std::move(fake)) {}
  // Each call builds a Client over the same transport and sleeper, so requests and waits add up
  // across calls.
  Client client() { return Client{*transport, sleeper}; }
  Json wait(const Json& first) {
    return wait_for_operation(
        client(), std::chrono::milliseconds(2000),
        [this](std::string_view line) { progress += std::string(line) + "\n"; }, first);
  }
  std::shared_ptr<FakeTransport> transport;
  FakeSleeper sleeper;
  std::string progress;
};

TEST(OperationProgressLine, KindStateAndRoundedPercentage) {
  struct Case {
    Json reply;
    std::string line;
  };
  // Includes the half cases 12.5, which prints 12, and 13.5, which prints 14. A numeric kind and
  // state plus a string progress leave only "operation ".
  const std::vector<Case> cases = {
      {{{"kind", "validation"}, {"state", "running"}, {"progress", 0.426}}, "validation running: 43%"},
      {{{"kind", "validation"}, {"state", "running"}}, "validation running"},
      {{{"state", "queued"}, {"progress", 1}}, "operation queued: 100%"},
      {{{"kind", "merge"}, {"state", "running"}, {"progress", 0.125}}, "merge running: 12%"},
      {{{"kind", "merge"}, {"state", "running"}, {"progress", 0.135}}, "merge running: 14%"},
      {{{"kind", 7}, {"state", 1}, {"progress", "50%"}}, "operation "},
  };
  for (const Case& c : cases) EXPECT_EQ(operation_progress_line(c.reply), c.line) << c.reply;
}

TEST(WaitForOperation, PollsUntilTerminalAndPrintsEachNewLineOnce) {
  auto transport = std::make_shared<FakeTransport>();
  // The id "op 1" shows up in the path with its space escaped as %20.
  const std::string path = "/api/v1/operations/op%201";
  transport->reply_json(GET, path, 200, Json{{"id", "op 1"}, {"kind", "validation"}, {"state", "running"}});
  // A capitalised "Succeeded" is not final, so polling goes on and its line counts as new.
  transport->reply_json(GET, path, 200, Json{{"id", "op 1"}, {"kind", "validation"}, {"state", "Succeeded"}});
  transport->reply_json(GET, path, 200, Json{{"id", "op 1"}, {"kind", "validation"}, {"state", "succeeded"}, {"x", 1}});
  Fixture t(transport);
  Json first{{"id", "op 1"}, {"kind", "validation"}, {"state", "running"}};
  // The first reply's line is printed, the first poll repeats it silently, and the second poll
  // prints "Succeeded". The third poll is final: three requests and three 2000 ms waits.
  Json last = t.wait(first);
  EXPECT_EQ(last["x"], 1);
  EXPECT_EQ(t.progress, "validation running\nvalidation Succeeded\n");
  EXPECT_EQ(transport->requests().size(), 3u);
  EXPECT_EQ(t.sleeper.waits.size(), 3u);
  EXPECT_EQ(t.sleeper.waits[0], std::chrono::milliseconds(2000));
}

TEST(WaitForOperation, TerminalFirstReplyAndBadIds) {
  Fixture t;
  // A finished operation is returned as it is, even with an id that could
  // not be polled: no request is due.
  for (const Json& finished : {Json{{"id", "op"}, {"state", "failed"}}, Json{{"id", ""}, {"state", "succeeded"}},
                               Json{{"id", ".."}, {"state", "failed"}}}) {
    // The ids "" and ".." would be unusable in a path, yet nothing throws because no poll is due.
    EXPECT_EQ(t.wait(finished), finished);
  }
  EXPECT_TRUE(t.transport->requests().empty());
  EXPECT_EQ(t.progress, "");

  const std::vector<std::pair<Json, std::string>> bad = {
      {Json{{"state", "running"}}, "no operation id in {\"state\":\"running\"}"},
      {Json{{"id", 5}, {"state", "succeeded"}}, "no operation id in {\"id\":5,\"state\":\"succeeded\"}"},
      {Json{{"id", ".."}, {"state", "running"}}, "the server's reply holds the unusable id \"..\""},
  };
  for (const auto& [reply, message] : bad) {
    try {
      t.wait(reply);
      ADD_FAILURE() << reply;
    } catch (const core::UsageError&) {
      ADD_FAILURE() << "not a usage error: " << reply;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), message);
    }
  }
  // Every failure above happens before a request is sent.
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST(ResolveHostAgent, PicksTheOneAgent) {
  Json host{
      {"agents", {{{"kind", "telegraf"}, {"id", "a1"}}, {{"kind", "vector"}, {"id", "a2"}}, {{"id", "no-kind"}}}}};
  auto transport = std::make_shared<FakeTransport>();
  transport->reply_json(GET, "/api/v1/hosts/web%201", 200, host);
  transport->reply_json(GET, "/api/v1/hosts/solo", 200, Json{{"agents", {{{"kind", "vector"}, {"id", "v"}}}}});
  // A non-array "agents" member counts as an empty list, which gives "no agents".
  transport->reply_json(GET, "/api/v1/hosts/bare", 200, Json{{"agents", "none"}});
  Fixture t(transport);
  EXPECT_EQ(resolve_host_agent(t.client(), "web 1", core::AgentKind::Vector)["id"], "a2");
  EXPECT_EQ(resolve_host_agent(t.client(), "solo", std::nullopt)["id"], "v");

  struct Case {
    std::string host;
    std::optional<core::AgentKind> kind;
    std::string message;
    bool usage;
  };
  const std::vector<Case> cases = {
      {"web 1", std::nullopt, "host web 1 has several agents; give --kind", true},
      {"web 1", core::AgentKind::ElasticAgent, "host web 1 has no elastic-agent agent", false},
      {"bare", std::nullopt, "host bare has no agents", false},
      {"..", std::nullopt, "\"..\" cannot be used as a name or id", true},
  };
  for (const Case& c : cases) {
    try {
      resolve_host_agent(t.client(), c.host, c.kind);
      ADD_FAILURE() << c.message;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), c.message);
      EXPECT_EQ(dynamic_cast<const core::UsageError*>(&error) != nullptr, c.usage) << c.message;
    }
  }

  auto twins = std::make_shared<FakeTransport>();
  // Two agents of the asked kind: the --kind hint cannot help, so a plain Error is expected.
  twins->reply_json(GET, "/api/v1/hosts/h", 200, Json{{"agents", {{{"kind", "vector"}}, {{"kind", "vector"}}}}});
  Fixture t2(twins);
  try {
    resolve_host_agent(t2.client(), "h", core::AgentKind::Vector);
    FAIL();
  } catch (const core::UsageError&) {
    FAIL() << "several agents of the given kind is a plain error";
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "host h has several vector agents");
  }
}

}  // namespace
}  // namespace qm::api
