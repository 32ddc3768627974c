/*
 * Tests the `commands` listing at three levels: the row and JSON converters against hand-built
 * entries, the handler's output against the same builders, and the whole catalog against golden
 * files. TestContext captures stdout and stderr, and it can make the output stream fail. The
 * registry test pins the grammar's rules for every entry. Its usage lines start with the program
 * and command name. Its assistant flag follows effect and name. Global and help arguments are
 * never repeated in a command's own arguments.
 */
#include "commands/root/commands_cmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "commands/root/grammar.h"
#include "commands/testing/test_context.h"
#include "core/error.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::TestContext;

// The two flags go in the field order of CommandsArgs: json first, then assistant.
int run(TestContext& t, bool json, bool assistant) {
  return run_commands_command(CommandsArgs{json, assistant}, t.ctx);
}

TEST(CommandsTable, OneRowPerEntryAndAnEmptyAboutEndsTheLine) {
  std::vector<CommandEntry> entries = {
      {"agent show", Effect::RemoteRead, "Detail of one agent", "quillctl agent show <HOST>", {}, true},
      {"agent diagnostics list", Effect::RemoteRead, "", "quillctl agent diagnostics list", {}, true},
      {"pin create", Effect::RemoteWrite, "Pin agents", "quillctl pin create", {}, false},
  };
  // Columns are padded to the widest cell plus two spaces. "agent diagnostics list" has 22
  // characters, so COMMAND is 24 wide. When the about text is empty, the line ends right after the
  // effect.
  EXPECT_EQ(render_table({"COMMAND", "EFFECT", "PURPOSE"}, commands_table_rows(entries)),
            "COMMAND                 EFFECT        PURPOSE\n"
            "agent show              remote-read   Detail of one agent\n"
            "agent diagnostics list  remote-read\n"
            "pin create              remote-write  Pin agents\n");
}

TEST(CommandsJson, EntryAndArgumentForms) {
  // The fields are name, long, short, positional, required, takes_value, multiple, values, default
  // and help.
  CommandArg positional{"paths", std::nullopt, std::nullopt, true, false, true, true, {}, std::nullopt, "Files"};
  // The compact form writes keys in alphabetical order, so the expected strings follow that order
  // and not the order of insertion.
  EXPECT_EQ(core::to_compact_json(arg_to_json(positional)),
            R"({"help":"Files","multiple":true,"name":"paths","positional":true,"required":false,)"
            R"("takes_value":true})");
  CommandArg output{"output", "output", 'o', false, false, true, false, {"table", "json"}, "table", "Format"};
  EXPECT_EQ(core::to_compact_json(arg_to_json(output)),
            R"({"default":"table","help":"Format","long":"output","multiple":false,"name":"output",)"
            R"("positional":false,"required":false,"short":"o","takes_value":true,"values":["table","json"]})");
  CommandEntry entry{"validate", Effect::RemoteRead, "", "quillctl validate [OPTIONS] [PATHS]...", {positional}, true};
  EXPECT_EQ(core::to_compact_json(entry_to_json(entry)),
            R"({"about":"","args":[{"help":"Files","multiple":true,"name":"paths","positional":true,)"
            R"("required":false,"takes_value":true}],"assistant":true,"effect":"remote-read","name":"validate",)"
            R"("usage":"quillctl validate [OPTIONS] [PATHS]..."})");
  EXPECT_EQ(effect_to_json(Effect::RemoteStage), Json("remote-stage"));
}

TEST(CommandsJson, TheDocument) {
  const std::string globals =
      R"([{"default":"table","help":"Output format: tables for people, or the API response unchanged",)"
      R"("long":"output","multiple":false,"name":"output","positional":false,"required":false,"short":"o",)"
      R"("takes_value":true,"values":["table","json"]},)"
      R"({"help":"Print the operation id instead of waiting for long operations","long":"no-wait",)"
      R"("multiple":false,"name":"no_wait","positional":false,"required":false,"takes_value":false},)"
      R"({"help":"Context to use instead of the current one","long":"context","multiple":false,)"
      R"("name":"context","positional":false,"required":false,"takes_value":true}])";
  for (bool assistant : {false, true}) {
    Json document = registry_json(assistant);
    // "commands" sorts before "global_args", "program" and "version", so it is the first key of
    // the document.
    EXPECT_EQ(document.begin().key(), "commands");
    EXPECT_EQ(document["program"], assistant ? "qm" : "quillctl");
    EXPECT_EQ(document["version"], "1.0.0-rc.4");
    // The global arguments appear in the root's order: output, no_wait, context. no_wait is a
    // flag, so it has no values or default.
    EXPECT_EQ(core::to_compact_json(document["global_args"]), globals);
    std::vector<CommandEntry> entries = assistant ? assistant_entries() : registry_entries();
    ASSERT_EQ(document["commands"].size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(document["commands"][i], entry_to_json(entries[i]));
      if (assistant) {
        EXPECT_EQ(document["commands"][i]["assistant"], true);
      }
      // Every usage line starts with the full program name, even in the document that names the
      // assistant's program.
      EXPECT_EQ(document["commands"][i]["usage"].get<std::string>().rfind("quillctl ", 0), 0u);
    }
  }
}

