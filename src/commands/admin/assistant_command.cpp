#include "commands/admin/assistant_command.h"

#include <optional>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kProviders = "/api/v1/assistant/providers";

int run(const providers::Get&, CommandContext& ctx) {
  print_assistant_providers(ctx, api::get_json(ctx.api(), kProviders));
  return 0;
}

int run(const providers::Set& set, CommandContext& ctx) {
  Json list = read_json_file(ctx, resolve_user_path(ctx, set.file));
  if (list.is_array()) list = Json{{"items", std::move(list)}};
  // The entity tag of the list as it is now; the PUT replaces only that.
  const api::Response current =
      api::send_checked(ctx.api(), api::new_request(api::HttpMethod::Get, std::string(kProviders)));
  api::Request put = api::with_json_body(api::new_request(api::HttpMethod::Put, std::string(kProviders)), list);
  if (std::optional<std::string> tag = api::find_header(current.headers, "etag")) {
    put = api::add_header(std::move(put), "if-match", std::move(*tag));
  }
  const api::Response replaced = api::send_checked(ctx.api(), std::move(put));
  const Json reply = core::parse_json(replaced.body).value_or(Json(nullptr));
  const Json* items = find_member(reply, "items");
  const std::size_t count = items && items->is_array() ? items->size() : 0;
  return print_done(ctx, reply, fmt::format("set {} provider(s)", count));
}

int run(const assistant::Providers& providers, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, providers.command);
}

ProvidersCommand providers_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "get") return providers::Get{};
  if (name == "set") return providers::Set{sub.take_required("file")};
  unknown_subcommand(matches, name);
}

}  // namespace

CommandSpec augment_assistant_command(CommandSpec command) {
  CommandSpec providers = group_spec("providers", "LLM providers");
  providers.add(subcommand_spec("get", "The providers"));
  providers.add(subcommand_spec("set", "Replace the provider list from a JSON file ({\"items\": [...]})")
                    .add(ArgSpec::positional_arg("file", "FILE", "").path_value().require()));
  command.add(std::move(providers));
  return command;
}

AssistantCommand assistant_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "providers") return assistant::Providers{providers_command_from_matches(sub)};
  unknown_subcommand(matches, name);
}

int run_assistant_command(AssistantCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

constinit const CommandRecord kAssistantCommand =
    command_record<augment_assistant_command, assistant_command_from_matches, run_assistant_command>(
        "assistant", "Assistant settings", Server::Called, Shape::Group);

}  // namespace qm::commands
