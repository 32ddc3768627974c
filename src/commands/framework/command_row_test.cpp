/*
 * Tests that command_row turns a handler and a list of member-bound argument specs into a runnable
 * subcommand. Each run builds the grammar tool > inner > copy|bare, parses a word list with
 * parse_command_line, binds the match with bind_command and calls the result with a test context.
 * The handlers only record what they got in the file-level globals and return distinct codes, 7
 * and 5, so the caller can tell which one ran. Further tests check the grammar a row produces, how
 * conversion failures surface as parser errors, and that a spec whose shape does not fit its
 * member throws when arg is built.
 */
#include "commands/framework/command_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "commands/framework/value_lists.h"
#include "commands/testing/test_context.h"

namespace qm::commands {
namespace {

// Filled through part<&Copy::target>, so its two arguments land in the row where the part stands,
// ahead of file.
struct Target {
  std::string host;
  std::optional<std::string> kind;
};

// One member for each way of filling: required text, optional text, text list, flag, integer with
// a default, optional integer, integer list, and text read by a custom reader.
struct Copy {
  Target target;
  std::string file;
  std::optional<std::string> note;
  std::vector<std::string> labels;
  bool force = false;
  std::int64_t limit = 0;
  std::optional<std::int64_t> retries;
  std::vector<std::int64_t> ports;
  std::string mode;
};

// What the handlers were given, in place of a server.
std::vector<Copy> copies;
// run_bare has no struct to record, so its runs are counted; a test resets the count before it
// reads it.
int copies_seen = 0;

// The struct is taken by value and moved into copies, so each run leaves one entry; tests clear
// the vector first.
int run_copy(Copy args, CommandContext&) {
  copies.push_back(std::move(args));
  return 7;
}
int run_bare(CommandContext&) {
  ++copies_seen;
  return 5;
}

// Converter for the integer members: any text that int64_value_error gives a reason for becomes
// the parser's invalid-value error with the reason "not a number", so stoll only sees text the
// check accepted.
std::int64_t to_int(std::string text, ArgValues& values) {
  if (int64_value_error(text)) throw values.invalid(text, "not a number");
  return std::stoll(text);
}

// host is a required positional and kind an option; both are reused by copy through the part.
ArgList<Target> target_args() {
  return {arg<&Target::host>(ArgSpec::positional_arg("host", "HOST", "").require()),
          arg<&Target::kind>(ArgSpec::option("kind", "kind", "KIND", ""))};
}

// The root is a group, and inner is a group too, so each run must name inner and then copy or
// bare.
CommandSpec tool_grammar() {
  CommandSpec root;
  root.name = "tool";
  root.group();
  std::vector<CommandSpec> rows;
  rows.push_back(command_row<run_copy>(
      "copy", "Copy a file", Effect::LocalStage,
      {part<&Copy::target>(target_args()), arg<&Copy::file>(ArgSpec::positional_arg("file", "FILE", "").require()),
       arg<&Copy::note>(ArgSpec::option("note", "note", "NOTE", "")),
       arg<&Copy::labels>(ArgSpec::option("label", "label", "LABEL", "").append()),
       arg<&Copy::force>(ArgSpec::flag("force", "force", "")),
       arg<&Copy::limit>(ArgSpec::option("limit", "limit", "LIMIT", "").default_to("10"), to_int),
       arg<&Copy::retries>(ArgSpec::option("retries", "retries", "N", ""), to_int),
       arg<&Copy::ports>(ArgSpec::option("port", "port", "PORT", "").append(), to_int),
       arg_read_by<&Copy::mode>(ArgSpec::option("mode", "mode", "MODE", ""),
                                [](ArgValues& values) { return values.one().value_or("plain"); })}));
  // A row with no argument list binds a handler that takes only the context.
  rows.push_back(command_row<run_bare>("bare", "Nothing to read", Effect::LocalRead));
  root.add(group_row("inner", "A group", std::move(rows)));
  return root;
}

// The grammar is rebuilt on every call, so only the globals carry over between runs; a value the
// converter refuses throws before any handler is called.
int run_line(std::vector<std::string> words) {
  CommandSpec root = tool_grammar();
  Matches matches = parse_command_line(root, words);
  testing::TestContext t;
  return bind_command(matches)(t.ctx);
}

// The first line gives every argument and the second only the two required ones, so copies[1]
// shows what each member gets when left out.
TEST(CommandRow, EveryMemberIsFilledFromItsOwnArgument) {
  copies.clear();
  EXPECT_EQ(run_line({"inner", "copy",    "web-01", "a.txt",   "--kind", "vector",  "--note",
                      "n",     "--label", "x",      "--label", "y",      "--force", "--retries",
                      "3",     "--port",  "80",     "--port",  "443",    "--mode",  "fast"}),
            7);
  EXPECT_EQ(run_line({"inner", "copy", "db", "b.txt"}), 7);
  ASSERT_EQ(copies.size(), 2u);
  const Copy& all = copies[0];
  EXPECT_EQ(all.target.host, "web-01");
  EXPECT_EQ(all.target.kind, "vector");
  EXPECT_EQ(all.file, "a.txt");
  EXPECT_EQ(all.note, "n");
  EXPECT_EQ(all.labels, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(all.force);
  // --limit was not given: the default "10" goes through to_int like a typed value.
  EXPECT_EQ(all.limit, 10);
  EXPECT_EQ(all.retries, 3);
  EXPECT_EQ(all.ports, (std::vector<std::int64_t>{80, 443}));
  EXPECT_EQ(all.mode, "fast");
  const Copy& least = copies[1];
  EXPECT_EQ(least.target.kind, std::nullopt);
  EXPECT_EQ(least.note, std::nullopt);
  EXPECT_TRUE(least.labels.empty());
  EXPECT_FALSE(least.force);
  EXPECT_EQ(least.retries, std::nullopt);
  // --mode was left out, so the custom reader falls back to "plain".
  EXPECT_EQ(least.mode, "plain");

  copies_seen = 0;
  EXPECT_EQ(run_line({"inner", "bare"}), 5);
  EXPECT_EQ(copies_seen, 1);
}

// A group row carries neither an effect nor a binder; only the runnable row carries them.
TEST(CommandRow, TheGrammarAndTheEffectComeFromTheRow) {
  const CommandSpec root = tool_grammar();
  const CommandSpec* inner = root.find_subcommand("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->subcommand_required);
  EXPECT_FALSE(inner->effect.has_value());
  EXPECT_FALSE(static_cast<bool>(inner->bind));
  const CommandSpec* copy = inner->find_subcommand("copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->about, "Copy a file");
  EXPECT_EQ(copy->effect, Effect::LocalStage);
  std::vector<std::string> ids;
  // The ids follow the order of the row's list, with the part's host and kind expanded at its
  // place.
  for (const ArgSpec& spec : copy->args) ids.push_back(spec.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"host", "kind", "file", "note", "label", "force", "limit", "retries", "port",
                                           "mode"}));
}

// Both runs are expected to throw CliParseError, and the handler's return is never reached.
TEST(CommandRow, ConversionsRefuseAsTheParserDoes) {
  try {
    run_line({"inner", "copy", "h", "f", "--limit", "ten"});
    ADD_FAILURE() << "a limit of ten was read";
  } catch (const CliParseError& error) {
    EXPECT_EQ(error.exit_code(), 2);
    // Only the first line of the error text is compared, because the text continues on further
    // lines.
    EXPECT_EQ(error.text().substr(0, error.text().find('\n')),
              "error: invalid value 'ten' for '--limit <LIMIT>': not a number");
  }
  try {
    // The inner group is named with no subcommand under it, which the parser reports with the
    // HelpOnBare kind.
    run_line({"inner"});
    ADD_FAILURE() << "a group without its subcommand ran";
  } catch (const CliParseError& error) {
    EXPECT_EQ(error.kind(), CliParseError::Kind::HelpOnBare);
  }
}

// Each case calls arg alone, without a row, so the mismatch is caught as soon as the argument is
// paired with its member.
TEST(CommandRow, AnArgumentThatDoesNotFitItsMemberFailsWhenTheRowIsBuilt) {
  struct Case {
    const char* name;
    std::function<void()> build;
    std::string message;
  } cases[] = {
      {"a flag into text", [] { arg<&Copy::file>(ArgSpec::flag("file", "file", "")); },
       "argument 'file' is a flag but fills a value"},
      {"a value into a bool", [] { arg<&Copy::force>(ArgSpec::option("force", "force", "F", "")); },
       "argument 'force' takes a value but fills a bool"},
      {"one value into a list", [] { arg<&Copy::labels>(ArgSpec::option("label", "label", "L", "")); },
       "argument 'label' takes one value but fills a list"},
      {"many values into one", [] { arg<&Copy::note>(ArgSpec::option("note", "note", "N", "").append()); },
       "argument 'note' takes many values but fills one"},
      {"an optional value into one that must be given",
       [] { arg<&Copy::file>(ArgSpec::positional_arg("file", "FILE", "")); },
       "argument 'file' may be left out but fills a value that must be given"},
  };
  // A case that does not throw is reported by name, and the loop goes on to the next case.
  for (const Case& c : cases) {
    try {
      c.build();
      ADD_FAILURE() << c.name;
    } catch (const std::logic_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::commands
