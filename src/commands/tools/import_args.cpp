/*
 * Builds the argument specs of the import subcommands by hand and turns parsed matches back into
 * one argument record per subcommand. augment_import_command adds telegraf, vector, hiera,
 * filebeat and winlogbeat to the given import command. import_command_from_matches then reads the
 * chosen subcommand's values and fills any unset option with the same default its spec declares.
 * --precedence is checked as text by the parser through int64_text_error, so int64_of later sees
 * only accepted forms. filebeat and winlogbeat share vector's spec and record and are wrapped in
 * their own subcommand types.
 */
#include "commands/tools/import_args.h"

#include <charconv>
#include <limits>

namespace qm::commands {

namespace {

constexpr std::string_view kOwnerHelp = "Owner team of the layers";
constexpr std::string_view kSelectorHelp = "Selector of the layers, short form (default: every host)";
constexpr std::string_view kPrefixHelp = "Directory of the layers in the working copy";

// A decimal signed 64-bit integer with an optional sign, or why not.
std::optional<std::string> int64_text_error(std::string_view text) {
  // The sign is set aside for the digit check: "-" or "+" alone fails as an invalid digit, "" as
  // empty, and "1_0" at its '_'.
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (text.empty()) return "cannot parse integer from empty string";
  if (digits.empty()) return "invalid digit found in string";
  for (char c : digits) {
    if (c < '0' || c > '9') return "invalid digit found in string";
  }
  std::int64_t value = 0;
  // from_chars accepts '-' but not '+', so a negative number is converted with its sign; that
  // keeps -9223372036854775808 in range, whose magnitude alone would overflow.
  const std::string_view number = negative ? text : digits;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Only overflow is left to report: 9223372036854775808 is too large and -9223372036854775809 too
  // small.
  if (error == std::errc::result_out_of_range) {
    return negative ? "number too small to fit in target type" : "number too large to fit in target type";
  }
  return std::nullopt;
}

std::int64_t int64_of(std::string_view text) {
  // from_chars rejects a leading '+', so it is stripped; if the conversion fails, value stays 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void add_owner(CommandSpec& spec) {
  spec.add(ArgSpec::option("owner", "owner", "OWNER", std::string(kOwnerHelp)).default_to("admins"));
}

// --selector, --precedence and --prefix of every import but hiera.
void add_layer_options(CommandSpec& spec) {
  spec.add(ArgSpec::option("selector", "selector", "SELECTOR", std::string(kSelectorHelp)));
  // The default is the text "400", so it passes through the same check and conversion as a typed
  // value.
  spec.add(ArgSpec::option("precedence", "precedence", "PRECEDENCE", "").default_to("400").checked(int64_text_error));
  spec.add(ArgSpec::option("prefix", "prefix", "PREFIX", std::string(kPrefixHelp)).default_to("layers/imported"));
}

CommandSpec path_import(std::string name, std::string about) {
  CommandSpec spec = subcommand_spec(std::move(name), std::move(about));
  spec.add(ArgSpec::positional_arg("path", "PATH", "A config file or a config directory").require().path_value());
  add_owner(spec);
  add_layer_options(spec);
  return spec;
}

std::string take_or(Matches& matches, std::string_view id, std::string fallback) {
  std::optional<std::string> value = matches.take_one(id);
  return value ? std::move(*value) : std::move(fallback);
}

ImportVectorArgs vector_args(Matches& sub) {
  ImportVectorArgs args;
  args.path = sub.take_required("path");
  args.owner = take_or(sub, "owner", "admins");
  args.selector = sub.take_one("selector");
  // A value reaching here has passed int64_text_error, e.g. "+400" becomes 400.
  args.precedence = int64_of(take_or(sub, "precedence", "400"));
  args.prefix = take_or(sub, "prefix", "layers/imported");
  return args;
}

}  // namespace

CommandSpec augment_import_command(CommandSpec command) {
  CommandSpec telegraf = subcommand_spec("telegraf", "Turn a Telegraf config directory into layers");
  telegraf.add(
      ArgSpec::positional_arg("dir", "DIR", "telegraf.conf or a directory of *.conf files").require().path_value());
  // --local is optional and, like the positional DIR, is taken as a path value.
  telegraf.add(ArgSpec::option("local", "local", "LOCAL",
                               "Side-by-side mode: the config directory that stays on the hosts; its input plugins "
                               "that the import also defines are reported")
                   .path_value());
  add_owner(telegraf);
  add_layer_options(telegraf);

  CommandSpec hiera = subcommand_spec(
      "hiera", "Turn a Hiera 5 hierarchy's telegraf::* data into Telegraf layers, a precedence band per level");
  hiera.add(ArgSpec::positional_arg("dir", "DIR", "The directory with hiera.yaml (a Puppet environment or module)")
                .require()
                .path_value());
  add_owner(hiera);
  // hiera declares its own --prefix with another default instead of calling add_layer_options, so
  // it has no --selector or --precedence.
  hiera.add(ArgSpec::option("prefix", "prefix", "PREFIX",
                            "Directory of the layers in the working copy, one subdirectory per level")
                .default_to("layers/hiera"));
  // The id is facts and the flag is --fact; append() keeps every occurrence, which take_all reads
  // back in order.
  hiera.add(ArgSpec::option("facts", "fact", "VAR=LABEL",
                            "The label a fact or variable of the hierarchy's paths corresponds to, e.g. "
                            "::datacenter=dc (repeatable)")
                .append());

  command.add(std::move(telegraf));
  command.add(path_import("vector", "Turn a Vector config file or config directory into layers"));
  command.add(std::move(hiera));
  command.add(path_import("filebeat",
                          "Turn filebeat.yml, or a directory of Filebeat instances of one host, into an Elastic Agent "
                          "layer with routes"));
  command.add(path_import("winlogbeat",
                          "Turn winlogbeat.yml, or a directory of Winlogbeat instances of one host, into an Elastic "
                          "Agent layer with routes"));
  return command;
}

ImportCommand import_command_from_matches(Matches& matches) {
  // Each branch reads only the ids its spec declared, and its fallbacks repeat that spec's
  // defaults.
  auto [name, sub] = matches.take_subcommand();
  if (name == "telegraf") {
    ImportTelegrafArgs args;
    args.dir = sub.take_required("dir");
    args.local = sub.take_one("local");
    args.owner = take_or(sub, "owner", "admins");
    args.selector = sub.take_one("selector");
    args.precedence = int64_of(take_or(sub, "precedence", "400"));
    args.prefix = take_or(sub, "prefix", "layers/imported");
    return args;
  }
  if (name == "vector") return vector_args(sub);
  if (name == "hiera") {
    ImportHieraArgs args;
    args.dir = sub.take_required("dir");
    args.owner = take_or(sub, "owner", "admins");
    args.prefix = take_or(sub, "prefix", "layers/hiera");
    args.facts = sub.take_all("facts");
    return args;
  }
  // filebeat and winlogbeat parse exactly like vector and differ only in the type that wraps the
  // record.
  if (name == "filebeat") return import_subcommand::Filebeat{vector_args(sub)};
  if (name == "winlogbeat") return import_subcommand::Winlogbeat{vector_args(sub)};
  // A name that no branch knows is thrown as an error built by matches.
  throw matches.error("the subcommand '" + name + "' wasn't recognized");
}

}  // namespace qm::commands
