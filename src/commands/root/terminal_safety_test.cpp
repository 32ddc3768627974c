// Text mode never hands the terminal a control character of the server's:
// every view of a reply, and the lines that commands build from their
// replies, run on replies whose every text carries escape sequences, a
// forged line, C1 controls and NUL. What they print holds no raw control
// character and as many lines as the same run on the clean reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/connections/connection_command.h"
#include "commands/fleet/agent_command.h"
#include "commands/fleet/host_commands.h"
#include "commands/fleet/pin_command.h"
#include "commands/fleet/rollout_command.h"
#include "commands/fleet/secret_command.h"
#include "commands/journey/journey_command.h"
#include "commands/root/testing/reply_views.h"
#include "commands/testing/command_runs.h"
#include "commands/testing/hostile_replies.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::Corruption;
using testing::kHostileByte;
using testing::kHostileText;
using testing::line_count;
using testing::Outcome;
using testing::Place;
using testing::raw_control_at;
using testing::TestContext;

// One way of making a reply hostile, and the clean reply it is held to:
// the same change with harmless text, so that both show as many lines.
struct Variant {
  std::string name;
  Corruption hostile;
  Corruption clean;
};

// Strings with the hostile text before or after their own; member names
// doubled under a hostile name. `text` is what the strings get.
std::vector<Variant> variants(std::string_view text, const std::set<std::string, std::less<>>& blocks,
                              const std::set<std::string, std::less<>>& kept) {
  std::vector<Variant> out;
  for (Place place : {Place::Before, Place::After}) {
    Variant variant{place == Place::Before ? "text before" : "text after", {}, {}};
    variant.hostile = {.text = std::string(text), .place = place, .blocks = blocks, .kept = kept};
    variant.clean = {.place = place, .blocks = blocks, .kept = kept};
    out.push_back(std::move(variant));
  }
  Variant names{"member names", {}, {}};
  names.hostile = {.blocks = blocks, .kept = kept, .name_suffix = "~" + std::string(text)};
  names.clean = {.blocks = blocks, .kept = kept, .name_suffix = "~"};
  out.push_back(std::move(names));
  return out;
}

// What `text` shows around the offset, escaped for the failure message.
std::string around(std::string_view text, std::size_t at) {
  const std::size_t start = at < 40 ? 0 : at - 40;
  return ::testing::PrintToString(std::string(text.substr(start, 80)));
}

// The checks of one hostile run against its clean run.
void expect_safe(const std::string& what, std::string_view clean, std::string_view hostile) {
  SCOPED_TRACE(what);
  if (std::optional<std::size_t> at = raw_control_at(hostile)) {
    ADD_FAILURE() << "raw control character at " << *at << ": " << around(hostile, *at);
  }
  EXPECT_EQ(line_count(hostile), line_count(clean)) << "clean:\n" << clean << "\nhostile:\n" << hostile;
}

// Whether the output shows the hostile text's ESC, escaped in a line of
// text or in a JSON string.
bool shows_escapes(std::string_view out) {
  return out.find("\\x1b") != std::string_view::npos || out.find("\\u001b") != std::string_view::npos;
}

struct Shown {
  std::string out;
  std::string err;
};

Shown show(const testing::ReplyView& view, const Json& reply) {
  TestContext t;
  view.show(t.ctx, reply);
  EXPECT_TRUE(t.transport->requests().empty()) << view.name;
  return {t.out->text, t.err->text};
}

TEST(TerminalSafety, EveryViewShowsHostileTextEscaped) {
  // Built in memory, a reply may also hold the CSI byte alone.
  const std::string text = std::string(kHostileText) + std::string(kHostileByte);
  for (const testing::ReplyView& view : testing::reply_views()) {
    const Json reply = Json::parse(view.reply);
    bool hostile_shown = false;
    for (const Variant& variant : variants(text, view.blocks, view.kept)) {
      const Shown clean = show(view, corrupted(reply, variant.clean));
      const Shown hostile = show(view, corrupted(reply, variant.hostile));
      const std::string what = std::string(view.name) + ", " + variant.name;
      expect_safe(what + ", standard output", clean.out, hostile.out);
      expect_safe(what + ", standard error", clean.err, hostile.err);
      hostile_shown = hostile_shown || shows_escapes(hostile.out);
    }
    // A reply that none of the view's texts come from would prove nothing.
    EXPECT_TRUE(hostile_shown) << view.name;
  }
}

