/*
 * Collects one entry per view function, each pairing a view with a sample JSON reply and a
 * callable that shows it through a CommandContext. The views take several shapes: some take only
 * the reply, some return a string, some are the table definitions of listings, and some need fixed
 * extra arguments. The plain, listed and rendered templates and a few lambdas turn each of these
 * into one ShowReply signature. Reply fragments that several views read are kept as string
 * constants and put together with joined, so a sample can be an agent inside a host or a list of
 * agents. all() builds the list anew on each call, and reply_views is how callers get it.
 */
#pragma once
// Every view of a server reply, family by family, each with a reply that
// shows what it reads. The tests of text-mode output run them on hostile
// replies made from these; the fuzz target of the views runs them on its
// input. Header only: the fuzz target uses it too.
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/admin/account_commands.h"
#include "commands/admin/admin_views.h"
#include "commands/connections/connection_views.h"
#include "commands/fleet/agent_views.h"
#include "commands/fleet/fleet_views.h"
#include "commands/fleet/rollout_command.h"
#include "commands/fleet/rollout_views.h"
#include "commands/fleet/secret_views.h"
#include "commands/journey/explore_reply.h"
#include "commands/journey/journey_run.h"
#include "commands/journey/journey_views.h"
#include "commands/output/listing.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "commands/tools/catalog_views.h"
#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/explain_views.h"
#include "commands/workcopy/spec_views.h"
#include "core/json.h"

namespace qm::commands::testing {

using ShowReply = std::function<void(CommandContext&, const core::Json&)>;

// One view to run: its name, a sample reply, how to show that reply, and the members that a
// changed reply must treat in a special way.
struct ReplyView {
  // The function that shows the reply, as its header declares it; words
  // after a space tell entries of one function apart.
  std::string_view name;
  // JSON text, not a parsed value; callers parse it before they show it, so every sample,
  // including the ones joined from fragments, must be one complete JSON document.
  std::string reply;
  // Writes what the view prints through the given context; the text-mode test also checks that
  // showing a reply sends no request over the transport.
  ShowReply show;
  // Members whose texts the view shows as multi-line text.
  std::set<std::string, std::less<>> blocks = {};
  // Members the view reads as names from a fixed list (a finding's level):
  // another text makes the element unreadable, and the view leaves it out.
  std::set<std::string, std::less<>> kept = {};
};

namespace reply_views_detail {

// A view that takes the reply's text and nothing else.
template <void (*View)(CommandContext&, const core::Json&)>
ShowReply plain() {
  // The lambda captures nothing, since the view is a template argument; each ShowReply made this
  // way is a small stateless callable that passes the reply on unchanged.
  return [](CommandContext& ctx, const core::Json& reply) { View(ctx, reply); };
}

// A list's view: the table of the reply's items, as every listing prints it.
template <const ListView& (*View)()>
ShowReply listed() {
  // Calls View() on each show to get the listing's table definition, then prints the reply's items
  // with print_list_reply, the same path a paged listing takes.
  return [](CommandContext& ctx, const core::Json& reply) { print_list_reply(ctx, reply, View()); };
}

// A function that renders the reply, its text written as a view would.
template <std::string (*Render)(const core::Json&)>
ShowReply rendered() {
  // The rendered string is written in one piece with write_stdout, so the check runs on exactly
  // the text Render returned.
  return [](CommandContext& ctx, const core::Json& reply) { write_stdout(ctx, Render(reply)); };
}

// Picks one member of a sample that holds several parts, so that views taking more than one Json
// argument (print_host, print_review, print_merge, render_change_set_show) can get each part from
// a single reply.
inline const core::Json& part(const core::Json& reply, std::string_view key) { return member_or_null(reply, key); }

// Parts that several replies share.
inline constexpr std::string_view kFindings =
    R"([{"level":"schema","severity":"error","code":"spec.invalid_name","message":"bad name","file":"layers/a.toml",
         "line":3,"path":"agent.interval","host":"web1","agent_kind":"telegraf","agent_version":"1.30"},
        {"level":"spec","severity":"warning","code":"route.unused","message":"unused"}])";
