#include "commands/workcopy/spec_views.h"

#include <algorithm>

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/output/group_table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "core/diagnostic.h"
#include "core/text.h"

namespace qm::commands {

using core::Json;

namespace {

const std::vector<std::string> kChangeSetHeaders = {"CHANGE SET", "STATE", "APPROVED", "VALIDATED",
                                                    "AUTHOR",     "BASE",  "TITLE"};

// The readable diagnostics of the change set's validation.
std::vector<core::Diagnostic> validation_diagnostics(const Json& change_set) {
  return core::array_items(member_or_null(member_or_null(change_set, "validation"), "diagnostics"));
}

std::string diagnostic_line(const core::Diagnostic& diagnostic) {
  return one_line_text(format_diagnostic_line(diagnostic)) + "\n";
}

std::string requirement_line(const Json& requirement) {
  std::string team;
  if (const Json* value = find_member(requirement, "team"); value && value->is_string()) {
    team = " team " + one_line_text(value->get<std::string>());
  }
  return fmt::format("  {}{}{}{}: {}\n", string_member(requirement, "rule"), team,
                     is_true_member(requirement, "four_eyes") ? ", four eyes" : "",
                     is_true_member(requirement, "satisfied") ? " (satisfied)" : "",
                     string_member(requirement, "reason"));
}

}  // namespace

std::vector<TableRow> spec_log_rows(const Json& reply, bool with_path) {
  std::vector<TableRow> rows;
  const Json* items = find_member(reply, "items");
  if (!items || !items->is_array()) return rows;
  for (const Json& item : *items) {
    std::optional<std::int64_t> change_set = as_int64(member_or_null(item, "change_set"));
    TableRow row = {"r" + json_text(item, "revision"), cell_time(item, "created_at"), cell(item, "created_by"),
                    change_set ? fmt::format("CS-{}", *change_set) : "-"};
    if (with_path) row.push_back(cell(item, "change"));
    row.push_back(cell(item, "message"));
    rows.push_back(std::move(row));
  }
  return rows;
}

TableRow change_set_row(const Json& change_set) {
  return {"CS-" + json_text(change_set, "number"),
          cell(change_set, "state"),
          cell_text(member_or_null(change_set, "approved")),
          cell_text(member_or_null(change_set, "validated")),
          cell(change_set, "author"),
          "r" + json_text(change_set, "base_revision"),
          cell(change_set, "title")};
}

TableRow impact_group_row(const Json& group, const std::vector<std::string>& keys) {
  TableRow row = group_key_cells(keys, group);
  const Json* count = find_member(group, "count");
  if (!count) count = find_member(group, "agents");
  row.push_back(count ? cell_text(*count) : "-");
  return row;
}

std::string render_impact_summary(const Json& impact, const std::vector<std::string>& by) {
  static constexpr std::pair<std::string_view, std::string_view> kCounters[] = {
      {"agents_changed", "agents changed"},
      {"agents_render_error", "render errors"},
      {"distinct_artifacts", "distinct artifacts"},
      {"by_kind", "by kind"},
  };
  FieldList fields;
  for (const auto& [key, label] : kCounters) {
    const Json* value = find_member(impact, key);
    if (value && !value->is_null()) fields.emplace_back(label, cell_text(*value));
  }
  std::string text = render_fields(fields);

  if (const Json* groups = find_member(impact, "groups"); groups && groups->is_array() && !groups->empty()) {
    std::vector<std::string> keys = by;
    if (keys.empty()) {
      // Object members already come in ascending byte order of their names.
      if (const Json& first_key = member_or_null(groups->front(), "key"); first_key.is_object()) {
        for (const auto& [name, value] : first_key.items()) keys.push_back(name);
      }
    }
    std::vector<std::string> headers = group_headers(keys);
    headers.emplace_back("AGENTS");
    std::vector<TableRow> rows;
    for (const Json& group : *groups) rows.push_back(impact_group_row(group, keys));
    text += '\n';
    text += render_table(headers, rows);
  }

  if (has_elements(impact, "requirements")) {
    text += "\nrequirements:\n";
    for (const Json& requirement : member_or_null(impact, "requirements")) text += requirement_line(requirement);
  }
  return text;
}

std::string render_validation_result(const Json& change_set, bool passed) {
  std::string text;
  for (const core::Diagnostic& diagnostic : validation_diagnostics(change_set)) text += diagnostic_line(diagnostic);
  text += fmt::format("CS-{}: validation {}\n", json_text(change_set, "number"), passed ? "passed" : "failed");
  return text;
}

bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters) {
  if (filters.empty()) return true;
  return std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
    if (filter.empty() || filter == path) return true;
    const std::string_view directory = core::trim_trailing(filter, '/');
    return path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/';
  });
}

