#pragma once
// The arguments of `changeset` and its eight subcommands, in the order of
// the command line: submit, validate, revert, list, show, review, merge,
// close.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "commands/framework/value_lists.h"

namespace qm::commands {

struct ChangesetSubmit {
  std::string message;
  std::optional<std::string> external_ref;
};
struct ChangesetValidate {
  std::optional<std::string> cs;
};
struct ChangesetRevert {
  std::int64_t rev = 0;
  std::string message;
  std::optional<std::string> external_ref;
};
struct ChangesetList {
  std::optional<std::string> state;
  bool mine = false;
  bool needs_review = false;
};
struct ChangesetShow {
  std::optional<std::string> cs;
};
struct ChangesetReview {
  std::string cs;
  ReviewDecision decision = ReviewDecision::Approve;
  std::optional<std::string> message;
  std::vector<std::string> acting_as;
};
struct ChangesetMerge {
  std::optional<std::string> cs;
  bool rollout = false;
};
struct ChangesetClose {
  std::optional<std::string> cs;
};

using ChangesetCommands = std::variant<ChangesetSubmit, ChangesetValidate, ChangesetRevert, ChangesetList,
                                       ChangesetShow, ChangesetReview, ChangesetMerge, ChangesetClose>;

CommandSpec augment_changeset_commands(CommandSpec command);
ChangesetCommands changeset_commands_from_matches(Matches& matches);

}  // namespace qm::commands
