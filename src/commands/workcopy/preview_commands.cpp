/*
 * These are the handlers for the validate, render, explain and impact commands. Each one builds a
 * request body with overlay_request_body, which holds the base revision of the working copy found
 * from the working directory plus the changes made against it. The handler posts that body to a
 * /api/v1/preview endpoint and prints the reply. render and explain also name a target agent,
 * which pick_target_agent chooses from the host's agents. The ArgList functions bind each ArgSpec
 * to a field of the matching args record, and each CommandRecord ties a name and help text to its
 * run function and argument list.
 */
#include "commands/workcopy/preview_commands.h"

#include <set>

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_lists.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/explain_views.h"
#include "commands/workcopy/preview_args.h"
#include "commands/workcopy/spec_views.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/error.h"
#include "working_copy/copy_lock.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using core::Json;
using working_copy::WorkingCopy;

namespace {

// The std::set resolves each typed path against the working copy, removes duplicates and sorts
// them. Every path is checked for existence before any request is sent. The command exits 3 when
// the reply's "ok" is not true, and 0 otherwise.
int run_validate(const ValidateArgs& args, CommandContext& ctx) {
  Json body = overlay_request_body(ctx, false);
  std::optional<WorkingCopy> working_copy = working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  std::set<std::string> filters;
  // Outside a working copy, typed paths cannot be resolved, so they are refused. Without paths,
  // the request still goes out with only the levels.
  if (!working_copy) {
    if (!args.paths.empty()) throw message_error("paths need a working copy");
  } else {
    for (const std::string& typed : args.paths) {
      filters.insert(working_copy::working_copy_path(*working_copy, ctx.working_dir, typed));
    }
    for (const std::string& path : filters) {
      if (ctx.system.files->stat(working_copy->root / path, true).type == platform::FileType::Missing) {
        throw core::UsageError(fmt::format("{} does not exist in the working copy", path));
      }
    }
  }
  body["levels"] = Json::array({"syntax", "spec", "schema"});
  Json reply = api::post_json(ctx.api(), "/api/v1/preview/validate", body);
  const bool passed = is_true_member(reply, "ok");
  print_validation(ctx, reply, std::vector<std::string>(filters.begin(), filters.end()), passed);
  // 3 marks a failed validation, so it stays apart from errors that are thrown.
  return passed ? 0 : 3;
}

// The status is 3 only when some diagnostic is an Error and the reply has no artifact_hash. An
// error diagnostic that comes with a hash still returns 0. In JSON mode the whole reply is printed
// instead of the content and the diagnostics.
int run_render(const RenderArgs& args, CommandContext& ctx) {
  Json body = overlay_request_body(ctx, args.base);
  body["target"] = pick_target_agent(ctx, args.host, args.kind, args.version);
  Json reply = api::post_json(ctx.api(), "/api/v1/preview/render", body);
  const std::vector<core::Diagnostic> diagnostics = core::array_items(member_or_null(reply, "diagnostics"));
  const bool has_error = std::any_of(diagnostics.begin(), diagnostics.end(),
                                     [](const core::Diagnostic& d) { return d.severity == core::Severity::Error; });
  const int status = has_error && member_or_null(reply, "artifact_hash").is_null() ? 3 : 0;
  if (ctx.json) {
    print_json(ctx, reply);
    return status;
  }
  if (const Json* content = find_member(reply, "content"); content && content->is_string()) {
    write_stdout(ctx, file_text(content->get_ref<const std::string&>()));
  }
  // Diagnostics go to stderr, one per line, after the content on stdout, so the rendered text
  // alone can be redirected.
  for (const core::Diagnostic& diagnostic : diagnostics) eprint_line(ctx, format_diagnostic_line(diagnostic));
  return status;
}

// No version is passed, so the target is an agent of the host, chosen as in pick_target_agent. The
// key travels as "path", and the result is always 0 unless a call throws.
int run_explain(const ExplainArgs& args, CommandContext& ctx) {
  Json body = overlay_request_body(ctx, args.base);
  body["target"] = pick_target_agent(ctx, args.host, args.kind, std::nullopt);
  body["path"] = args.key;
  print_explain(ctx, api::post_json(ctx.api(), "/api/v1/preview/explain", body));
  return 0;
}

// The --by keys are joined again with commas into a single group_by member. For example, --by
// owner,stage --by version gives "owner,stage,version". Without --by the member is left out.
int run_impact(const ImpactArgs& args, CommandContext& ctx) {
  Json body = overlay_request_body(ctx, false);
  if (!args.by.empty()) {
    std::string group_by;
    for (const std::string& key : args.by) group_by += (group_by.empty() ? "" : ",") + key;
    body["group_by"] = group_by;
  }
  print_impact(ctx, api::post_json(ctx.api(), "/api/v1/preview/impact", body), args.by);
  return 0;
}

}  // namespace

// Outside a working copy the body is an empty object. Inside one, the copy is read again while the
// read lock is held, because the first lookup happened before the lock and another run may have
// changed it since then.
Json overlay_request_body(CommandContext& ctx, bool base_only) {
  Json body = Json::object();
  std::optional<WorkingCopy> working_copy = working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  if (!working_copy) return body;
  // Read while no other run changes the files, then sent.
  const working_copy::CopyLock reading = working_copy::read_files(*ctx.system.files, working_copy->root);
  working_copy = reread_working_copy(*ctx.system.files, working_copy->root);
  // The changes of a working copy whose rebase is unfinished are partly the
  // server's; the base alone is still the base.
  if (!base_only) refuse_unfinished_move(ctx, *working_copy);
  body["base_revision"] = working_copy->base.revision;
  body["changes"] =
      base_only ? Json::array()
                : Json(working_copy::files_to_json(working_copy::compute_overlay(*ctx.system.files, *working_copy)));
  return body;
}