std::string change_set_link(const CommandContext& ctx, const Json& number) {
  std::string base;
  if (ctx.transport) base = ctx.transport->server_url().value_or("");
  // A server URL may carry a user name and password ("https://u:p@host");
  // a link is printed and passed on, so they never go into it.
  const std::size_t authority = base.find("://") == std::string::npos ? 0 : base.find("://") + 3;
  const std::size_t authority_end = std::min(base.find_first_of("/?#", authority), base.size());
  if (const std::size_t at = base.rfind('@', authority_end == 0 ? 0 : authority_end - 1);
      at != std::string::npos && at >= authority && at < authority_end) {
    base.erase(authority, at + 1 - authority);
  }
  return fmt::format("{}/change-sets/{}", core::trim_trailing(base, '/'), core::to_compact_json(number));
}

void print_spec_log(CommandContext& ctx, const Json& reply, bool with_path) {
  show_view(ctx, reply, [&] {
    std::vector<std::string> headers = {"REVISION", "CREATED", "AUTHOR", "CHANGE SET"};
    if (with_path) headers.emplace_back("CHANGE");
    headers.emplace_back("MESSAGE");
    return render_table(headers, spec_log_rows(reply, with_path));
  });
}

void print_changesets(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    std::vector<TableRow> rows;
    if (const Json* items = find_member(reply, "items"); items && items->is_array()) {
      for (const Json& item : *items) rows.push_back(change_set_row(item));
    }
    return render_table(kChangeSetHeaders, rows);
  });
}

void print_changeset_validation(CommandContext& ctx, const Json& change_set, bool passed) {
  show_view(ctx, change_set, [&] { return render_validation_result(change_set, passed); });
}

void print_revert_draft(CommandContext& ctx, const Json& reply, std::int64_t reverted_revision, std::string_view link) {
  show_view(ctx, reply, [&] {
    return fmt::format("CS-{} draft reverting r{}: {} file(s)\n{}\n", json_text(reply, "number"), reverted_revision,
                       json_text(reply, "files_changed"), one_line_text(link));
  });
}

void print_review(CommandContext& ctx, const Json& review, const Json& change_set) {
  show_view(ctx, review, [&] {
    return fmt::format("{} CS-{} as {}\n", string_member(review, "decision"), json_text(change_set, "number"),
                       cell(review, "acting_teams"));
  });
}

void print_merge(CommandContext& ctx, const Json& merge, const Json& change_set) {
  show_view(ctx, merge, [&] {
    std::string text =
        fmt::format("merged CS-{} as r{}\n", json_text(change_set, "number"), json_text(merge, "revision"));
    if (const Json* rollouts = find_member(merge, "rollouts"); rollouts && rollouts->is_array()) {
      for (const Json& rollout : *rollouts) {
        text += fmt::format("rollout RO-{} ({}) {}\n", json_text(rollout, "number"),
                            string_member(rollout, "agent_kind"), string_member(rollout, "state"));
      }
    }
    return text;
  });
}

void print_submit(CommandContext& ctx, const Json& change_set, std::string_view link) {
  show_view(ctx, change_set, [&] {
    std::string text;
    for (const core::Diagnostic& diagnostic : validation_diagnostics(change_set)) text += diagnostic_line(diagnostic);
    text += fmt::format("CS-{} {}{}\n{}\n", json_text(change_set, "number"), string_member(change_set, "state"),
                        is_true_member(change_set, "approved") ? ", approved" : "", one_line_text(link));
    return text;
  });
}

void print_validation(CommandContext& ctx, const Json& reply, const std::vector<std::string>& filters, bool ok) {
  show_view(ctx, reply, [&] {
    std::string text;
    std::size_t hidden_errors = 0;
    for (const core::Diagnostic& diagnostic : core::array_items(member_or_null(reply, "diagnostics"))) {
      if (!filters.empty() && diagnostic.file && !path_matches_filters(*diagnostic.file, filters)) {
        if (diagnostic.severity == core::Severity::Error) ++hidden_errors;
        continue;
      }
      text += diagnostic_line(diagnostic);
    }
    const Json& checked = member_or_null(reply, "checked");
    std::vector<std::string> versions;
    if (const Json* list = find_member(checked, "agent_versions"); list && list->is_array()) {
      for (const Json& version : *list) {
        if (version.is_string()) versions.push_back(one_line_text(version.get_ref<const std::string&>()));
      }
    }
    text += fmt::format("{}: {} file(s) changed, {} artifact(s) rendered{}{}\n", ok ? "ok" : "failed",
                        int64_member_or_zero(checked, "files"), int64_member_or_zero(checked, "artifacts"),
                        versions.empty() ? "" : fmt::format(" for {}", fmt::join(versions, ", ")),
                        hidden_errors == 0 ? "" : fmt::format("; {} error(s) in other files", hidden_errors));
    return text;
  });
}

void print_impact(CommandContext& ctx, const Json& reply, const std::vector<std::string>& by) {
  show_view(ctx, reply, [&] { return render_impact_summary(reply, by); });
}

}  // namespace qm::commands