// The views that the families' headers declare: print_* and render_*
// functions that take a reply, and the table views of the listings.
std::set<std::string> declared_views() {
  const std::filesystem::path root = std::filesystem::path(QM_SOURCE_DIR) / "src" / "commands";
  const std::set<std::string> kits = {"framework", "output", "registry", "root", "testing"};
  const std::regex declaration(R"(\b(?:void|std::string)\s+((?:print|render)_\w+)\s*\(([^)]*)\))");
  // The table views of the paged listings.
  const std::regex list_view(R"(\bconst ListView&\s+(\w+_view)\s*\(\s*\))");
  std::set<std::string> names;
  for (const auto& family : std::filesystem::directory_iterator(root)) {
    if (!family.is_directory() || kits.count(family.path().filename().string())) continue;
    for (const auto& file : std::filesystem::directory_iterator(family.path())) {
      if (file.path().extension() != ".h") continue;
      std::ifstream in(file.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it) {
        if ((*it)[2].str().find("core::Json&") != std::string::npos) names.insert((*it)[1].str());
      }
      for (std::sregex_iterator it(source.begin(), source.end(), list_view), end; it != end; ++it) {
        names.insert((*it)[1].str());
      }
    }
  }
  return names;
}

TEST(TerminalSafety, EveryViewOfTheFamiliesIsListed) {
  std::set<std::string> listed;
  for (const testing::ReplyView& view : testing::reply_views()) {
    listed.insert(std::string(view.name.substr(0, view.name.find(' '))));
  }
  // The Telegraf parser's view shows what a WebAssembly module answered,
  // which its own tests hold to the same rule.
  const std::set<std::string> elsewhere = {"render_telegraf_parse"};
  const std::set<std::string> declared = declared_views();
  EXPECT_GT(declared.size(), 50u);
  for (const std::string& name : declared) {
    EXPECT_TRUE(listed.count(name) || elsewhere.count(name)) << name << " is not in reply_views()";
  }
}

// A request of a command and the reply it gets.
struct Exchange {
  HttpMethod method;
  std::string path;
  std::string reply;
  // Members that stay as they are: ids the command puts into later paths,
  // kinds it picks an agent by.
  std::set<std::string, std::less<>> kept = {};
};

struct CommandCase {
  std::string name;
  const CommandRecord* record;
  std::vector<std::string> words;
  std::vector<Exchange> exchanges;
  std::set<std::string, std::less<>> blocks = {};
  std::string stdin_text = {};
};

Outcome run_case(const CommandCase& c, const Corruption& how) {
  auto transport = std::make_shared<testing::FakeTransport>();
  for (const Exchange& exchange : c.exchanges) {
    Corruption own = how;
    own.kept.insert(exchange.kept.begin(), exchange.kept.end());
    transport->reply_json(exchange.method, exchange.path, 200, corrupted(Json::parse(exchange.reply), own));
  }
  TestContext t(transport, c.stdin_text);
  return testing::run_outcome(*c.record, c.words, t);
}

const Exchange kHostWithTelegraf{
    HttpMethod::Get, "/api/v1/hosts/web1", R"({"name":"web1","agents":[{"id":"ag-1","kind":"telegraf"}]})", {"id"}};
const Exchange kHostWithElasticAgent{HttpMethod::Get,
                                     "/api/v1/hosts/web1",
                                     R"({"name":"web1","agents":[{"id":"ag-1","kind":"elastic-agent"}]})",
                                     {"id", "kind"}};

