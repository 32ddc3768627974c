/*
 * Runs the assistant provider commands: get prints the current list, and set replaces it with a
 * JSON file's content under the entity tag of a fresh GET. The record at the end names the group,
 * and its augment function adds both rows.
 */
#include "commands/admin/assistant_command.h"

#include <optional>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kProviders = "/api/v1/assistant/providers";

int run_assistant_providers_get(const providers::Get&, CommandContext& ctx) {
  print_assistant_providers(ctx, api::get_json(ctx.api(), kProviders));
  return 0;
}

int run_assistant_providers_set(const providers::Set& set, CommandContext& ctx) {
  Json list = read_json_file(ctx, resolve_user_path(ctx, set.file));
  // A bare array [a, b] becomes {"items": [a, b]}; any other JSON is sent as read.
  if (list.is_array()) list = Json{{"items", std::move(list)}};
  // The entity tag of the list as it is now; the PUT replaces only that.
  const api::Response current =
      api::send_checked(ctx.api(), api::new_request(api::HttpMethod::Get, std::string(kProviders)));
  api::Request put = api::with_json_body(api::new_request(api::HttpMethod::Put, std::string(kProviders)), list);
  // The tests show this lookup also matching an "ETag" header, and the tag, weak or strong, is
  // copied verbatim.
  if (std::optional<std::string> tag = api::find_header(current.headers, "etag")) {
    put = api::add_header(std::move(put), "if-match", std::move(*tag));
  }
  const api::Response replaced = api::send_checked(ctx.api(), std::move(put));
  // A body that is not JSON raises an error naming the method and path.
  const Json reply = api::decode_success_body(api::HttpMethod::Put, kProviders, replaced.body);
  const Json* items = find_member(reply, "items");
  // The count is taken from the reply, not from the file: items [1,2,3] gives 3, and a missing or
  // non-array items gives 0.
  const std::size_t count = items && items->is_array() ? items->size() : 0;
  return print_done(ctx, reply, fmt::format("set {} provider(s)", count));
}

CommandSpec augment_assistant_command(CommandSpec command) {
  command.add(group_row(
      "providers", "LLM providers",
      {command_row<run_assistant_providers_get>("get", "The providers", Effect::RemoteRead),
       command_row<run_assistant_providers_set>(
           "set", "Replace the provider list from a JSON file ({\"items\": [...]})", Effect::RemoteWrite,
           {arg<&providers::Set::file>(ArgSpec::positional_arg("file", "FILE", "").path_value().require())})}));
  return command;
}

}  // namespace

constinit const CommandRecord kAssistantCommand{"assistant", "Assistant settings", Server::Called, Shape::Group,
                                                augment_assistant_command};

}  // namespace qm::commands