TEST(CommandsCommand, PrintsTheTableOrTheDocumentWhateverTheOutputFormat) {
  for (bool json_mode : {false, true}) {
    for (bool assistant : {false, true}) {
      TestContext t;
      // Every combination of the context's json setting and the assistant flag must give the same
      // text as the builders produce directly.
      t.ctx.json = json_mode;  // --output json plays no part
      EXPECT_EQ(run(t, false, assistant), 0);
      std::vector<CommandEntry> entries = assistant ? assistant_entries() : registry_entries();
      EXPECT_EQ(t.out->text, render_table({"COMMAND", "EFFECT", "PURPOSE"}, commands_table_rows(entries)));
      EXPECT_EQ(t.err->text, "");

      TestContext j;
      j.ctx.json = json_mode;
      EXPECT_EQ(run(j, true, assistant), 0);
      // print_json adds a newline after the pretty form.
      EXPECT_EQ(j.out->text, core::to_pretty_json(registry_json(assistant)) + "\n");
    }
  }
}

// Golden files are read from the commands folder of the test-data directory. Changing any
// command's name, about text, usage or arguments means updating them.
std::string golden(const std::string& name) {
  return platform::testing::read_file(std::filesystem::path(QM_TESTDATA_DIR) / "commands" / name);
}

// The whole catalog, pinned: every command's name, effect and about text in
// the table; its usage line and every argument in the JSON documents.
TEST(CommandsCommand, TheCatalogAsItStands) {
  struct Case {
    const char* golden;
    bool json;
    bool assistant;
  } cases[] = {
      {"catalog.txt", false, false},
      {"catalog.json", true, false},
      {"catalog-assistant.json", true, true},
  };
  for (const Case& c : cases) {
    TestContext t;
    EXPECT_EQ(run(t, c.json, c.assistant), 0);
    EXPECT_EQ(t.out->text, golden(c.golden)) << c.golden;
  }
}

TEST(CommandsCommand, AFailedWriteIsTheCommandsError) {
  TestContext t;
  // With stdout failing, both the table path and the JSON path throw core::Error instead of
  // returning a status.
  t.out->failing = true;
  EXPECT_THROW(run(t, false, false), core::Error);
  EXPECT_THROW(run(t, true, false), core::Error);
}

TEST(Registry, TheGrammarAsItStands) {
  std::vector<CommandEntry> entries = registry_entries();
  // There must be at least four entries, because the first four are checked by name below.
  ASSERT_GE(entries.size(), 4u);
  std::vector<std::string> listed;
  for (const CommandEntry& entry : entries) listed.push_back(entry.name);
  auto find = [&entries](std::string_view name) -> const CommandEntry& {
    return *std::find_if(entries.begin(), entries.end(), [&](const CommandEntry& entry) { return entry.name == name; });
  };
  // A group lists only its rows, so context appears as "context list" and "context use".
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 4),
            (std::vector<std::string>{"login", "context list", "context use", "commands"}));
  for (const CommandEntry& entry : entries) {
    EXPECT_EQ(entry.usage.rfind("quillctl " + entry.name, 0), 0u) << entry.usage;
    EXPECT_EQ(entry.usage.find("Usage: "), std::string::npos);
    // An entry is offered to the assistant only when it is not a remote write and is not one of
    // the four commands of the client itself.
    EXPECT_EQ(entry.assistant, entry.effect != Effect::RemoteWrite && entry.name != "login" &&
                                   entry.name != "commands" && entry.name != "context use" &&
                                   entry.name != "context list")
        << entry.name;
    for (const CommandArg& arg : entry.args) {
      // The global options and help never appear among a command's own arguments.
      EXPECT_NE(arg.name, "output");
      EXPECT_NE(arg.name, "no_wait");
      EXPECT_NE(arg.name, "context");
      EXPECT_NE(arg.long_name, "help");
      // The parser's own -V/--version flag is not listed; a command's own
      // --version VERSION option (the tools' agent version) is.
      if (arg.long_name == "version") {
        EXPECT_TRUE(arg.takes_value) << entry.name;
        EXPECT_NE(arg.short_name, 'V') << entry.name;
      }
    }
  }
  // render's own --version option takes a value and must be listed.
  const std::vector<CommandArg>& render_args = find("render").args;
  EXPECT_TRUE(std::any_of(render_args.begin(), render_args.end(),
                          [](const CommandArg& arg) { return arg.long_name == "version" && arg.takes_value; }));
  for (std::string_view name : {"login", "context use", "context list", "commands"}) {
    EXPECT_FALSE(find(name).assistant) << name;
  }
  EXPECT_EQ(find("context use").usage, "quillctl context use [OPTIONS] <NAME>");
  std::vector<CommandEntry> offered = assistant_entries();
  for (const CommandEntry& entry : offered) EXPECT_TRUE(entry.assistant) << entry.name;
}

}  // namespace
}  // namespace qm::commands
