// The grammar of the working-copy, preview and changeset commands: what the
// parser accepts, what the records receive and what it refuses.
#include <gtest/gtest.h>

#include "commands/workcopy/changeset_args.h"
#include "commands/workcopy/preview_args.h"
#include "commands/workcopy/workcopy_args.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using workcopy_testing::parse_error_of;

// The matches of one command, parsed under a root that holds only it.
template <typename Augment>
Matches parse_one(std::string name, Augment augment, std::vector<std::string> args, bool group = false) {
  CommandSpec root;
  root.name = "quillctl";
  root.group();
  CommandSpec command;
  command.name = name;
  if (group) command.group();
  root.add(augment(std::move(command)));
  args.insert(args.begin(), name);
  Matches matches = parse_command_line(root, args);
  return std::move(matches.take_subcommand().second);
}

TEST(WorkcopyArgs, SpecPull) {
  Matches bare = parse_one("spec", augment_spec_commands, {"pull"}, true);
  PullArgs pull = std::get<PullArgs>(spec_commands_from_matches(bare));
  EXPECT_EQ(pull.dir, std::nullopt);
  EXPECT_EQ(pull.revision, std::nullopt);

  Matches given = parse_one("spec", augment_spec_commands, {"pull", "out", "--revision", "12"}, true);
  pull = std::get<PullArgs>(spec_commands_from_matches(given));
  EXPECT_EQ(pull.dir, "out");
  EXPECT_EQ(pull.revision, 12);

  Matches negative = parse_one("spec", augment_spec_commands, {"pull", "--revision=-3"}, true);
  EXPECT_EQ(std::get<PullArgs>(spec_commands_from_matches(negative)).revision, -3);

  Matches rules = parse_one("spec", augment_spec_commands, {"rules"}, true);
  EXPECT_TRUE(std::holds_alternative<SpecRules>(spec_commands_from_matches(rules)));
}

TEST(WorkcopyArgs, DiffLogRestore) {
  Matches diff_bare = parse_one("diff", augment_diff_args, {});
  DiffArgs diff = diff_args_from_matches(diff_bare);
  EXPECT_TRUE(diff.paths.empty());
  EXPECT_FALSE(diff.stat);
  Matches diff_given = parse_one("diff", augment_diff_args, {"layers", "routes/a.toml", "--stat"});
  diff = diff_args_from_matches(diff_given);
  EXPECT_EQ(diff.paths, (std::vector<std::string>{"layers", "routes/a.toml"}));
  EXPECT_TRUE(diff.stat);

  Matches log_bare = parse_one("log", augment_log_args, {});
  LogArgs log = log_args_from_matches(log_bare);
  EXPECT_EQ(log.path, std::nullopt);
  EXPECT_EQ(log.limit, 20);
  Matches log_given = parse_one("log", augment_log_args, {"--limit", "5", "layers/web.toml"});
  log = log_args_from_matches(log_given);
  EXPECT_EQ(log.path, "layers/web.toml");
  EXPECT_EQ(log.limit, 5);

  Matches restore_given = parse_one("restore", augment_restore_args, {"--revision", "7", "a.toml", "b.toml"});
  RestoreArgs restore = restore_args_from_matches(restore_given);
  EXPECT_EQ(restore.revision, 7);
  EXPECT_EQ(restore.paths, (std::vector<std::string>{"a.toml", "b.toml"}));
}

TEST(WorkcopyArgs, Previews) {
  Matches render_given =
      parse_one("render", augment_render_args, {"web-01", "--kind", "vector", "--version", "1.30.0", "--base"});
  RenderArgs render = render_args_from_matches(render_given);
  EXPECT_EQ(render.host, "web-01");
  EXPECT_EQ(render.kind, core::AgentKind::Vector);
  EXPECT_EQ(render.version, "1.30.0");
  EXPECT_TRUE(render.base);

  Matches explain_given =
      parse_one("explain", augment_explain_args, {"web-01", "inputs.cpu.options.percpu", "--kind", "telegraf"});
  ExplainArgs explain = explain_args_from_matches(explain_given);
  EXPECT_EQ(explain.host, "web-01");
  EXPECT_EQ(explain.key, "inputs.cpu.options.percpu");
  EXPECT_EQ(explain.kind, core::AgentKind::Telegraf);
  EXPECT_FALSE(explain.base);

  Matches impact_given = parse_one("impact", augment_impact_args, {"--by", "owner,stage", "--by", "version"});
  EXPECT_EQ(impact_args_from_matches(impact_given).by, (std::vector<std::string>{"owner", "stage", "version"}));
  Matches impact_bare = parse_one("impact", augment_impact_args, {});
  EXPECT_TRUE(impact_args_from_matches(impact_bare).by.empty());

  Matches validate_given = parse_one("validate", augment_validate_args, {"b.toml", "a"});
  EXPECT_EQ(validate_args_from_matches(validate_given).paths, (std::vector<std::string>{"b.toml", "a"}));
}