// One agent shared by print_agent, render_agent_show, the host detail and both agent tables, so a
// change to the agent's members reaches all of them.
inline constexpr std::string_view kAgent =
    R"({"host_name":"web1","kind":"telegraf","version":"1.30.0","id":"ag-1","external_id":"ext-1","health":"ok",
        "health_message":"fine","sync":"drift","sync_reason":"render failed",
        "desired":{"revision":12,"hash":"0123456789abcdef"},"served":{"revision":11,"hash":"fedcba9876543210"},
        "applied":{"hash":"aaaabbbbccccdddd"},"assurance":"mtls","identity_subject":"CN=web1",
        "pending_approval":true,"quarantined":true,"quarantine_reason":"leaked key",
        "last_seen_at":"2024-05-01T10:00:00.5Z","last_source_ip":"10.0.0.1","pin_id":"pin-1",
        "rollout_id":"ro-1","flags":{"debug":"on"}})";
// Holds the change set numbers as both a JSON number and a string, and one stage with one
// guardrail; used by the rollout list, detail, rendered detail and progress line.
inline constexpr std::string_view kRollout =
    R"({"number":3,"agent_kind":"telegraf","state":"halted","halt_reason":"error rate","from_revision":4,
        "to_revision":5,"current_stage":0,"policy":"default","created_at":"2024-05-01T10:00:00Z",
        "created_by":"ada","change_sets":[12,"13"],
        "stages":[{"idx":0,"name":"canary","state":"running","agents_applied":1,"agents_total":2,
                   "bake_time":"10m","guardrails":[{"name":"error_rate","value":0.5,"threshold":"1%","ok":false}]}]})";
// A complete object, shown alone by render_run_effect and also spliced after kRunStart and into
// the inventory push reply.
inline constexpr std::string_view kEffect =
    R"({"records":3,"matched":2,"hosts_created":1,"hosts_changed":2,"hosts_losing_labels":0,"agents_changed":1,
        "agents_total":4,"keys_changed":["team"],"sensitive_keys":"none","members_added":1,"members_removed":0,
        "members_pending":0,"changes":[{"host":"web1","created":true,"labels":{"team":{"before":"a","after":"b"}}}],
        "member_changes":[{"change":"add","user":"ada","team":"ops"}],"problem_count":1,
        "problems":[{"code":"dup","key":"web1","detail":"seen twice"}]})";
// Ends just after the "effect" key, so it is valid JSON only when an effect object and a closing
// brace follow, as run_text supplies.
inline constexpr std::string_view kRunStart =
    R"({"id":"run-1","state":"held","error":"too many","exceeded":["max_hosts"],"approver":"admin",
        "created_at":"2024-05-01T10:00:00Z","effect":)";
// Ends inside the diagnostics member of validation, so kFindings and two closing braces must
// follow to close validation and then the change set.
inline constexpr std::string_view kChangeSetStart =
    R"({"number":12,"title":"More agents","state":"open","external_ref":"CHG-1","author":"ada",
        "base_revision":4,"files_changed":2,"validated":true,"approved":false,"digest":"d1",
        "requirements":[{"rule":"owners","team":"ops","satisfied":true,"reason":"owns layers",
                         "satisfied_by":["bob","eve"]},{"rule":"any","pattern":"layers/*","reason":"r"}],
        "validation":{"ok":false,"diagnostics":)";
// A complete object, used as the reply of the impact views and also attached to the change set
// that render_change_set_show is given.
inline constexpr std::string_view kImpact =
    R"({"agents_changed":3,"agents_render_error":0,"distinct_artifacts":2,"by_kind":{"telegraf":3},
        "groups":[{"key":{"kind":"telegraf","env":"prod"},"count":2},{"key":{"kind":"vector"},"agents":1}],
        "requirements":[{"rule":"owners","team":"ops","four_eyes":true,"satisfied":false,"reason":"owns"}]})";

