// `quillctl changeset`: submit (changeset_submit.h), validate, revert,
// list, show, review, merge and close. Every subcommand but submit only
// reads the working copy, to find its change set when CS is left out.
#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_row.h"
#include "commands/framework/operations.h"
#include "commands/framework/value_lists.h"
#include "commands/output/listing.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/changeset_args.h"
#include "commands/workcopy/changeset_submit.h"
#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/spec_views.h"
#include "commands/workcopy/workcopy_commands.h"
#include "core/error.h"

namespace qm::commands {

using core::Json;

namespace {

// A CS typed on the command line must name one change set: "", "." and
// ".." would address another endpoint.
std::optional<std::string> typed_change_set(const std::optional<std::string>& cs) {
  // The result of arg_path_segment is discarded; the call is made only for its check of the typed
  // value. An absent CS passes through unchanged for resolve_change_set to fill.
  if (cs) api::arg_path_segment(*cs);
  return cs;
}

int run_changeset_validate(const ChangesetValidate& args, CommandContext& ctx) {
  // Starts validation as an operation. With no_wait only the operation's id is printed, and the
  // run returns 0 whatever the outcome.
  const std::string path = change_set_path(resolve_change_set(ctx, typed_change_set(args.cs)));
  const Json operation = api::post_json(ctx.api(), path + "/validate", Json::object());
  if (ctx.no_wait) {
    print_id_line(ctx, operation);
    return 0;
  }
  const Json finished = follow_operation(ctx, operation);
  // A failed operation is a run error. That is distinct from a change set that was validated and
  // did not pass, which returns status 3.
  if (raw_string_member(finished, "state") == "failed") {
    throw validation_run_error(finished);
  }
  // The change set is read again after the operation so that the verdict reflects the finished
  // validation.
  const Json change_set = api::get_json(ctx.api(), path);
  const bool passed = change_set_passed_validation(change_set);
  print_changeset_validation(ctx, change_set, passed);
  return passed ? 0 : 3;
}

int run_changeset_revert(const ChangesetRevert& args, CommandContext& ctx) {
  // A revert creates a new draft and needs no change set of the working copy. An absent external
  // ref is sent as JSON null.
  const Json reply = api::post_json(ctx.api(), "/api/v1/change-sets",
                                    Json{{"revert_revision", args.rev},
                                         {"title", args.message},
                                         {"external_ref", args.external_ref ? Json(*args.external_ref) : Json()}});
  print_revert_draft(ctx, reply, args.rev, change_set_link(ctx, member_or_null(reply, "number")));
  return 0;
}

int run_changeset_list(const ChangesetList& args, CommandContext& ctx) {
  std::optional<std::string> author;
  if (args.mine) {
    const Json me = api::get_json(ctx.api(), "/api/v1/me");
    // If /me gives no string id, author stays unset and --mine filters nothing.
    if (const Json* id = find_member(me, "id"); id && id->is_string()) author = id->get<std::string>();
  }
  const std::string path =
      api::with_query("/api/v1/change-sets",
                      {{"state", args.state},
                       {"author", author},
                       {"needs_review_by_me", args.needs_review ? std::optional<std::string>("true") : std::nullopt}});
  // The table of print_changesets, page by page.
  static const ListView change_sets{{"CHANGE SET", "STATE", "APPROVED", "VALIDATED", "AUTHOR", "BASE", "TITLE"},
                                    change_set_row};
  print_list_pages(ctx, path, change_sets);
  return 0;
}

int run_changeset_show(const ChangesetShow& args, CommandContext& ctx) {
  const std::string path = change_set_path(resolve_change_set(ctx, typed_change_set(args.cs)));
  const Json change_set = api::get_json(ctx.api(), path);
  // Makes two requests, for the change set and for its reviews, and prints them together in either
  // mode.
  const Json reviews = api::get_json(ctx.api(), path + "/reviews");
  if (ctx.json) {
    print_json(ctx, Json{{"change_set", change_set}, {"reviews", reviews}});
  } else {
    write_stdout(
        ctx, render_change_set_show(change_set, reviews, change_set_link(ctx, member_or_null(change_set, "number"))));
  }
  return 0;
}

int run_changeset_review(const ChangesetReview& args, CommandContext& ctx) {
  // Unlike the other subcommands, CS is required here and is not resolved from the working copy;
  // this call only checks it.
  typed_change_set(args.cs);
  const std::string path = change_set_path(args.cs);
  const Json change_set = api::get_json(ctx.api(), path);
  // The review is tied to the digest read just before it, so it applies to the change set as
  // fetched. A missing digest is sent as null.
  Json body = {{"decision", review_decision_name(args.decision)}, {"digest", member_or_null(change_set, "digest")}};
  if (args.message) body["comment"] = *args.message;
  // comment and acting_teams are sent only when given.
  if (!args.acting_as.empty()) body["acting_teams"] = args.acting_as;
  print_review(ctx, api::post_json(ctx.api(), path + "/reviews", body), change_set);
  return 0;
}

int run_changeset_merge(const ChangesetMerge& args, CommandContext& ctx) {
  const std::string path = change_set_path(resolve_change_set(ctx, typed_change_set(args.cs)));
  const Json change_set = api::get_json(ctx.api(), path);
  // Like review, merge sends the digest from a fresh read, with start_rollout taken from the flag.
  const Json reply =
      api::post_json(ctx.api(), path + "/merge",
                     Json{{"digest", member_or_null(change_set, "digest")}, {"start_rollout", args.rollout}});
  print_merge(ctx, reply, change_set);
  return 0;
}

int run_changeset_close(const ChangesetClose& args, CommandContext& ctx) {
  // The printed reference is the resolved one, which is the working copy's change set when CS was
  // left out.
  const std::string reference = resolve_change_set(ctx, typed_change_set(args.cs));
  api::post_json(ctx.api(), change_set_path(reference) + "/close", Json::object());
  if (ctx.json) {
    print_json(ctx, Json{{"closed", reference}});
  } else {
    print_line(ctx, fmt::format("closed {}", reference));
  }
  return 0;
}

constexpr std::string_view kExternalRefHelp = "External reference, such as a change ticket";

// The change set of most subcommands: optional, the working copy's when
// left out.
ArgSpec change_set_arg() { return ArgSpec::positional_arg("cs", "CS", ""); }

// Every message option answers to -m and --message. Callers add require() where the title is
// mandatory.
ArgSpec message_arg(std::string help) {
  return ArgSpec::option("message", "message", "MESSAGE", std::move(help)).short_form('m');
}

ArgSpec external_ref_arg() { return ArgSpec::option("external_ref", "ref", "REF", std::string(kExternalRefHelp)); }

// The parser has checked the decision against its value list.
ReviewDecision review_decision_of(const std::string& text) {
  return parse_review_decision(text).value_or(ReviewDecision::Approve);
}

// Each row binds a runner, its help text, its effect and the record fields its arguments fill.
// Submit, validate and revert stage remote changes; list and show only read; review, merge and
// close write.
CommandSpec augment_changeset_command(CommandSpec command) {
  command.add(command_row<run_changeset_submit>(
      "submit", "Create or update the change set from the overlay, validate it and submit it for review",
      Effect::RemoteStage,
      {arg<&ChangesetSubmit::message>(message_arg("Title of the change set").require()),
       arg<&ChangesetSubmit::external_ref>(external_ref_arg())}));
  command.add(command_row<run_changeset_validate>("validate", "Validate the current digest without submitting",
                                                  Effect::RemoteStage,
                                                  {arg<&ChangesetValidate::cs>(change_set_arg())}));
  command.add(command_row<run_changeset_revert>(
      "revert", "Create a draft that undoes revision REV", Effect::RemoteStage,
      {arg<&ChangesetRevert::rev>(ArgSpec::positional_arg("rev", "REV", "").int64_value().require(), parse_int64_value),
       arg<&ChangesetRevert::message>(message_arg("Title of the draft").require()),
       arg<&ChangesetRevert::external_ref>(external_ref_arg())}));
  command.add(command_row<run_changeset_list>(
      "list", "Change sets", Effect::RemoteRead,
      {arg<&ChangesetList::state>(ArgSpec::option("state", "state", "STATE", "")),
       arg<&ChangesetList::mine>(ArgSpec::flag("mine", "mine", "Only mine")),
       arg<&ChangesetList::needs_review>(ArgSpec::flag("needs_review", "needs-review", "Only those I can approve"))}));
  command.add(command_row<run_changeset_show>("show", "State, approval, validation, impact, requirements, reviews",
                                              Effect::RemoteRead, {arg<&ChangesetShow::cs>(change_set_arg())}));
  command.add(command_row<run_changeset_review>(
      "review", "Review the current digest", Effect::RemoteWrite,
      {arg<&ChangesetReview::cs>(change_set_arg().require()),
       arg<&ChangesetReview::decision>(
           ArgSpec::positional_arg("decision", "DECISION", "").value_list(kReviewDecisionNames).require(),
           review_decision_of),
       arg<&ChangesetReview::message>(message_arg("")),
       arg<&ChangesetReview::acting_as>(
           ArgSpec::option("acting_as", "as", "ACTING_AS", "Teams the approval counts for").greedy_values())}));
  command.add(command_row<run_changeset_merge>(
      "merge", "Merge; --rollout starts a rollout for each affected agent kind without an active one",
      Effect::RemoteWrite,
      {arg<&ChangesetMerge::cs>(change_set_arg()),
       arg<&ChangesetMerge::rollout>(ArgSpec::flag("rollout", "rollout", ""))}));
  command.add(command_row<run_changeset_close>("close", "Close without merging", Effect::RemoteWrite,
                                               {arg<&ChangesetClose::cs>(change_set_arg())}));
  return command;
}

}  // namespace

// The group record whose subcommands augment_changeset_command adds.
constinit const CommandRecord kChangesetCommand{"changeset", "Change sets", Server::Called, Shape::Group,
                                                augment_changeset_command};

}  // namespace qm::commands