TEST(WorkcopyArgs, Changeset) {
  auto parse = [](std::vector<std::string> args) {
    Matches matches = parse_one("changeset", augment_changeset_commands, std::move(args), true);
    return changeset_commands_from_matches(matches);
  };
  ChangesetSubmit submit = std::get<ChangesetSubmit>(parse({"submit", "-m", "Raise the interval"}));
  EXPECT_EQ(submit.message, "Raise the interval");
  EXPECT_EQ(submit.external_ref, std::nullopt);
  EXPECT_EQ(std::get<ChangesetSubmit>(parse({"submit", "--message", "t", "--ref", "CHG-1"})).external_ref, "CHG-1");

  EXPECT_EQ(std::get<ChangesetValidate>(parse({"validate"})).cs, std::nullopt);
  EXPECT_EQ(std::get<ChangesetShow>(parse({"show"})).cs, std::nullopt);
  EXPECT_EQ(std::get<ChangesetClose>(parse({"close", "7"})).cs, "7");
  ChangesetMerge merge = std::get<ChangesetMerge>(parse({"merge", "--rollout"}));
  EXPECT_EQ(merge.cs, std::nullopt);
  EXPECT_TRUE(merge.rollout);

  ChangesetReview review = std::get<ChangesetReview>(parse({"review", "12", "approve", "--as", "team-a", "team-b"}));
  EXPECT_EQ(review.cs, "12");
  EXPECT_EQ(review.decision, ReviewDecision::Approve);
  EXPECT_EQ(review.acting_as, (std::vector<std::string>{"team-a", "team-b"}));
  EXPECT_EQ(review.message, std::nullopt);
  review = std::get<ChangesetReview>(parse({"review", "12", "comment", "--as", "a", "-m", "", "--as", "b"}));
  EXPECT_EQ(review.acting_as, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(review.message, "");

  ChangesetList list = std::get<ChangesetList>(parse({"list", "--mine", "--needs-review", "--state", "merged"}));
  EXPECT_TRUE(list.mine);
  EXPECT_TRUE(list.needs_review);
  EXPECT_EQ(list.state, "merged");

  ChangesetRevert revert = std::get<ChangesetRevert>(parse({"revert", "41", "-m", "Undo"}));
  EXPECT_EQ(revert.rev, 41);
  EXPECT_EQ(revert.message, "Undo");
}

TEST(WorkcopyArgs, Refusals) {
  struct Case {
    const CommandRecord* record;
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {&kRestoreCommand, {"restore", "--revision", "7"}, "error: the following required arguments were not provided:"},
      {&kRestoreCommand, {"restore", "a.toml"}, "error: the following required arguments were not provided:"},
      {&kLogCommand, {"log", "a.toml", "b.toml"}, "error: unexpected argument 'b.toml' found"},
      {&kLogCommand,
       {"log", "--limit", "ten"},
       "error: invalid value 'ten' for '--limit <LIMIT>': invalid digit found in string"},
      {&kSpecCommand,
       {"spec", "pull", "--revision", "99999999999999999999"},
       "error: invalid value '99999999999999999999' for '--revision <REVISION>': number too large to fit in target "
       "type"},
      {&kRenderCommand, {"render", "web-01", "--kind", "Vector"}, "error: invalid value 'Vector' for '--kind <KIND>'"},
      {&kExplainCommand, {"explain", "web-01"}, "error: the following required arguments were not provided:"},
      {&kStatusCommand, {"status", "x"}, "error: unexpected argument 'x' found"},
      {&kChangesetCommand, {"changeset", "submit"}, "error: the following required arguments were not provided:"},
      {&kChangesetCommand, {"changeset", "review", "12", "Approve"}, "error: invalid value 'Approve' for '<DECISION>'"},
      {&kChangesetCommand,
       {"changeset", "review", "--as", "team-a", "12", "approve"},
       "error: the following required arguments were not provided:"},
      {&kChangesetCommand,
       {"changeset", "review", "12", "approve", "--ref", "x"},
       "error: unexpected argument '--ref' found"},
      {&kChangesetCommand,
       {"changeset", "revert", "x1", "-m", "t"},
       "error: invalid value 'x1' for '<REV>': invalid digit found in string"},
      {&kChangesetCommand, {"changeset", "show", "1", "2"}, "error: unexpected argument '2' found"},
  };
  for (const Case& c : cases) {
    std::string text = parse_error_of(*c.record, c.args);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line) << ::testing::PrintToString(c.args) << "\n" << text;
  }
  // A group without its subcommand answers with its help.
  EXPECT_NE(parse_error_of(kSpecCommand, {"spec"}).find("Usage: quillctl spec"), std::string::npos);
  EXPECT_NE(parse_error_of(kChangesetCommand, {"changeset"}).find("Usage: quillctl changeset"), std::string::npos);
}

}  // namespace
}  // namespace qm::commands
