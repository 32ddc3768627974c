#pragma once
// What the change-set commands share: the change set a command works on,
// its API path, and the text view of `changeset show`.
#include <optional>
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "core/error.h"
#include "core/json.h"

namespace qm::commands {

// CS as given, unchanged; without it the number of the working copy's
// change set in decimal. No working copy, or one without a change set, is
// the usage error "no change set given and the working copy has none".
std::string resolve_change_set(CommandContext& ctx, const std::optional<std::string>& cs);

// "/api/v1/change-sets/{reference}", the reference as one encoded path
// segment. "", "." and ".." would address another endpoint and fail with
// "\"{reference}\" cannot be used as a change set".
std::string change_set_path(std::string_view reference);

// True when the change set's "validation" has "ok" true and its
// "validated" is true; anything else did not pass.
bool change_set_passed_validation(const core::Json& change_set);

// "validation failed to run: {}" for a validation operation that ended
// "failed": its error's "detail" text, else the error as compact JSON.
core::Error validation_run_error(const core::Json& operation);

// The view of `changeset show`: the fields block, then the validation
// diagnostics, the impact, the requirements and the reviews, each only
// when there is something to show.
std::string render_change_set_show(const core::Json& change_set, const core::Json& reviews, std::string_view link);

}  // namespace qm::commands
