/*
 * Renders the replies about one agent as text. Every public view hands the reply and a lambda that
 * builds the text to show_view, which chooses between that text and the reply itself in JSON mode.
 * The list views share show_list, which renders the reply's "items" member with one of the column
 * tables below. The detail view joins single cells into a field list with render_fields, and
 * revision_summary and first_chars shorten the revision records within it.
 */
#include "commands/fleet/agent_views.h"

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// Each column pairs a header with the reply member whose cell fills it, and the table keeps this
// order from left to right.
const std::vector<Column> kUnitColumns = {{"COMPONENT", "component_id"}, {"UNIT", "unit_id"},
                                          {"TYPE", "unit_type"},         {"STATE", "state"},
                                          {"UPDATED", "updated_at"},     {"MESSAGE", "message"}};
const std::vector<Column> kLogColumns = {
    {"TIME", "ts"}, {"LEVEL", "level"}, {"SOURCE", "source"}, {"INSTANCE", "instance_key"}, {"MESSAGE", "message"}};
const std::vector<Column> kEventColumns = {
    {"TIME", "ts"}, {"FIELD", "field"}, {"FROM", "from"}, {"TO", "to"}, {"DETAIL", "detail"}};
const std::vector<Column> kComponentColumns = {
    {"ID", "id"}, {"SECTION", "section"}, {"TYPE", "component_type"}, {"INSTANCE", "instance_key"}};
const std::vector<Column> kEdgeColumns = {{"SOURCE", "source"}, {"OUTPUT", "output"}, {"TARGET", "target"}};
const std::vector<Column> kDiagnosticsColumns = {
    {"ACTION", "action_id"}, {"STATE", "state"}, {"SIZE", "size"}, {"REQUESTED", "requested_at"}, {"ERROR", "error"}};

// The first `count` characters (not bytes) of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  // `end` stops on the first byte of character number count+1, so a cut never splits a multi-byte
  // character. For "éa" (C3 A9 61) with count 1, the lead byte C3 raises seen to 1 and A9 is
  // skipped as a continuation byte. The lead byte 61 then meets seen == count, so end is 2 and the
  // result is "é". A count of 0 gives "", and a text with count characters or fewer comes back
  // whole.
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    // Continuation bytes have the bit pattern 10xxxxxx, so they are skipped without being counted
    // as characters.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    // The post-increment compares the count from before this byte, which makes the byte that would
    // begin one character too many the place where the loop stops.
    if (seen++ == count) break;
  }
  return text.substr(0, end);
}

void show_list(CommandContext& ctx, const Json& reply, const std::vector<Column>& columns) {
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), columns); });
}

}  // namespace

// A hash that is not a string becomes "-". A revision that is not an integer is dropped; the tests
// show both "7" and 1.0 being dropped. So {"revision":7} gives "r7 -", and
// {"revision":"7","hash":5} gives "-".
std::string revision_summary(const Json& record) {
  const Json& hash = member_or_null(record, "hash");
  std::string hash_text =
      hash.is_string() ? std::string(first_chars(hash.get_ref<const std::string&>(), 12)) : std::string("-");
  std::optional<std::int64_t> revision = as_int64(member_or_null(record, "revision"));
  return revision ? fmt::format("r{} {}", *revision, hash_text) : hash_text;
}

std::string render_agent_show(const Json& agent) {
  // The health message and the sync reason are added only when they are strings, so a null or
  // numeric value leaves the bare cell.
  std::string health = cell(agent, "health");
  if (const Json* message = find_member(agent, "health_message"); message && message->is_string()) {
    health += ": " + message->get<std::string>();
  }
  std::string sync = cell(agent, "sync");
  if (const Json* reason = find_member(agent, "sync_reason"); reason && reason->is_string()) {
    sync += " (" + reason->get<std::string>() + ")";
  }
  // render_fields pads every label to the longest one, "pending approval", so all the values line
  // up in one column.
  FieldList fields = {
      {"host", cell(agent, "host_name")},
      {"kind", cell(agent, "kind")},
      {"version", cell(agent, "version")},
      {"id", cell(agent, "id")},
      {"external id", cell(agent, "external_id")},
      {"health", std::move(health)},
      {"sync", std::move(sync)},
      {"desired", revision_summary(member_or_null(agent, "desired"))},
      {"served", revision_summary(member_or_null(agent, "served"))},
      {"applied", revision_summary(member_or_null(agent, "applied"))},
      {"assurance", cell(agent, "assurance")},
      {"identity", cell(agent, "identity_subject")},
      {"pending approval", cell_text(member_or_null(agent, "pending_approval"))},
      {"quarantined", is_true_member(agent, "quarantined") ? "yes: " + cell(agent, "quarantine_reason") : "no"},
      {"last seen", cell_time(agent, "last_seen_at")},
      {"source ip", cell(agent, "last_source_ip")},
  };
  // member_or_null gives null for an absent member too, so pin and rollout appear only when the
  // reply has a non-null value for them.
  if (!member_or_null(agent, "pin_id").is_null()) fields.emplace_back("pin", cell(agent, "pin_id"));
  if (!member_or_null(agent, "rollout_id").is_null()) fields.emplace_back("rollout", cell(agent, "rollout_id"));
  const Json& flags = member_or_null(agent, "flags");
  // Flags of any other type, and an empty object or array, leave the line out.
  if ((flags.is_object() || flags.is_array()) && !flags.empty()) fields.emplace_back("flags", cell_text(flags));
  return render_fields(fields);
}

void print_agent(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return render_agent_show(reply); });
}

void print_agent_config(CommandContext& ctx, const Json& reply) {
  // raw_string_member is the only source of the text, so a `content` that is not a string prints
  // nothing at all.
  show_view(ctx, reply, [&] { return file_text(raw_string_member(reply, "content")); });
}

void print_agent_units(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kUnitColumns); }
void print_agent_logs(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kLogColumns); }
void print_agent_events(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kEventColumns); }
void print_diagnostics_list(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kDiagnosticsColumns); }

void print_agent_pipeline(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    const Json& topology = member_or_null(reply, "topology");
    // The history values are plain cells, so latest_sample_at keeps its fractional seconds, unlike
    // the times that go through cell_time.
    std::string text = render_fields({{"artifact", cell(reply, "artifact_hash")},
                                      {"history", cell(reply, "history_status")},
                                      {"latest sample", cell(reply, "latest_sample_at")}});
    // With no topology, both lookups fall back to null, and each table then shows only its header.
    text += render_list(member_or_null(topology, "components"), kComponentColumns);
    // render_fields and render_list end their text with a line end, so this adds a blank line
    // between the two tables before the edge heading.
    text += "\nedges:\n";
    text += render_list(member_or_null(topology, "edges"), kEdgeColumns);
    return text;
  });
}

void print_action_queued(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return fmt::format("queued {} action {}\n", cell(reply, "type"), cell(reply, "id")); });
}

void print_diagnostics_requested(CommandContext& ctx, const Json& reply, std::string_view host) {
  // The host is the caller's text and not part of the reply, so it passes through one_line_text
  // before it is joined into the line.
  show_view(ctx, reply,
            [&] { return fmt::format("requested diagnostics {} from {}\n", cell(reply, "id"), one_line_text(host)); });
}

void print_bundle_written(CommandContext& ctx, const Json& result) {
  // The size goes through json_text rather than cell, so a missing size reads "null" instead of
  // "-".
  show_view(ctx, result,
            [&] { return fmt::format("wrote {} ({} bytes)\n", cell(result, "file"), json_text(result, "size")); });
}

}  // namespace qm::commands
