/*
 * Builds the eight subcommands of `changeset` as argument specs and turns a parsed command line
 * back into the matching record. augment_changeset_commands adds submit, validate, revert, list,
 * show, review, merge and close to the given spec. changeset_commands_from_matches takes the
 * chosen subcommand and reads its values by the same names the specs declare. A name changed on
 * one side must therefore change on the other.
 */
#include "commands/workcopy/changeset_args.h"

namespace qm::commands {

namespace {

constexpr std::string_view kExternalRefHelp = "External reference, such as a change ticket";

// An optional positional; only review makes it required.
ArgSpec change_set_arg() { return ArgSpec::positional_arg("cs", "CS", ""); }

}  // namespace

CommandSpec augment_changeset_commands(CommandSpec command) {
  CommandSpec submit = subcommand_spec("submit");
  submit.add(ArgSpec::option("message", "message", "MESSAGE", "Title of the change set").short_form('m').require());
  submit.add(ArgSpec::option("external_ref", "ref", "REF", std::string(kExternalRefHelp)));
  submit.about = "Create or update the change set from the overlay, validate it and submit it for review";

  CommandSpec validate = subcommand_spec("validate");
  validate.add(change_set_arg());
  validate.about = "Validate the current digest without submitting";

  CommandSpec revert = subcommand_spec("revert");
  // The parser checks REV as an int64, and parse_int64_value converts it again when the record is
  // built.
  revert.add(ArgSpec::positional_arg("rev", "REV", "").int64_value().require());
  revert.add(ArgSpec::option("message", "message", "MESSAGE", "Title of the draft").short_form('m').require());
  revert.add(ArgSpec::option("external_ref", "ref", "REF", std::string(kExternalRefHelp)));
  revert.about = "Create a draft that undoes revision REV";

  CommandSpec list = subcommand_spec("list");
  list.add(ArgSpec::option("state", "state", "STATE", ""));
  list.add(ArgSpec::flag("mine", "mine", "Only mine"));
  list.add(ArgSpec::flag("needs_review", "needs-review", "Only those I can approve"));
  list.about = "Change sets";

  CommandSpec show = subcommand_spec("show");
  show.add(change_set_arg());
  show.about = "State, approval, validation, impact, requirements, reviews";

  CommandSpec review = subcommand_spec("review");
  review.add(change_set_arg().require());
  // DECISION must be one of kReviewDecisionNames.
  review.add(ArgSpec::positional_arg("decision", "DECISION", "").value_list(kReviewDecisionNames).require());
  review.add(ArgSpec::option("message", "message", "MESSAGE", "").short_form('m'));
  // greedy_values lets one --as take several teams, and take_all reads all of them.
  review.add(ArgSpec::option("acting_as", "as", "ACTING_AS", "Teams the approval counts for").greedy_values());
  review.about = "Review the current digest";

  CommandSpec merge = subcommand_spec("merge");
  merge.add(change_set_arg());
  merge.add(ArgSpec::flag("rollout", "rollout", ""));
  merge.about = "Merge; --rollout starts a rollout for each affected agent kind without an active one";

  CommandSpec close = subcommand_spec("close");
  close.add(change_set_arg());
  close.about = "Close without merging";

  // Each spec is moved into the command, so the locals must not be used after the loop.
  for (CommandSpec* sub : {&submit, &validate, &revert, &list, &show, &review, &merge, &close}) {
    command.add(std::move(*sub));
  }
  return command;
}

ChangesetCommands changeset_commands_from_matches(Matches& matches) {
  // The names are compared in turn, and a subcommand not listed here falls through to the error
  // below.
  auto [name, sub] = matches.take_subcommand();
  if (name == "submit") return ChangesetSubmit{sub.take_required("message"), sub.take_one("external_ref")};
  if (name == "validate") return ChangesetValidate{sub.take_one("cs")};
  if (name == "revert") {
    ChangesetRevert revert;
    revert.rev = parse_int64_value(sub.take_required("rev"));
    revert.message = sub.take_required("message");
    revert.external_ref = sub.take_one("external_ref");
    return revert;
  }
  if (name == "list") return ChangesetList{sub.take_one("state"), sub.flag("mine"), sub.flag("needs_review")};
  if (name == "show") return ChangesetShow{sub.take_one("cs")};
  if (name == "review") {
    ChangesetReview review;
    review.cs = sub.take_required("cs");
    // When parse_review_decision gives no value, the decision falls back to Approve.
    review.decision = parse_review_decision(sub.take_required("decision")).value_or(ReviewDecision::Approve);
    review.message = sub.take_one("message");
    review.acting_as = sub.take_all("acting_as");
    return review;
  }
  if (name == "merge") return ChangesetMerge{sub.take_one("cs"), sub.flag("rollout")};
  if (name == "close") return ChangesetClose{sub.take_one("cs")};
  throw matches.error("unrecognized subcommand '" + name + "'");
}

}  // namespace qm::commands
