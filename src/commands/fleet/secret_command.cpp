#include "commands/fleet/secret_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/secret_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/framework/value_checks.h"
#include "commands/output/streams.h"
#include "core/error.h"
#include "core/unicode.h"
#include "platform/terminal.h"

namespace qm::commands {

using core::Json;

namespace {

std::string secret_path(std::string_view name) { return "/api/v1/secrets/" + api::arg_path_segment(name); }

std::string read_value_stdin(CommandContext& ctx, std::string_view name) {
  std::string text;
  if (ctx.stdin_is_terminal) {
    eprint_line(ctx, fmt::format("value of {} (end with Ctrl-D):", name));
    // What is typed is a secret: it is not shown while it is read.
    platform::EchoOff echo(*ctx.system.terminal);
    text = ctx.in->read_all();
  } else {
    text = ctx.in->read_all();
  }
  if (!core::is_valid_utf8(text)) throw core::Error("stream did not contain valid UTF-8");
  return without_final_line_end(std::move(text));
}

int set(const secret::Set& set, CommandContext& ctx) {
  // Checked before the value is read: a name that addresses no secret sends nothing.
  const std::string path = secret_path(set.name) + "/versions";
  std::string value =
      set.from_file ? read_text_file(ctx, resolve_user_path(ctx, *set.from_file)) : read_value_stdin(ctx, set.name);
  if (value.empty()) throw message_error("empty secret value");
  Json body{{"value", std::move(value)}, {"comment", set.message ? Json(*set.message) : Json(nullptr)}};
  print_secret_written(ctx, api::post_json(ctx.api(), path, body), set.name);
  return 0;
}

int disable(const secret::Disable& disable, CommandContext& ctx) {
  const std::string path = fmt::format("{}/versions/{}/disable", secret_path(disable.name), disable.version);
  Json reply = api::post_json(ctx.api(), path, Json::object());
  if (ctx.json) {
    print_json(ctx, reply);
  } else {
    print_line(ctx, fmt::format("{}: version {} disabled", disable.name, disable.version));
  }
  return 0;
}

}  // namespace

std::string without_final_line_end(std::string text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.resize(text.size() - 2);
  } else if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

CommandSpec augment_secret_command(CommandSpec command) {
  CommandSpec list = subcommand_spec("list", "Secrets with owner, current version and use; never values");
  list.add(ArgSpec::option("owner", "owner", "OWNER", ""));
  list.add(ArgSpec::flag("unset", "unset", "Only referenced secrets without a value"));
  CommandSpec show = subcommand_spec("show", "Versions and the agents that reference it");
  show.add(ArgSpec::positional_arg("name", "NAME", "").require());
  CommandSpec set = subcommand_spec("set", "Write a new version, read from stdin or a file");
  set.add(ArgSpec::positional_arg("name", "NAME", "").require());
  set.add(ArgSpec::option("from_file", "from-file", "FROM_FILE", "").path_value());
  set.add(ArgSpec::option("message", "message", "MESSAGE", "").short_form('m'));
  CommandSpec disable = subcommand_spec("disable", "Disable a version; agents fall back to the previous one");
  disable.add(ArgSpec::positional_arg("name", "NAME", "").require());
  disable.add(ArgSpec::positional_arg("version", "VERSION", "").checked(int64_value()).require());
  CommandSpec deliveries = subcommand_spec("deliveries", "Delivery audit");
  deliveries.add(ArgSpec::positional_arg("name", "NAME", "").require());
  command.add(std::move(list));
  command.add(std::move(show));
  command.add(std::move(set));
  command.add(std::move(disable));
  command.add(std::move(deliveries));
  return command;
}

SecretCommand secret_command_from_matches(Matches& matches) {
  if (matches.subcommand.empty()) throw matches.error("a subcommand is required but one was not provided");
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return secret::List{sub.take_one("owner"), sub.flag("unset")};
  if (name == "show") return secret::Show{sub.take_required("name")};
  if (name == "set") {
    secret::Set set;
    set.name = sub.take_required("name");
    set.from_file = sub.take_one("from_file");
    set.message = sub.take_one("message");
    return set;
  }
  if (name == "disable") {
    secret::Disable disable;
    disable.name = sub.take_required("name");
    disable.version = checked_int64(sub.take_required("version"));
    return disable;
  }
  if (name == "deliveries") return secret::Deliveries{sub.take_required("name")};
  throw matches.error(fmt::format("the subcommand '{}' wasn't recognized", name));
}

int run_secret_command(SecretCommand command, CommandContext& ctx) {
  return std::visit(
      [&](const auto& variant) -> int {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, secret::List>) {
          std::optional<std::string> unset;
          if (variant.unset) unset = "true";
          print_secrets(ctx, api::get_json(ctx.api(), api::with_query("/api/v1/secrets",
                                                                      {{"owner", variant.owner}, {"unset", unset}})));
          return 0;
        } else if constexpr (std::is_same_v<T, secret::Show>) {
          print_secret(ctx, api::get_json(ctx.api(), secret_path(variant.name)));
          return 0;
        } else if constexpr (std::is_same_v<T, secret::Set>) {
          return set(variant, ctx);
        } else if constexpr (std::is_same_v<T, secret::Disable>) {
          return disable(variant, ctx);
        } else {
          print_secret_deliveries(ctx, api::get_all_pages(ctx.api(), secret_path(variant.name) + "/deliveries"));
          return 0;
        }
      },
      command);
}

constinit const CommandRecord kSecretCommand =
    command_record<augment_secret_command, secret_command_from_matches, run_secret_command>(
        "secret", "Secret values", Server::Called, Shape::Group);

}  // namespace qm::commands
