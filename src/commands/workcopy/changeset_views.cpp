/*
 * Helpers shared by the change-set commands: which change set a command works on, its API path,
 * whether it passed validation, the error for a validation run that failed, and the text view of
 * `changeset show`. The JSON is read through member helpers that allow missing or mistyped
 * members. Text from the server passes through one_line_text before it reaches a line, so server
 * text cannot start lines of its own.
 */
#include "commands/workcopy/changeset_views.h"

#include <fmt/format.h>

#include "api/request.h"
#include "commands/framework/command_helpers.h"
#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/spec_views.h"
#include "core/diagnostic.h"
#include "core/error.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using core::Json;

namespace {

// Each column pairs a table header with the review member it shows.
const std::vector<Column> kReviewColumns = {
    {"REVIEWER", "reviewer"}, {"DECISION", "decision"}, {"CURRENT", "current"},
    {"AS", "acting_teams"},   {"AT", "created_at"},     {"COMMENT", "comment"},
};

// "  [x] rule (team): reason — approved by a, b", server texts escaped.
std::string requirement_line(const Json& requirement) {
  // A string "team" wins over a string "pattern" as the owner; any other type leaves the owner
  // empty. For example, team "ops" gives " (ops)".
  std::string owner;
  if (const Json* team = find_member(requirement, "team"); team && team->is_string()) {
    owner = fmt::format(" ({})", team->get_ref<const std::string&>());
  } else if (const Json* pattern = find_member(requirement, "pattern"); pattern && pattern->is_string()) {
    owner = fmt::format(" ({})", pattern->get_ref<const std::string&>());
  }
  std::string approvers;
  // Approver names that are not strings are skipped, and the rest are joined with ", ", for
  // example "a, b".
  if (const Json* by = find_member(requirement, "satisfied_by"); by && by->is_array()) {
    for (const Json& name : *by) {
      if (!name.is_string()) continue;
      if (!approvers.empty()) approvers += ", ";
      approvers += name.get_ref<const std::string&>();
    }
  }
  // The whole line is made one line before its own "\n" is added, so a newline in a rule, reason
  // or name cannot break it.
  return one_line_text(fmt::format("  [{}] {}{}: {}{}", is_true_member(requirement, "satisfied") ? "x" : " ",
                                   string_member(requirement, "rule"), owner, string_member(requirement, "reason"),
                                   approvers.empty() ? "" : " \u2014 approved by " + approvers)) +
         "\n";
}

}  // namespace

std::string resolve_change_set(CommandContext& ctx, const std::optional<std::string>& cs) {
  // A given reference is returned untouched, whatever it holds; the working copy is looked up only
  // when none is given.
  if (cs) return *cs;
  std::optional<working_copy::WorkingCopy> working_copy =
      working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  if (!working_copy || !working_copy->base.change_set) throw no_change_set_error();
  // The recorded number in decimal, for example 41 gives "41", which change_set_path then turns
  // into "/api/v1/change-sets/41".
  return std::to_string(working_copy->base.change_set->number);
}

std::string change_set_path(std::string_view reference) {
  // Unsafe segments are refused before encoding, because encoding alone would leave them
  // addressing another endpoint.
  if (api::is_unsafe_path_segment(reference)) {
    throw core::Error(fmt::format("\"{}\" cannot be used as a change set", reference));
  }
  return "/api/v1/change-sets/" + api::encode_path_segment(reference);
}

bool change_set_passed_validation(const Json& change_set) {
  // Both flags must be true. Missing members count as not true, so {"validation": {"ok": true},
  // "validated": false} did not pass.
  return is_true_member(member_or_null(change_set, "validation"), "ok") && is_true_member(change_set, "validated");
}

core::Error validation_run_error(const Json& operation) {
  // A missing "error" reads as null, which the compact JSON then shows as "null".
  const Json& error = member_or_null(operation, "error");
  const Json* detail = find_member(error, "detail");
  // The detail on one line: an error may only break lines of its own.
  return core::Error(fmt::format("validation failed to run: {}", detail && detail->is_string()
                                                                     ? string_member(error, "detail")
                                                                     : core::to_compact_json(error)));
}

std::string render_change_set_show(const Json& change_set, const Json& reviews, std::string_view link) {
  // The number and title share the first field, and the base revision is prefixed "r", for example
  // "r12".
  const FieldList fields = {
      {"change set", fmt::format("CS-{} {}", json_text(change_set, "number"), string_member(change_set, "title"))},
      {"state", cell(change_set, "state")},
      {"external ref", cell(change_set, "external_ref")},
      {"author", cell(change_set, "author")},
      {"base", "r" + json_text(change_set, "base_revision")},
      {"files", cell(change_set, "files_changed")},
      {"validated", cell_text(member_or_null(change_set, "validated"))},
      {"approved", cell_text(member_or_null(change_set, "approved"))},
      {"link", std::string(link)},
  };
  std::string text = render_fields(fields);

  // The diagnostics come from validation.diagnostics, and each is indented and escaped onto one
  // line.
  const std::vector<core::Diagnostic> diagnostics =
      core::array_items(member_or_null(member_or_null(change_set, "validation"), "diagnostics"));
  if (!diagnostics.empty()) {
    text += "\nvalidation:\n";
    for (const core::Diagnostic& diagnostic : diagnostics) {
      text += "  " + one_line_text(format_diagnostic_line(diagnostic)) + "\n";
    }
  }
  // The impact is shown only when it is an object, indented under its heading.
  if (const Json* impact = find_member(change_set, "impact"); impact && impact->is_object()) {
    text += "\nimpact:\n";
    text += indent_lines(render_impact_summary(*impact, {}));
  }
  // Requirements and reviews each get a heading only when their arrays have elements.
  if (has_elements(change_set, "requirements")) {
    text += "\nrequirements:\n";
    for (const Json& requirement : member_or_null(change_set, "requirements")) text += requirement_line(requirement);
  }
  if (has_elements(reviews, "items")) {
    text += "\nreviews:\n";
    text += indent_lines(render_list(member_or_null(reviews, "items"), kReviewColumns));
  }
  return text;
}

}  // namespace qm::commands
