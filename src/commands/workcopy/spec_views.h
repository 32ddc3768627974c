#pragma once
// Views of the spec history, of change sets and of the previews that ask
// the server what a working copy would do; with the helpers the change-set
// and preview commands share (impact and validation texts, path filters,
// change-set links).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/context.h"
#include "commands/output/table.h"
#include "core/json.h"

namespace qm::commands {

// `with_path`: the log was asked for one path (adds the CHANGE column).
void print_spec_log(CommandContext& ctx, const core::Json& reply, bool with_path);
void print_changesets(CommandContext& ctx, const core::Json& reply);
void print_changeset_validation(CommandContext& ctx, const core::Json& change_set, bool passed);
void print_revert_draft(CommandContext& ctx, const core::Json& reply, std::int64_t reverted_revision,
                        std::string_view link);
void print_review(CommandContext& ctx, const core::Json& review, const core::Json& change_set);
void print_merge(CommandContext& ctx, const core::Json& merge, const core::Json& change_set);
void print_submit(CommandContext& ctx, const core::Json& change_set, std::string_view link);
// `filters` are the tree paths given to validate; `ok` the reply's verdict.
void print_validation(CommandContext& ctx, const core::Json& reply, const std::vector<std::string>& filters, bool ok);
void print_impact(CommandContext& ctx, const core::Json& reply, const std::vector<std::string>& by);

// The rows of the spec history, one per element of the reply's `items`.
std::vector<TableRow> spec_log_rows(const core::Json& reply, bool with_path);
// CHANGE SET, STATE, APPROVED, VALIDATED, AUTHOR, BASE, TITLE.
TableRow change_set_row(const core::Json& change_set);

// The impact text: counters, the groups table, the approval requirements.
std::string render_impact_summary(const core::Json& impact, const std::vector<std::string>& by);
// The key cells of one group for the column keys, then its agent count.
TableRow impact_group_row(const core::Json& group, const std::vector<std::string>& keys);
// The change set's diagnostics, one line each, and its verdict line.
std::string render_validation_result(const core::Json& change_set, bool passed);
// True when no filter is given or one selects the path: an empty filter,
// the path itself, or a directory prefix ("layers" and "layers/" select
// "layers/a.toml", not "layersx.toml").
bool path_matches_filters(std::string_view path, const std::vector<std::string>& filters);
// "{server}/change-sets/{number}" with the server's trailing "/" and any
// user name and password in it removed.
std::string change_set_link(const CommandContext& ctx, const core::Json& number);

}  // namespace qm::commands
