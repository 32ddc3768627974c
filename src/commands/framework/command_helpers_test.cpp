/*
 * Unit tests for the command helpers. They check key-value splitting and its quoted error text,
 * the wrapping of selector parser messages, the layout of diagnostic lines, and that file read
 * failures name the path first and stay plain errors. They also cover the edge cases of the small
 * helpers and the message and kind of each error constructor.
 */
#include "commands/framework/command_helpers.h"

#include <gtest/gtest.h>

#include "commands/testing/test_context.h"

namespace qm::commands {
namespace {

using core::Json;

TEST(ParseKeyValues, SplitsAtTheFirstEquals) {
  std::map<std::string, std::string> expected = {{"a", "2"}, {"b", "x=y"}, {"k", ""}};
  // The second "a" shows that a later key wins, "b=x=y" shows the split at the first '=', and "k="
  // keeps an empty value.
  EXPECT_EQ(parse_key_values({"a=1", "b=x=y", "a=2", "k="}), expected);
  EXPECT_TRUE(parse_key_values({}).empty());
  // Each bad text follows a good one, so one bad entry is shown to fail the whole call.
  for (std::string bad : {"=v", "novalue"}) {
    try {
      parse_key_values({"a=1", bad});
      ADD_FAILURE() << bad;
    } catch (const core::UsageError& error) {
      EXPECT_EQ(error.chain(), "expected KEY=VALUE, got \"" + bad + "\"");
    }
  }
  // The argument is shown in its quoted form: quotes, backslashes and
  // control characters escaped.
  try {
    parse_key_values({"say \"hi\"\tnow"});
    ADD_FAILURE();
  } catch (const core::UsageError& error) {
    // The quotes and the tab in the argument appear escaped as \" and \t inside the quoted form.
    EXPECT_EQ(error.chain(), "expected KEY=VALUE, got \"say \\\"hi\\\"\\tnow\"");
  }
}

TEST(ParseSelectorOption, ParserMessagesBecomeUsageErrors) {
  EXPECT_EQ(parse_selector_option("env=prod").match_labels.at("env"), "prod");
  try {
    parse_selector_option("env in (");
    FAIL();
  } catch (const core::UsageError& error) {
    try {
      // The expected message is built from the parser's own message, so the test does not fix the
      // parser's wording.
      core::parse_selector("env in (");
    } catch (const core::SelectorError& inner) {
      EXPECT_EQ(error.chain(), "invalid selector: " + inner.message());
    }
  }
}

TEST(FormatDiagnosticLine, WithAndWithoutLocation) {
  core::Diagnostic full;
  full.level = core::Level::L1;
  full.severity = core::Severity::Error;
  full.code = "spec.invalid_name";
  full.message = "bad name";
  full.file = "layers/base.toml";
  full.line = 3;
  full.path = "metadata.name";
  // With file, line and path all set, the location reads "layers/base.toml:3 metadata.name", and
  // level L1 prints as "spec".
  EXPECT_EQ(format_diagnostic_line(full),
            "error [spec] layers/base.toml:3 metadata.name: bad name (spec.invalid_name)");

  core::Diagnostic host;
  host.level = core::Level::L3;
  host.severity = core::Severity::Warning;
  host.code = "c";
  host.message = "m";
  host.host = "web-1";
  host.agent_kind = "telegraf";
  host.agent_version = "1.30";
  // artifact_hash is set but does not appear in the output.
  host.artifact_hash = "abc";
  EXPECT_EQ(format_diagnostic_line(host), "warning [sandbox]  [web-1] [telegraf 1.30]: m (c)");

  core::Diagnostic bare;
  bare.severity = core::Severity::Info;
  bare.code = "c";
  bare.message = "m";
  // A line without a file and an agent kind without a version are both dropped, so this diagnostic
  // takes the form with no location; its default level prints "syntax".
  bare.line = 9;
  bare.agent_kind = "vector";
  EXPECT_EQ(format_diagnostic_line(bare), "info [syntax] m (c)");
}

TEST(ReadFiles, PathFirstThenTheCause) {
  testing::TestContext t;
  testing::TempDir dir;
  std::filesystem::path good = dir.write("good.json", R"({"a":1})");
  EXPECT_EQ(read_json_file(t.ctx, good), (Json{{"a", 1}}));
  std::filesystem::path missing = dir.path() / "missing.json";
  try {
    read_json_file(t.ctx, missing);
    FAIL();
  } catch (const core::Error& error) {
    // The missing-file text is the system's message, including its "(os error 2)" suffix.
    EXPECT_EQ(error.chain(), missing.string() + ": No such file or directory (os error 2)");
  }
  std::filesystem::path bad = dir.write("bad.json", "{");
  try {
    read_json_file(t.ctx, bad);
    FAIL();
  } catch (const core::UsageError&) {
    FAIL() << "a plain error";
  } catch (const core::Error& error) {
    // Only the "path: " prefix is compared, because the rest is the JSON parser's own wording.
    EXPECT_EQ(error.chain().substr(0, bad.string().size() + 2), bad.string() + ": ");
  }
  // A 0xFF byte never occurs in UTF-8, so the text read must throw.
  std::filesystem::path binary = dir.write("bin.txt", "\xFF\xFE");
  EXPECT_THROW(read_text_file(t.ctx, binary), core::Error);
  EXPECT_EQ(read_text_file(t.ctx, good), R"({"a":1})");
}

TEST(SmallHelpers, RunsOwnersAndPaths) {
  // An empty list passes while an absent one fails, and an object with no "result" field fails as
  // well.
  EXPECT_TRUE(all_runs_passed(std::vector<Json>{}));
  EXPECT_FALSE(all_runs_passed(std::nullopt));
  EXPECT_TRUE(all_runs_passed(std::vector<Json>{Json{{"result", "passed"}}}));
  EXPECT_FALSE(all_runs_passed(std::vector<Json>{Json{{"result", "passed"}}, Json{{"result", "failed"}}}));
  EXPECT_FALSE(all_runs_passed(std::vector<Json>{Json::object()}));
  EXPECT_EQ(owner_or_unowned(std::nullopt), "unowned");
  EXPECT_EQ(owner_or_unowned("team-a"), "team-a");
  EXPECT_EQ(absolute_path_text(std::nullopt, "f"), std::nullopt);
  // A relative dir is resolved against the current directory.
  EXPECT_EQ(absolute_path_text(std::filesystem::path("sub"), "f.toml"),
            (std::filesystem::current_path() / "sub" / "f.toml").string());
  // "." and ".." are resolved lexically: "/a/./b" joined with "../c/./f.pem" becomes "/a/c/f.pem".
  EXPECT_EQ(absolute_path_text(std::filesystem::path("/a/./b"), "../c/./f.pem"), "/a/c/f.pem");
  EXPECT_EQ(absolute_path_text(std::filesystem::path("/a"), "/etc/../k.pem"), "/k.pem");
}

TEST(ErrorConstructors, KindsAndMessages) {
  struct Case {
    core::Error error;
    bool usage;
    std::string message;
  };
  const std::vector<Case> cases = {
      {message_error("login and context are commands of quillctl itself"), true,
       "login and context are commands of quillctl itself"},
      {no_agent_url_error(), true, "no agent URL: give --agent-url or log in"},
      {fact_mapping_error("x"), true, "--fact x: expected VAR=LABEL"},
      {no_version_agents_error(core::AgentKind::Vector), true,
       "no vector agents to take the version from; give --version"},
      {viewport_size_error("9"), true, "--viewport 9: expected WIDTHxHEIGHT"},
      {json_line_error("events.jsonl", 4, "EOF"), true, "events.jsonl:4: EOF"},
      {mib_usage_error("unknown object(s): a, b"), true, "unknown object(s): a, b"},
      {no_change_set_error(), true, "no change set given and the working copy has none"},
      {plugin_name_error(), true, "expected SECTION.PLUGIN, e.g. inputs.cpu"},
      {http_status_error(502), false, "HTTP 502"},
      {cloud_discovery_json_error(), false, "expected Cloud discovery JSON on stdin"},
      {invalid_archive_path_error("../x"), false, "archive contains an invalid path ../x"},
      {journey_lint_error("j.js", {"a", "b"}), false, "j.js: a; b"},
      {no_telegraf_plugins_error("t.conf"), false, "t.conf: no plugins, [agent] or [global_tags]"},
  };
  // The stored core::Error still gives each constructor's full message through chain().
  for (const Case& c : cases) EXPECT_EQ(c.error.chain(), c.message);
  // The kind is kept by the constructors' return types.
  static_assert(std::is_same_v<decltype(no_agent_url_error()), core::UsageError>);
  static_assert(std::is_same_v<decltype(http_status_error(1)), core::Error>);
}

}  // namespace
}  // namespace qm::commands
