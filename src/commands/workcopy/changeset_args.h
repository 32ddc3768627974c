#pragma once
// The arguments of the eight subcommands of `changeset`, one record each,
// filled by the subcommand's row (changeset_command.cpp), in the order of
// the command line:
//
//   quillctl changeset submit -m MESSAGE [--ref REF]
//   quillctl changeset validate [CS]
//   quillctl changeset revert REV -m MESSAGE [--ref REF]
//   quillctl changeset list [--state STATE] [--mine] [--needs-review]
//   quillctl changeset show [CS]
//   quillctl changeset review CS DECISION [-m MESSAGE] [--as ACTING_AS...]...
//   quillctl changeset merge [CS] [--rollout]
//   quillctl changeset close [CS]
//
// A CS left out is the working copy's change set.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace qm::commands