// Concatenates the pieces in order with no separator; whether the result is valid JSON depends
// only on the pieces the caller passes.
inline std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// clang-format off
inline std::vector<ReplyView> all() {
  using core::Json;
  // kRunStart, then the effect object, then "}" to close the run object that kRunStart opened.
  const std::string run_text = joined({kRunStart, kEffect, "}"});
  // kChangeSetStart, then the findings array as validation's diagnostics, then "}}" to close
  // validation and then the change set.
  const std::string change_set_text = joined({kChangeSetStart, kFindings, "}}"});
  // Grouped by family. Each name must match a declared print_*, render_* or *_view function,
  // because the test that reads the headers takes the text before the first space and looks for it
  // in this list. That is why suffixes such as " (app)" or " (by kind)" can tell two entries for
  // one function apart. An entry's fourth and fifth fields fill blocks and kept.
  std::vector<ReplyView> views = {
      // admin
      {"print_secret_line", R"({"token":"qmk_abc","id":"t1"})", plain<print_secret_line>()},
      {"users_view", R"({"items":[{"id":"u1","kind":"human","display_name":"Ada","subject":"ada@idp","email":"a@x",
                                    "teams":["ops","db"],"disabled":false}]})", listed<users_view>()},
      {"teams_view", R"({"items":[{"slug":"ops","display_name":"Ops","source":"scim","external_id":"e1","id":"t1"}]})",
       listed<teams_view>()},
      {"print_team", R"({"slug":"ops","display_name":"Ops","source":"scim","external_id":"e1","id":"t1",
                         "members":[{"display_name":"Ada","subject":"ada@idp","email":"a@x","id":"u1"}]})",
       plain<print_team>()},
      {"print_role_bindings", R"({"items":[{"id":"rb1","subject_kind":"team","subject_id":"ops","role":"admin",
                                            "scope":{"layer":"a"},"expires_at":"2024-06-01T00:00:00Z","expired":false,
                                            "review_due":"soon","reviewed_at":"2024-05-01T00:00:00Z"}]})",
       plain<print_role_bindings>()},
      {"print_service_accounts", R"({"items":[{"id":"sa1","name":"ci","owner":"ops","created_at":"2024-05-01T00:00:00Z"}]})",
       plain<print_service_accounts>()},
      {"print_tokens", R"({"items":[{"id":"tk1","name":"ci","prefix":"qmk_ab","owner":"ops","roles":["reader"],
                                     "expires_at":"never","last_used_at":"2024-05-01T00:00:00Z","revoked":false}]})",
       plain<print_tokens>()},
      {"print_enrollment_tokens", R"({"items":[{"id":"et1","name":"edge","agent_kind":"telegraf","mode":"token",
                                                "prefix":"qme_","labels":{"env":"prod"},"uses":1,"max_uses":5,
                                                "requires_approval":true,"expires_at":"2024-06-01T00:00:00Z",
                                                "revoked":false}]})", plain<print_enrollment_tokens>()},
      {"print_trust_anchors", R"({"items":[{"id":"ta1","name":"corp","subject":"CN=Corp CA","not_after":"2030",
                                            "crl_url":"http://crl","host_mapping":"cn"}]})", plain<print_trust_anchors>()},
      {"print_zones", R"({"items":[{"id":"z1","cidr":"10.0.0.0/8","labels":{"site":"dc1"}}]})", plain<print_zones>()},
      {"print_audit_sinks", R"({"items":[{"id":"s1","kind":"webhook","config":{"url":"https://x"},"cursor_seq":5,
                                          "lag":0,"last_error":"timeout"}]})", plain<print_audit_sinks>()},
      {"audit_events_view", R"({"items":[{"seq":1,"ts":"2024-05-01T00:00:00Z","actor_id":"u1","action":"login",
                                           "object_kind":"user","object_id":"u1","details":{"ip":"10.0.0.1"}}]})",
       listed<audit_events_view>()},
      {"print_assistant_providers", R"({"items":[{"name":"main","kind":"openai","base_url":"https://x",
                                                  "api_key_set":true,"enabled":true,"models":["m1","m2"]}]})",
       plain<print_assistant_providers>()},
      {"print_tenant", R"({"slug":"acme","display_name":"Acme","state":"active","usage":{"hosts":3,"agents":"4"},
                           "limits":{"hosts":10,"journeys":2}})", plain<print_tenant>()},
      {"tenants_view", R"({"items":[{"slug":"acme","display_name":"Acme","state":"active","id":"tn1",
                                      "created_at":"2024-05-01T00:00:00Z"}]})", listed<tenants_view>()},
      // connections
      {"print_connection_list", R"({"items":[{"name":"ldap","kind":"ldap","label_keys":["team"],"enabled":true,
                                              "last_run":{"state":"applied"},"held_run":{"id":"r2"}}]})",
       plain<print_connection_list>()},
      {"print_connection", joined({R"({"name":"ldap","kind":"ldap","config":{"url":"ldap://x"},"credential_set":true,
                                       "label_keys":["team"],"limits":{"max_hosts":10},"enabled":true,
                                       "last_run":{"id":"run-0","state":"applied"},"held_run":)", run_text, "}"}),
       plain<print_connection>()},
      {"print_connection_runs", R"({"items":[{"id":"run-1","trigger":"manual","state":"applied",
                                              "effect":{"agents_changed":1,"hosts_changed":2},"exceeded":["max"],
                                              "created_at":"2024-05-01T00:00:00Z"}]})", plain<print_connection_runs>()},
      {"print_connection_run", run_text, plain<print_connection_run>()},
      {"render_connection_run", run_text, rendered<render_connection_run>()},
      {"render_run_effect", std::string(kEffect), rendered<render_run_effect>()},
      {"print_connection_check", R"({"status":"ok","checked_at":"2024-05-01T00:00:00Z","version":"3.1"})",
       plain<print_connection_check>()},
      {"print_inventory_push", joined({R"({"exceeded":"max_hosts","approver":"admin","effect":)", kEffect, "}"}),
       [](CommandContext& ctx, const Json& reply) { print_inventory_push(ctx, reply, true); }},
      {"print_inventory_records", R"({"items":[{"key":"k1","host":"web1","labels":{"team":"a"},"agents":["telegraf"],
                                                "last_seen_at":"2024-05-01T00:00:00Z"}]})",
       plain<print_inventory_records>()},
      // fleet: agents
      {"print_agent", std::string(kAgent), plain<print_agent>()},
      {"render_agent_show", std::string(kAgent), rendered<render_agent_show>()},
      {"print_agent_config", R"({"content":"[agent]\n  interval = \"10s\"\r\n"})", plain<print_agent_config>(),
       {"content"}},
      {"print_agent_units", R"({"items":[{"component_id":"c1","unit_id":"u1","unit_type":"input","state":"HEALTHY",
                                          "updated_at":"2024-05-01T00:00:00Z","message":"ok"}]})",
       plain<print_agent_units>()},
      {"print_agent_logs", R"({"items":[{"ts":"2024-05-01T00:00:00Z","level":"ERROR","source":"agent",
                                         "instance_key":"i1","message":"failed"}]})", plain<print_agent_logs>()},
      {"print_agent_events", R"({"items":[{"ts":"2024-05-01T00:00:00Z","field":"health","from":"ok","to":"down",
                                           "detail":"no heartbeat"}]})", plain<print_agent_events>()},
      {"print_agent_pipeline", R"({"artifact_hash":"abc","history_status":"complete",
                                   "latest_sample_at":"2024-05-01T00:00:00Z",
                                   "topology":{"components":[{"id":"in","section":"sources","component_type":"file",
                                                              "instance_key":"i1"}],
                                               "edges":[{"source":"in","output":"default","target":"out"}]}})",
       plain<print_agent_pipeline>()},
      {"print_action_queued", R"({"type":"SETTINGS","id":"act-1"})", plain<print_action_queued>()},
      {"print_diagnostics_requested", R"({"id":"act-2"})",
       [](CommandContext& ctx, const Json& reply) { print_diagnostics_requested(ctx, reply, "web1"); }},
      {"print_diagnostics_list", R"({"items":[{"action_id":"act-2","state":"ready","size":10,
                                               "requested_at":"2024-05-01T00:00:00Z","error":"none"}]})",
       plain<print_diagnostics_list>()},
      {"print_bundle_written", R"({"file":"/work/bundle.zip","size":10})", plain<print_bundle_written>()},
      // fleet: hosts and agents
      {"hosts_view", R"({"items":[{"name":"web1","kind":"vm","owner":"ops","last_seen_at":"2024-05-01T00:00:00Z",
                                    "labels":{"env":"prod"}}]})", listed<hosts_view>()},
      {"print_host", joined({R"({"host":{"name":"web1","kind":"vm","owner":"ops","last_seen_at":"2024-05-01T00:00:00Z",
                                 "label_sources":[{"key":"env","value":"prod","source":"manual","effective":true}],
                                 "agents":[)", kAgent, R"(]},
                         "files":{"items":[{"path":"layers/a.toml","kind":"Layer","agent_kind":"telegraf",
                                            "precedence":100}]}})"}),
       [](CommandContext& ctx, const Json& reply) { print_host(ctx, part(reply, "host"), part(reply, "files")); }},
      {"print_host_labels", R"({"name":"web1","labels":{"env":"prod","team":"ops"}})", plain<print_host_labels>()},
      {"print_owner_changed", R"({"hosts":["web1","web2"]})", plain<print_owner_changed>()},
      {"agents_view", joined({R"({"items":[)", kAgent, "]}"}), listed<agents_view>()},
      {"render_agents_table", joined({"[", kAgent, "]"}), rendered<render_agents_table>()},
      {"print_agents_summary", R"({"groups":[{"key":{"kind":"telegraf","version":"1.30"},"count":4}],"total":4})",
       [](CommandContext& ctx, const Json& reply) { print_agents_summary(ctx, reply, {"kind", "version"}); }},
      {"print_placements", R"({"items":[{"name":"spread","owner":"ops","label":"zone",
                                         "groups":[{"spread_value":"eu","count":3,"hosts":["a","b"]}]}]})",
       plain<print_placements>()},
      // fleet: rollouts, pins, releases
      {"rollouts_view", joined({R"({"items":[)", kRollout, "]}"}), listed<rollouts_view>()},
      {"print_rollout", std::string(kRollout), plain<print_rollout>()},
      {"render_rollout_show", std::string(kRollout), rendered<render_rollout_show>()},
      {"rollout_progress_line", std::string(kRollout),
       [](CommandContext& ctx, const Json& reply) { write_stdout(ctx, rollout_progress_line(reply) + "\n"); }},
      {"print_rollout_started", R"({"number":3,"agent_kind":"telegraf","from_revision":4,"to_revision":"5"})",
       plain<print_rollout_started>()},
      {"print_rollout_state", R"({"number":"3","state":"paused"})", plain<print_rollout_state>()},
      {"print_pins", R"({"items":[{"id":"p1","revision":7,"agent_id":"ag-1","agents":1,"active_now":true,
                                   "starts_at":"2024-05-01T00:00:00Z","expires_at":"2024-06-01T00:00:00Z",
                                   "reason":"freeze"},
                                  {"id":"p2","revision":8,"agent_kinds":["telegraf"],
                                   "selector":{"matchLabels":{"env":"prod"}},"agents":3,"reason":"r"}]})",
       plain<print_pins>()},
      {"print_pin_created", R"({"id":"p1","revision":7,"agents":"3"})", plain<print_pin_created>()},
      {"print_releases", R"({"items":[{"agent_kind":"telegraf","revision":5,"rollout_id":"ro-1",
                                       "set_at":"2024-05-01T00:00:00Z"}]})", plain<print_releases>()},
      // fleet: secrets
      {"print_secrets", R"({"items":[{"name":"db","owner":"ops","current_version":2,"min_assurance":"mtls",
                                      "referenced_by":{"spec_objects":["layers/a.toml"],"agents":3}}]})",
       plain<print_secrets>()},
      {"print_secret", R"({"name":"db","owner":"ops","description":"the password","min_assurance":"mtls",
                           "grant":{"teams":["ops"]},"current_version":2,
                           "referenced_by":{"spec_objects":["layers/a.toml"],"agents":["ag-1"]},
                           "versions":[{"version":2,"state":"active","created_by":"ada",
                                        "created_at":"2024-05-01T00:00:00Z","comment":"rotated"}]})",
       plain<print_secret>()},
      {"print_secret_written", R"({"version":"2"})",
       [](CommandContext& ctx, const Json& reply) { print_secret_written(ctx, reply, "db"); }},
      {"secret_deliveries_view", R"({"items":[{"ts":"2024-05-01T00:00:00Z","version":2,"host":"web1",
                                                "agent_id":"ag-1","channel":"config","assurance":"mtls"}]})",
       listed<secret_deliveries_view>()},
      // journeys
      {"render_explore_session", R"({"session":{"id":"s1","runner":{"name":"laptop"},
                                                "expires_at":"2024-05-01T00:00:00Z"},
                                     "result":"failed","message":"no button","line":3,"title":"Home",
                                     "url":"https://x","output":"log line\n","snapshot":"text\nmore"})",
       rendered<render_explore_session>(), {"output", "snapshot"}},
      {"render_explore_session (app)", R"({"session":{"id":"s1"},"result":"passed","app":"Notes","title":"Doc"})",
       rendered<render_explore_session>()},
      {"render_journey_run", R"({"id":"r1","journey":"login","runner":"eu-1","result":"failed","message":"timeout",
                                 "revision":3,"started_at":"2024-05-01T00:00:00Z","duration_ms":120,
                                 "steps":[{"result":"passed","name":"open","duration_ms":5,"error":"slow"},
                                          {"outcome":"skipped","name":"click","message":"not reached"}],
                                 "evidence":[{"idx":0,"step":"open","kind":"screenshot","media_type":"image/png",
                                              "size":10}]})",
       rendered<render_journey_run>()},
      {"render_try_reply", R"({"journey":"login","result":"failed","duration_ms":120,"runner":{"name":"eu-1"},
                               "steps":[{"result":"failed","name":"click","line":4,"error":"no element"}],
                               "message":"stack:\n  at click","output":"console\nlines\n"})",
       rendered<render_try_reply>(), {"message", "output"}},
      {"journeys_view", R"({"items":[{"name":"login","owner":"ops","interval":"5m",
                                       "runners":{"total":3,"passed":2,"failed":1,"error":0,"stale":0},
                                       "last_run_at":"2024-05-01T00:00:00Z"}]})", listed<journeys_view>()},
      {"print_journey", R"({"name":"login","owner":"ops","path":"journeys/login.toml","interval":"5m",
                            "timeout":"30s","selector":{"env":"prod"},"runners":["eu-1"],
                            "last_run_at":"2024-05-01T00:00:00Z","unplaced_reason":"no runner",
                            "runner_states":[{"runner":"eu-1","result":"passed","stale":false,
                                              "started_at":"2024-05-01T00:00:00Z","message":"ok"}]})",
       plain<print_journey>()},
      {"print_journey_run_results", R"({"items":[{"runner":{"name":"eu-1"},"result":"passed","duration_ms":12,
                                                  "run_id":"r1","message":"ok"}]})", plain<print_journey_run_results>()},
      {"journey_runs_view", R"({"items":[{"id":"r1","runner":"eu-1","result":"passed",
                                           "started_at":"2024-05-01T00:00:00Z","duration_ms":12,"message":"ok"}]})",
       listed<journey_runs_view>()},
      {"print_explore_runners", R"({"items":[{"name":"laptop","paired":true,"online":true,"open_sessions":1,
                                              "sessions":2,"last_seen_at":"2024-05-01T00:00:00Z"}]})",
       plain<print_explore_runners>()},
      {"print_explore_sessions", R"({"items":[{"id":"s1","runner":{"name":"laptop"},"start_url":"https://x",
                                               "expires_at":"2024-05-01T00:00:00Z"}]})", plain<print_explore_sessions>()},
      {"print_runner_pairing", R"({"expires_at":"2024-05-01T00:10:00Z","command":"quillctl-runner pair --code ABC"})",
       plain<print_runner_pairing>()},
      // tools
      {"print_catalog_plugins", R"({"items":[{"section":"inputs","plugin":"cpu","since":"1.0","deprecated":false,
                                              "description":"CPU usage"}]})", plain<print_catalog_plugins>()},
      {"print_catalog_plugin", R"({"section":"inputs","plugin":"http","description":"HTTP","since":"1.0",
                                   "deprecated":"2.0",
                                   "schema":{"properties":{"urls":{"type":"array","description":"URLs\nto read",
                                                                   "default":["http://x"]},
                                                           "timeout":{"type":["string","null"],"default":"5s"}},
                                             "required":["urls"]},
                                   "sample":"[[inputs.http]]\r\n  urls = []\n"})",
       [](CommandContext& ctx, const Json& reply) {
         // The agent kind and the second argument are fixed values here, so only the reply's own
         // texts can change what this view prints.
         print_catalog_plugin(ctx, reply, core::AgentKind::Telegraf, "2024.1");
       },
       {"sample"}},
      // working copy and change sets
      {"render_change_set_show", joined({R"({"change_set":)", change_set_text, R"(,
                                     "reviews":{"items":[{"reviewer":"bob","decision":"approve","current":true,
                                                          "acting_teams":["ops"],"created_at":"2024-05-01T00:00:00Z",
                                                          "comment":"fine"}]}})"}),
       [](CommandContext& ctx, const Json& reply) {
         // Copies the change set out of the const reply so that an impact can be added to the
         // copy; the impact is parsed from kImpact, not from the reply, so a changed reply alters
         // the change set and reviews but never the impact.
         Json change_set = part(reply, "change_set");
         change_set["impact"] = Json::parse(kImpact);
         // The link is a fixed string, so any hostile text in the output must come from the change
         // set, the reviews or their rendering.
         write_stdout(ctx, render_change_set_show(change_set, part(reply, "reviews"), "https://qm.test/cs/12"));
       },
       {}, {"level", "severity"}},
      {"print_explain", R"({"entries":[{"path":"agent.interval","value":"10s",
                                        "winner":{"file":"layers/b.toml","via_file":"routes/r.toml","precedence":100,
                                                  "directive":"merge","value":"10s"},
                                        "overridden":[{"file":"layers/a.toml","template":"t",
                                                       "template_file":"templates/t.toml","use":"u",
                                                       "precedence":50,"value":"5s"}]},
                                       {"path":"agent.debug","winner":{"file":"routes/r.toml","directive":"absent"}}]})",
       plain<print_explain>()},
      {"print_spec_log", R"({"items":[{"revision":5,"created_at":"2024-05-01T00:00:00Z","created_by":"ada",
                                       "change_set":12,"change":"modified","message":"more agents"}]})",
       [](CommandContext& ctx, const Json& reply) { print_spec_log(ctx, reply, true); }},
      {"print_changesets", R"({"items":[{"number":12,"state":"open","approved":false,"validated":true,"author":"ada",
                                         "base_revision":4,"title":"More agents"}]})", plain<print_changesets>()},
      {"print_changeset_validation", change_set_text,
       [](CommandContext& ctx, const Json& reply) { print_changeset_validation(ctx, reply, false); }, {},
       {"level", "severity"}},
      {"render_validation_result", change_set_text,
       [](CommandContext& ctx, const Json& reply) { write_stdout(ctx, render_validation_result(reply, true)); }, {},
       {"level", "severity"}},
      {"print_revert_draft", R"({"number":"12","files_changed":2})",
       [](CommandContext& ctx, const Json& reply) {
         // The link is built from the reply's own number by change_set_link, so a changed number
         // reaches the printed link as well as the draft.
         print_revert_draft(ctx, reply, 4, change_set_link(ctx, part(reply, "number")));
       }},
      {"print_review", R"({"review":{"decision":"approve","acting_teams":["ops"]},"change_set":{"number":"12"}})",
       [](CommandContext& ctx, const Json& reply) { print_review(ctx, part(reply, "review"), part(reply, "change_set")); }},
      {"print_merge", R"({"merge":{"revision":"7","rollouts":[{"number":3,"agent_kind":"telegraf","state":"running"}]},
                          "change_set":{"number":12}})",
       [](CommandContext& ctx, const Json& reply) { print_merge(ctx, part(reply, "merge"), part(reply, "change_set")); }},
      {"print_submit", change_set_text,
       [](CommandContext& ctx, const Json& reply) {
         // Here the link is built from external_ref rather than from the number, so changes to
         // that member reach the printed link.
         print_submit(ctx, reply, change_set_link(ctx, part(reply, "external_ref")));
       },
       {}, {"level", "severity"}},
      {"print_validation", joined({R"({"ok":false,"checked":{"files":2,"artifacts":3,"agent_versions":["1.30","1.31"]},
                                        "diagnostics":)", kFindings, "}"}),
       [](CommandContext& ctx, const Json& reply) { print_validation(ctx, reply, {}, false); }, {},
       {"level", "severity"}},
      {"print_impact", std::string(kImpact), [](CommandContext& ctx, const Json& reply) { print_impact(ctx, reply, {}); }},
      {"print_impact (by kind)", std::string(kImpact),
       [](CommandContext& ctx, const Json& reply) { print_impact(ctx, reply, {"kind"}); }},
      {"render_impact_summary", std::string(kImpact),
       [](CommandContext& ctx, const Json& reply) { write_stdout(ctx, render_impact_summary(reply, {})); }},
  };
  // A fresh vector on every call, so a caller can change or reorder its copy without affecting
  // later calls.
  return views;
}
// clang-format on

}  // namespace reply_views_detail

// Every view of a server reply (a new one is found missing by the test that
// reads the families' headers).
inline std::vector<ReplyView> reply_views() { return reply_views_detail::all(); }

}  // namespace qm::commands::testing
