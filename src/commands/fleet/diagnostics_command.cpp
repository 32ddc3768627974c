/*
 * Runs agent diagnostics request, list and download against the host's agent of kind ElasticAgent.
 * Each run first resolves the host to that agent's API path, then sends its own request under it.
 * Download lists the agent's diagnostics, finds the action with has_action_id, fetches the bundle,
 * and names the local file from --out or through bundle_file_name. agent_diagnostics_group binds
 * the argument specs to the Request, List and Download fields that each run function receives.
 */
#include "commands/fleet/diagnostics_command.h"

#include <filesystem>

#include <fmt/format.h>

#include "api/operations.h"
#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/agent_paths.h"
#include "commands/fleet/agent_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/output/view_support.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// The host's Elastic Agent, whatever else the host runs, and its path.
std::string elastic_agent_path(CommandContext& ctx, std::string_view host) {
  // The agent is chosen by kind, so a host that also runs agents of other kinds still gives this
  // one.
  Json agent = api::resolve_host_agent(ctx.api(), host, core::AgentKind::ElasticAgent);
  return agent_path(agent, host);
}

int run_agent_diagnostics_request(const diagnostics::Request& request, CommandContext& ctx) {
  const std::string path = elastic_agent_path(ctx, request.host);
  // Without --cpu, data is an empty object rather than absent, so the body always carries both
  // data and type.
  Json data = request.cpu ? Json{{"additional_metrics", Json::array({"CPU"})}} : Json::object();
  Json reply = api::post_json(ctx.api(), path + "/actions", Json{{"type", "REQUEST_DIAGNOSTICS"}, {"data", data}});
  print_diagnostics_requested(ctx, reply, request.host);
  return 0;
}

int run_agent_diagnostics_list(const diagnostics::List& list, CommandContext& ctx) {
  const std::string path = elastic_agent_path(ctx, list.host);
  print_diagnostics_list(ctx, api::get_json(ctx.api(), path + "/diagnostics"));
  return 0;
}

int run_agent_diagnostics_download(const diagnostics::Download& download, CommandContext& ctx) {
  // Checked before anything is sent: "", "." and ".." would name another path.
  const std::string action_segment = api::arg_path_segment(download.action);
  const std::string path = elastic_agent_path(ctx, download.host);
  // The list comes first, so an unknown action ends with a message before any bundle is asked for.
  Json list = api::get_json(ctx.api(), path + "/diagnostics");
  const Json* match = nullptr;
  // A reply without an items array counts as an empty list.
  if (const Json* items = find_member(list, "items"); items && items->is_array()) {
    for (const Json& item : *items) {
      // The first matching item wins, and its file_name is the one used.
      if (has_action_id(item, download.action)) {
        match = &item;
        break;
      }
    }
  }
  if (!match) {
    throw message_error(fmt::format("no diagnostics request {} on {}", download.action, download.host));
  }
  // The bundle path uses the encoded segment: "a/b c" becomes a%2Fb%20c, while the list match
  // above compares the raw id.
  std::string bundle = api::get_bytes(ctx.api(), path + "/diagnostics/" + action_segment + "/bundle");
  const std::string name = download.out ? *download.out : bundle_file_name(*match);
  // A relative name is joined to the working directory, while an absolute --out replaces it, as
  // std::filesystem operator/ does. A missing parent directory is not created here.
  const std::filesystem::path file = ctx.working_dir / std::filesystem::path(name);
  // The bundle may hold secrets: the file is the owner's alone, and it
  // appears whole or not at all.
  ctx.system.files->write_file(file, bundle, platform::Access::Private);
  // The reply reports the written path and the bundle's byte count.
  print_bundle_written(ctx, Json{{"file", core::utf8_lossy(file.string())}, {"size", bundle.size()}});
  return 0;
}

}  // namespace

bool has_action_id(const Json& item, std::string_view wanted) {
  const Json* id = find_member(item, "action_id");
  // A numeric action_id never matches, even when its text equals wanted.
  return id && id->is_string() && id->get_ref<const std::string&>() == wanted;
}

std::string bundle_file_name(const Json& item) {
  const Json* name = find_member(item, "file_name");
  if (!name || !name->is_string()) return std::string(kDefaultBundleName);
  std::string_view text = name->get_ref<const std::string&>();
  if (std::size_t separator = text.find_last_of("/\\"); separator != std::string_view::npos) {
    text.remove_prefix(separator + 1);
  }
  // A name that ends in a separator leaves an empty final part, which falls back to the default
  // just like "." and "..".
  bool usable = !text.empty() && text != "." && text != "..";
  // Any byte below 0x20, or 0x7F, makes the name unusable; bytes from 0x80 up pass.
  for (unsigned char c : text) usable = usable && c >= 0x20 && c != 0x7F;
  return usable ? std::string(text) : std::string(kDefaultBundleName);
}

CommandSpec agent_diagnostics_group() {
  using diagnostics::Download;
  using diagnostics::List;
  using diagnostics::Request;
  // A lambda, so that each row gets its own copy of the required HOST positional.
  auto host = [] { return ArgSpec::positional_arg("host", "HOST", "").require(); };
  return group_row(
      "diagnostics", "Elastic Agent diagnostics bundles",
      {command_row<run_agent_diagnostics_request>(
           "request", "Ask the Elastic Agent on HOST for a bundle (REQUEST_DIAGNOSTICS)", Effect::RemoteWrite,
           {arg<&Request::host>(host()), arg<&Request::cpu>(ArgSpec::flag("cpu", "cpu", "Add a CPU profile"))}),
       command_row<run_agent_diagnostics_list>("list", "Requests and bundles of the Elastic Agent on HOST",
                                               Effect::RemoteRead, {arg<&List::host>(host())}),
       command_row<run_agent_diagnostics_download>(
           "download", "Download a ready bundle (secret-admin; recorded as a secret delivery)", Effect::RemoteWrite,
           {arg<&Download::host>(host()),
            arg<&Download::action>(ArgSpec::positional_arg("action", "ACTION", "The request's action id").require()),
            arg<&Download::out>(
                ArgSpec::option("out", "out", "OUT", "Output file (default: the bundle's name)").path_value())})});
}

}  // namespace qm::commands
