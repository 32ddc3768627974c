/*
 * Checks how registry_entries_of turns a command tree into a flat list of entries. A small tree
 * made with the command and group helpers gives the shapes to tell apart, and the tests read back
 * each entry's name, order, effect, usage line and arguments. The global options are taken from
 * the tree of build_cli_command and are kept apart from a command's own arguments by
 * global_command_args and command_args. A runnable command left without an effect must make the
 * registry throw a core::Error that names it.
 */
#include "commands/registry/registry.h"

#include <gtest/gtest.h>

#include <optional>

#include "commands/root/grammar.h"
#include "core/error.h"

namespace qm::commands {
namespace {

// Every command made here gets the RemoteRead effect unless the caller passes another one; passing
// std::nullopt leaves the spec with no effect, which group relies on and which the last test uses
// to make the registry throw.
CommandSpec command(std::string name, std::string about = {}, std::optional<Effect> effect = Effect::RemoteRead) {
  CommandSpec spec;
  spec.name = std::move(name);
  spec.about = std::move(about);
  spec.effect = effect;
  return spec;
}

// A group that needs a subcommand: no effect of its own.
CommandSpec group(std::string name, std::string about = {}) {
  // The spec starts out with no effect, and group() then marks it as needing a subcommand;
  // together these keep it out of the entries, as the listing test expects for "agent", "agent
  // diagnostics" and "tenant".
  CommandSpec spec = command(std::move(name), std::move(about), std::nullopt);
  spec.group();
  return spec;
}

// A small tree with the shapes the registry must tell apart: a leaf with
// arguments, a command whose subcommand is optional, groups nested two
// deep, and a group with one subcommand.
CommandSpec sample_root() {
  // The root gets the global options here, so EntryFields can check that no entry's args include
  // them.
  CommandSpec root = augment_global(group("quillctl"));
  CommandSpec hosts = command("hosts", "Hosts with their labels");
  hosts.add(ArgSpec::option("selector", "selector", "SELECTOR", "Label selector"));
  // This option differs from "selector" in its value list and its repeat setting, and both show up
  // in the expected CommandArg: the list becomes the four agent kind names, and the seventh field
  // becomes true.
  hosts.add(ArgSpec::option("kind", "kind", "KIND", "Agent kinds").value_list(kAgentKindNames).append());
  // Hidden, so it is left out of hosts.args even though it is declared on the command.
  hosts.add(ArgSpec::flag("secret", "secret", "not listed").hide());
  root.add(std::move(hosts));
  CommandSpec agents = command("agents", "Agent instances");
  // "agents" keeps its own effect while having a subcommand, so both "agents" and "agents summary"
  // are runnable and both are listed.
  agents.add(command("summary", "Counts"));
  root.add(std::move(agents));
  CommandSpec agent = group("agent", "One agent instance");
  CommandSpec show = command("show", "Detail");
  show.add(ArgSpec::positional_arg("host", "HOST", "Host name").require());
  agent.add(std::move(show));
  CommandSpec diagnostics = group("diagnostics");
  CommandSpec request = command("request", "Ask for a bundle", Effect::RemoteWrite);
  request.add(ArgSpec::positional_arg("host", "HOST", "").require());
  request.add(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames));
  diagnostics.add(std::move(request));
  diagnostics.add(command("list"));
  agent.add(std::move(diagnostics));
  root.add(std::move(agent));
  CommandSpec tenant = group("tenant", "The tenant");
  tenant.add(command("show", "Limits and usage"));
  root.add(std::move(tenant));
  return root;
}

// Keeps the entries' order, so comparing the result checks both the set of names and their
// depth-first order.
std::vector<std::string> names(const std::vector<CommandEntry>& entries) {
  std::vector<std::string> out;
  for (const CommandEntry& entry : entries) out.push_back(entry.name);
  return out;
}

// Throws instead of returning a reference to nothing; gtest reports the uncaught exception as a
// failure of the test that called it.
const CommandEntry& find(const std::vector<CommandEntry>& entries, std::string_view name) {
  for (const CommandEntry& entry : entries) {
    if (entry.name == name) return entry;
  }
  throw std::runtime_error("no entry " + std::string(name));
}

// The names are checked in the order the enum values are listed here, one name per effect.
TEST(Effects, Names) {
  std::vector<std::string_view> all;
  for (Effect effect : {Effect::LocalRead, Effect::LocalStage, Effect::RemoteRead, Effect::RemoteStage,
                        Effect::RemoteRun, Effect::RemoteWrite}) {
    all.push_back(effect_name(effect));
  }
  EXPECT_EQ(all, (std::vector<std::string_view>{"local-read", "local-stage", "remote-read", "remote-stage",
                                                "remote-run", "remote-write"}));
}

TEST(Registry, ListsRunnableCommandsDepthFirstAndSkipsGroupsThatNeedASubcommand) {
  // Parents come before their children, and the path words are joined with spaces. The root and
  // every group made with group() are left out because they have no effect of their own.
  std::vector<CommandEntry> entries = registry_entries_of(sample_root());
  EXPECT_EQ(names(entries),
            (std::vector<std::string>{"hosts", "agents", "agents summary", "agent show", "agent diagnostics request",
                                      "agent diagnostics list", "tenant show"}));
}

TEST(Registry, EntryFields) {
  std::vector<CommandEntry> entries = registry_entries_of(sample_root());
  const CommandEntry& request = find(entries, "agent diagnostics request");
  EXPECT_EQ(request.effect, Effect::RemoteWrite);
  EXPECT_FALSE(request.assistant);
  EXPECT_EQ(request.about, "Ask for a bundle");
  // The usage line starts from the root's name and the command's full path, adds [OPTIONS] because
  // "request" has an option, and adds <HOST> for the required positional.
  EXPECT_EQ(request.usage, "quillctl agent diagnostics request [OPTIONS] <HOST>");

  const CommandEntry& hosts = find(entries, "hosts");
  EXPECT_EQ(hosts.effect, Effect::RemoteRead);
  EXPECT_TRUE(hosts.assistant);
  // Only the command's own arguments: neither the global options nor the
  // hidden one.
  std::vector<CommandArg> expected = {
      {"selector", "selector", std::nullopt, false, false, true, false, {}, std::nullopt, "Label selector"},
      {"kind",
       "kind",
       std::nullopt,
       false,
       false,
       true,
       true,
       {"telegraf", "elastic-agent", "quillmesh-agent", "vector"},
       std::nullopt,
       "Agent kinds"},
  };
  // Compares the whole argument list, so an added global option or the hidden flag would also make
  // this fail.
  EXPECT_EQ(hosts.args, expected);

  const CommandEntry& show = find(entries, "agent show");
  ASSERT_EQ(show.args.size(), 1u);
  // A positional has no long spelling and no short letter, so the second and third fields are
  // std::nullopt; its require() is why the fourth and fifth fields are true here, unlike the
  // options above.
  EXPECT_EQ(show.args[0],
            (CommandArg{"host", std::nullopt, std::nullopt, true, true, true, false, {}, std::nullopt, "Host name"}));
  // A command built without an about text lists it as an empty string.
  EXPECT_EQ(find(entries, "agent diagnostics list").about, "");
}

TEST(Registry, GlobalArguments) {
  // Uses the real root, so these expectations follow the global options that the program itself
  // declares.
  CommandSpec root = build_cli_command();
  // Only the options of the root come back here, with the "output" option's short letter 'o', its
  // two choices and its default "table".
  std::vector<CommandArg> globals = global_command_args(root.args);
  std::vector<CommandArg> expected = {
      {"output",
       "output",
       'o',
       false,
       false,
       true,
       false,
       {"table", "json"},
       "table",
       "Output format: tables for people, or the API response unchanged"},
      {"no_wait",
       "no-wait",
       std::nullopt,
       false,
       false,
       false,
       false,
       {},
       std::nullopt,
       "Print the operation id instead of waiting for long operations"},
      {"context",
       "context",
       std::nullopt,
       false,
       false,
       true,
       false,
       {},
       std::nullopt,
       "Context to use instead of the current one"},
  };
  EXPECT_EQ(globals, expected);
  // The root has no arguments of its own apart from the globals.
  EXPECT_TRUE(command_args(root.args).empty());
}

TEST(Registry, ARunnableCommandWithoutAnEffectStopsTheRegistry) {
  CommandSpec root = sample_root();
  // Not a group and without an effect, so the registry sees a runnable command that declares no
  // effect.
  CommandSpec agent = command("frobnicate", "", std::nullopt);
  root.add(std::move(agent));
  try {
    registry_entries_of(root);
    // Reached only if registry_entries_of returned normally.
    FAIL() << "no error";
  } catch (const core::Error& error) {
    // The error chain names the command by its path, here just "frobnicate".
    EXPECT_EQ(error.chain(), "command frobnicate has no effect: its row declares none");
  }
}

}  // namespace
}  // namespace qm::commands