std::vector<CommandCase> command_cases() {
  std::vector<CommandCase> cases = {
      {"host label",
       &kHostCommand,
       {"host", "label", "web1", "env=prod"},
       {{HttpMethod::Patch, "/api/v1/hosts/web1", R"({"name":"web1","labels":{"env":"prod","team":"ops"}})"}}},
      {"host owner",
       &kHostCommand,
       {"host", "owner", "--selector", "env=prod", "--team", "ops"},
       {{HttpMethod::Post, "/api/v1/hosts/owner", R"({"hosts":["web1","web2"]})"}}},
      {"agent action",
       &kAgentCommand,
       {"agent", "action", "web1", "settings", "log_level=debug"},
       {kHostWithTelegraf, {HttpMethod::Post, "/api/v1/agents/ag-1/actions", R"({"type":"SETTINGS","id":"act-1"})"}}},
      {"agent diagnostics request",
       &kAgentCommand,
       {"agent", "diagnostics", "request", "web1"},
       {kHostWithElasticAgent, {HttpMethod::Post, "/api/v1/agents/ag-1/actions", R"({"id":"act-2"})"}}},
      {"agent config",
       &kAgentCommand,
       {"agent", "config", "web1"},
       {kHostWithTelegraf,
        {HttpMethod::Get, "/api/v1/agents/ag-1/config?which=desired", R"({"content":"[agent]\n  debug = true\n"})"}},
       {"content"}},
      // The kind in the confirmation comes from the host's reply.
      {"agent approve",
       &kAgentCommand,
       {"agent", "approve", "web1"},
       {kHostWithTelegraf, {HttpMethod::Post, "/api/v1/agents/ag-1/approve", "{}"}}},
      {"rollout start",
       &kRolloutCommand,
       {"rollout", "start", "telegraf", "--to", "5"},
       {{HttpMethod::Post, "/api/v1/rollouts",
         R"({"number":"3","agent_kind":"telegraf","from_revision":"4","to_revision":5})"}}},
      {"pin create",
       &kPinCommand,
       {"pin", "create", "--revision", "5", "--selector", "env=prod", "--kind", "telegraf", "--reason", "freeze"},
       {{HttpMethod::Post, "/api/v1/pins", R"({"id":"pin-1","revision":"5","agents":"3"})"}}},
      {"secret set",
       &kSecretCommand,
       {"secret", "set", "db"},
       {{HttpMethod::Post, "/api/v1/secrets/db/versions", R"({"version":"2"})"}},
       {},
       "s3cret\n"},
      {"journey explore pair",
       &kJourneyCommand,
       {"journey", "explore", "pair"},
       {{HttpMethod::Post, "/api/v1/explore-pairings",
         R"({"expires_at":"2024-05-01T00:10:00Z","command":"quillctl-runner pair --code ABC"})"}}},
      // Shown as JSON in both output modes.
      {"connection cloud-setup",
       &kConnectionCommand,
       {"connection", "cloud-setup", "grafana"},
       {{HttpMethod::Get, "/api/v1/connections/grafana/grafana-cloud",
         R"({"stack":"acme","usages":[{"name":"metrics","state":"linked"}]})"}}},
  };
  for (const char* action : {"pause", "resume", "advance", "abort", "approve", "start-stage"}) {
    cases.push_back(
        {std::string("rollout ") + action,
         &kRolloutCommand,
         {"rollout", action, "RO-3", "--reason", "r"},
         {{HttpMethod::Post, std::string("/api/v1/rollouts/RO-3/") + action, R"({"number":"3","state":"paused"})"}}});
  }
  return cases;
}

TEST(TerminalSafety, CommandsShowHostileRepliesEscaped) {
  for (const CommandCase& c : command_cases()) {
    bool hostile_shown = false;
    for (const Variant& variant : variants(kHostileText, c.blocks, {})) {
      if (variant.name == "member names") continue;  // names the commands look members up by
      const Outcome clean = run_case(c, variant.clean);
      const Outcome hostile = run_case(c, variant.hostile);
      const std::string what = c.name + ", " + variant.name;
      ASSERT_EQ(clean.status, 0) << what << ": " << clean.error;
      EXPECT_EQ(hostile.status, 0) << what << ": " << hostile.error;
      expect_safe(what + ", standard output", clean.out, hostile.out);
      expect_safe(what + ", standard error", clean.err, hostile.err);
      hostile_shown = hostile_shown || shows_escapes(hostile.out);
    }
    EXPECT_TRUE(hostile_shown) << c.name;
  }
}

}  // namespace
}  // namespace qm::commands
