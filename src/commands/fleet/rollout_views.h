#pragma once
// Views of rollouts, pins and the release pointers, and the rollout detail
// text with its stage rows.
#include <string>
#include <vector>

#include "commands/framework/context.h"
#include "commands/output/listing.h"
#include "commands/output/table.h"
#include "core/json.h"

namespace qm::commands {

// The rollouts list (rollout_row).
const ListView& rollouts_view();
void print_rollout(CommandContext& ctx, const core::Json& reply);
void print_rollout_started(CommandContext& ctx, const core::Json& reply);
void print_rollout_state(CommandContext& ctx, const core::Json& reply);
void print_pins(CommandContext& ctx, const core::Json& reply);
void print_pin_created(CommandContext& ctx, const core::Json& reply);
void print_releases(CommandContext& ctx, const core::Json& reply);

// ROLLOUT, AGENT KIND, STATE, REVISIONS, STAGE, CREATED.
TableRow rollout_row(const core::Json& rollout);
// ID, REVISION, TARGET, AGENTS, ACTIVE, FROM, UNTIL, REASON.
TableRow pin_row(const core::Json& pin);
// #, STAGE, STATE, APPLIED, BAKE, GUARDRAILS.
TableRow rollout_stage_row(const core::Json& stage);
// "{name} {value}/{threshold} {ok|BREACHED|?}".
std::string guardrail_line(const core::Json& guardrail);
// "CS-{}" with the JSON text of each value.
std::vector<std::string> change_set_labels(const std::vector<core::Json>& values);

// The rollout detail: its fields and, when it has stages, the stages table.
std::string render_rollout_show(const core::Json& rollout);
// The cell of a selector in its table form: "(all hosts)" for one without
// terms, the compact JSON otherwise, the plain cell text when it does not
// read as a selector.
std::string selector_short_form(const core::Json& selector);
// The same cell under the name the pins list knows it by.
inline std::string selector_cell(const core::Json& selector) { return selector_short_form(selector); }

}  // namespace qm::commands