// Only core::Error is turned into nullopt. Any other exception still propagates to the caller.
std::optional<core::Diagnostic> try_diagnostic_from_value(const Json& value) {
  try {
    return core::diagnostic_from_json(value);
  } catch (const core::Error&) {
    return std::nullopt;
  }
}

// The host's "agents" member is used only when it is an array; otherwise the host counts as having
// no agents. If no kind is given, every agent must share one kind.
Json pick_target_agent(CommandContext& ctx, const std::string& host, std::optional<core::AgentKind> kind,
                       const std::optional<std::string>& version) {
  Json reply = api::get_json(ctx.api(), "/api/v1/hosts/" + api::arg_path_segment(host));
  std::vector<Json> agents;
  if (const Json* list = find_member(reply, "agents"); list && list->is_array()) {
    agents.assign(list->begin(), list->end());
  }
  std::string kind_name;
  if (kind) {
    kind_name = core::agent_kind_name(*kind);
  } else {
    std::vector<std::string> kinds = item_kinds(agents);
    std::set<std::string> distinct(kinds.begin(), kinds.end());
    if (distinct.empty()) throw core::UsageError(fmt::format("host {} has no agents; give --kind", host));
    if (distinct.size() > 1) throw core::UsageError(fmt::format("host {} has several agent kinds; give --kind", host));
    kind_name = *distinct.begin();
  }
  std::vector<const Json*> matching = select_by_kind(agents, kind_name);
  // A single agent of that kind with no version asked for is targeted by its id. With two agents
  // of the kind, or with --version, the target is the host name, the kind and the version, which
  // is null when none is given.
  if (!version && matching.size() == 1) return Json{{"agent_id", member_or_null(*matching.front(), "id")}};
  return Json{{"host", member_or_null(reply, "name")},
              {"agent_kind", kind_name},
              {"agent_version", version ? Json(*version) : Json(nullptr)}};
}

namespace {

// Every --by value split at ",", in order.
std::vector<std::string> group_keys(ArgValues& values) {
  std::vector<std::string> keys;
  for (const std::string& value : values.all()) {
    for (std::size_t start = 0;;) {
      std::size_t comma = value.find(',', start);
      keys.push_back(value.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return keys;
}

ArgList<ValidateArgs> validate_args() {
  return {arg<&ValidateArgs::paths>(
      ArgSpec::positional_arg("paths", "PATHS", "Only report diagnostics of these files").take_all())};
}

// A kind is read by parse_agent_kind, which knows every name: the parser
// has checked the value against the same list.
ArgList<RenderArgs> render_args() {
  return {arg<&RenderArgs::host>(ArgSpec::positional_arg("host", "HOST", "").require()),
          arg<&RenderArgs::kind>(ArgSpec::option("kind", "kind", "KIND", "Agent kind (default: the host's only agent)")
                                     .value_list(kAgentKindNames),
                                 parse_agent_kind),
          arg<&RenderArgs::version>(
              ArgSpec::option("version", "version", "VERSION", "Render for a hypothetical agent of this version")),
          arg<&RenderArgs::base>(ArgSpec::flag("base", "base", "Preview the base alone, without the overlay"))};
}

ArgList<ExplainArgs> explain_args() {
  return {arg<&ExplainArgs::host>(ArgSpec::positional_arg("host", "HOST", "").require()),
          arg<&ExplainArgs::key>(
              ArgSpec::positional_arg("key", "KEY",
                                      "Instance key, optionally with an option path: inputs.cpu.options.percpu")
                  .require()),
          arg<&ExplainArgs::kind>(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames),
                                  parse_agent_kind),
          arg<&ExplainArgs::base>(ArgSpec::flag("base", "base", "Explain the base alone, without the overlay"))};
}

// Binding with arg_read_by passes every --by value through group_keys, so ImpactArgs::by already
// holds the split keys.
ArgList<ImpactArgs> impact_args() {
  return {arg_read_by<&ImpactArgs::by>(
      ArgSpec::option("by", "by", "BY", "Group by these keys, e.g. owner,stage,version").append(), group_keys)};
}

}  // namespace

// All four commands are leaves that call the server and are marked Effect::RemoteRead. The leaf
// template pairs each run function with the ArgList that fills its args record.
constinit const CommandRecord kValidateCommand{"validate", "L0\u2013L2 diagnostics of the base plus the overlay",
                                               Server::Called, Shape::Leaf,
                                               leaf<run_validate, Effect::RemoteRead, validate_args>};

constinit const CommandRecord kRenderCommand{"render", "Render the config of a host's agent", Server::Called,
                                             Shape::Leaf, leaf<run_render, Effect::RemoteRead, render_args>};

constinit const CommandRecord kExplainCommand{"explain", "Provenance of an instance or option", Server::Called,
                                              Shape::Leaf, leaf<run_explain, Effect::RemoteRead, explain_args>};

constinit const CommandRecord kImpactCommand{"impact", "The impact set and the approval requirements that would apply",
                                             Server::Called, Shape::Leaf,
                                             leaf<run_impact, Effect::RemoteRead, impact_args>};

}  // namespace qm::commands
