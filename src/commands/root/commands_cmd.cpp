/*
 * Builds the listing of the command registry for the `commands` command, either as a three-column
 * table or as one JSON document. registry_entries derives its entries from the whole grammar tree,
 * and assistant_entries filters that list on each entry's assistant flag. The table rows and the
 * JSON document are both built from these entry lists, so the two forms list the same commands in
 * the same order. In the JSON form, each entry and each of its arguments goes through
 * entry_to_json and arg_to_json, and the root's global arguments are added as a separate array.
 * The handler chooses the form from --json alone and the filter from --assistant.
 */
#include "commands/root/commands_cmd.h"

#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/root/grammar.h"

namespace qm::commands {

using core::Json;

ArgList<CommandsArgs> commands_args() {
  return {
      arg<&CommandsArgs::json>(ArgSpec::flag("json", "json", "Print the registry as JSON (for the browser assistant)")),
      arg<&CommandsArgs::assistant>(
          ArgSpec::flag("assistant", "assistant", "Only the commands the assistant's shell offers"))};
}

// The tree is built whole on each call, with every row of every command, rather than the narrowed
// tree that parse_cli uses.
std::vector<CommandEntry> registry_entries() { return registry_entries_of(build_cli_command()); }

std::vector<CommandEntry> assistant_entries() {
  std::vector<CommandEntry> entries = registry_entries();
  // erase_if keeps the surviving entries in grammar order, and an entry survives only when its
  // assistant flag is set.
  std::erase_if(entries, [](const CommandEntry& entry) { return !entry.assistant; });
  return entries;
}

Json effect_to_json(Effect effect) { return Json(std::string(effect_name(effect))); }

// Long, short, values and default are left out when they are absent or empty, so a bare positional
// yields only name, positional, required, takes_value, multiple and help. The short name is a char
// and becomes a one-character string.
Json arg_to_json(const CommandArg& arg) {
  Json json = Json::object();
  json["name"] = arg.name;
  if (arg.long_name) json["long"] = *arg.long_name;
  if (arg.short_name) json["short"] = std::string(1, *arg.short_name);
  json["positional"] = arg.positional;
  json["required"] = arg.required;
  json["takes_value"] = arg.takes_value;
  json["multiple"] = arg.multiple;
  if (!arg.values.empty()) json["values"] = arg.values;
  if (arg.default_value) json["default"] = *arg.default_value;
  json["help"] = arg.help;
  return json;
}

Json entry_to_json(const CommandEntry& entry) {
  Json args = Json::array();
  for (const CommandArg& arg : entry.args) args.push_back(arg_to_json(arg));
  return Json{{"name", entry.name},      {"effect", effect_to_json(entry.effect)},
              {"about", entry.about},    {"usage", entry.usage},
              {"args", std::move(args)}, {"assistant", entry.assistant}};
}

Json registry_json(bool assistant) {
  // The root is built a second time only to read its global arguments.
  std::vector<CommandEntry> entries = assistant ? assistant_entries() : registry_entries();
  CommandSpec root = build_cli_command();
  Json global_args = Json::array();
  for (const CommandArg& arg : global_command_args(root.args)) global_args.push_back(arg_to_json(arg));
  Json commands = Json::array();
  for (const CommandEntry& entry : entries) commands.push_back(entry_to_json(entry));
  // The version comes from kGrammarVersion, not from the version text given to parse_cli, so it
  // carries no build suffix.
  return Json{{"program", assistant ? "qm" : "quillctl"},
              {"version", std::string(kGrammarVersion)},
              {"global_args", std::move(global_args)},
              {"commands", std::move(commands)}};
}

std::vector<TableRow> commands_table_rows(const std::vector<CommandEntry>& entries) {
  std::vector<TableRow> rows;
  rows.reserve(entries.size());
  for (const CommandEntry& entry : entries) {
    rows.push_back({entry.name, std::string(effect_name(entry.effect)), entry.about});
  }
  return rows;
}

int run_commands_command(CommandsArgs args, CommandContext& ctx) {
  // ctx.json, the global --output, is never read: --json alone picks the document form.
  if (args.json) {
    print_json(ctx, registry_json(args.assistant));
    return 0;
  }
  std::vector<CommandEntry> entries = args.assistant ? assistant_entries() : registry_entries();
  write_stdout(ctx, render_table({"COMMAND", "EFFECT", "PURPOSE"}, commands_table_rows(entries)));
  return 0;
}

// The last field, true, keeps this command from the assistant, as the registry test requires for
// "commands".
constinit const CommandRecord kCommandsCommand{
    "commands",  "Print the command registry (names, arguments, effects)",     Server::NotCalled,
    Shape::Leaf, leaf<run_commands_command, Effect::LocalRead, commands_args>, true};

}  // namespace qm::commands
