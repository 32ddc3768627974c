#include "commands/workcopy/spec_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

// Two diagnostics that read and one that does not (no severity).
const std::string kDiagnostics =
    R"([{"level":"schema","severity":"error","code":"spec.invalid_name","message":"bad name",
         "file":"layers/a.toml","line":3},
        {"level":"spec","severity":"warning","code":"route.unused","message":"unused"},
        {"level":"spec","code":"x","message":"unreadable"}])";
const std::string kErrorLine = "error [schema] layers/a.toml:3: bad name (spec.invalid_name)\n";
const std::string kWarningLine = "warning [spec] unused (route.unused)\n";

TEST(SpecLog, RowsWithAndWithoutThePathColumn) {
  Json reply = json(R"({"items":[
      {"revision":12,"created_at":"2024-05-01T10:00:00.5Z","created_by":"ana","change_set":7,"change":"modified",
       "message":"tune cpu"},
      {"revision":11,"created_by":"bo","change_set":"7","message":"init"},
      {"revision":10,"change_set":9223372036854775808},
      {"revision":9,"change_set":-4}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_spec_log(ctx, reply, true); }),
            "REVISION  CREATED               AUTHOR  CHANGE SET  CHANGE    MESSAGE\n"
            "r12       2024-05-01T10:00:00Z  ana     CS-7        modified  tune cpu\n"
            "r11       -                     bo      -           -         init\n"
            "r10       -                     -       -           -         -\n"
            "r9        -                     -       CS--4       -         -\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_spec_log(ctx, reply, false); }),
            "REVISION  CREATED               AUTHOR  CHANGE SET  MESSAGE\n"
            "r12       2024-05-01T10:00:00Z  ana     CS-7        tune cpu\n"
            "r11       -                     bo      -           init\n"
            "r10       -                     -       -           -\n"
            "r9        -                     -       CS--4       -\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_spec_log(ctx, json("{}"), false); }),
            "REVISION  CREATED  AUTHOR  CHANGE SET  MESSAGE\n");
  expect_json_mode(reply, [&](CommandContext& ctx) { print_spec_log(ctx, reply, true); });
}

TEST(ChangeSetViews, List) {
  Json reply = json(R"({"items":[
      {"number":42,"state":"open","approved":true,"validated":false,"author":"ana","base_revision":12,"title":"cpu"},
      {"number":43,"title":"no base"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_changesets(ctx, reply); }),
            "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE   TITLE\n"
            "CS-42       open   yes       no         ana     r12    cpu\n"
            "CS-43       -      -         -          -       rnull  no base\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_changesets(ctx, json("[]")); }),
            "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE  TITLE\n");
  expect_json_mode(reply, [&](CommandContext& ctx) { print_changesets(ctx, reply); });
}

TEST(ChangeSetViews, ValidationSubmitReviewMergeRevert) {
  Json change_set = json(R"({"number":42,"state":"open","approved":true,"validation":{"ok":false,"diagnostics":)" +
                         kDiagnostics + "}}");
  EXPECT_EQ(render_validation_result(change_set, false), kErrorLine + kWarningLine + "CS-42: validation failed\n");
  EXPECT_EQ(render_validation_result(json("{}"), true), "CS-null: validation passed\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_changeset_validation(ctx, change_set, true); }),
            kErrorLine + kWarningLine + "CS-42: validation passed\n");

  const std::string link = "https://qm.test/change-sets/42";
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_submit(ctx, change_set, link); }),
            kErrorLine + kWarningLine + "CS-42 open, approved\n" + link + "\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) {
              print_submit(ctx, json(R"({"number":5,"state":"draft","approved":"yes"})"), "L");
            }),
            "CS-5 draft\nL\n");

  Json review = json(R"({"decision":"approve","acting_teams":["db","ops"]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_review(ctx, review, change_set); }),
            "approve CS-42 as db,ops\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_review(ctx, json("{}"), json("{}")); }), " CS-null as -\n");

  Json merge = json(R"({"revision":13,"rollouts":[{"number":7,"agent_kind":"telegraf","state":"running"},
                                                  {"agent_kind":3}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_merge(ctx, merge, change_set); }),
            "merged CS-42 as r13\nrollout RO-7 (telegraf) running\nrollout RO-null () \n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_merge(ctx, json(R"({"revision":13})"), change_set); }),
            "merged CS-42 as r13\n");

  Json revert = json(R"({"number":44,"files_changed":3})");
  EXPECT_EQ(
      table_text([&](CommandContext& ctx) { print_revert_draft(ctx, revert, 12, "https://qm.test/change-sets/44"); }),
      "CS-44 draft reverting r12: 3 file(s)\nhttps://qm.test/change-sets/44\n");

  expect_json_mode(change_set, [&](CommandContext& ctx) { print_changeset_validation(ctx, change_set, true); });
  expect_json_mode(change_set, [&](CommandContext& ctx) { print_submit(ctx, change_set, link); });
  expect_json_mode(review, [&](CommandContext& ctx) { print_review(ctx, review, change_set); });
  expect_json_mode(merge, [&](CommandContext& ctx) { print_merge(ctx, merge, change_set); });
  expect_json_mode(revert, [&](CommandContext& ctx) { print_revert_draft(ctx, revert, 12, "x"); });
}

TEST(PathFilters, DirectoriesAndFiles) {
  struct Case {
    std::string path;
    std::vector<std::string> filters;
    bool selected;
  };
  const std::vector<Case> cases = {
      {"layers/a.toml", {}, true},
      {"layers/a.toml", {"layers"}, true},
      {"layers/a.toml", {"layers/"}, true},
      {"layers/a.toml", {"layers//"}, true},
      {"layersx.toml", {"layers", "layers/"}, false},
      {"layers/a.toml", {"layers/a.toml"}, true},
      {"layers/a.toml", {"bundles", ""}, true},
      {"layers/a.toml", {"layers/a"}, false},
      {"layers", {"layers/"}, false},
      {"a/b/c.toml", {"a/b"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_matches_filters(c.path, c.filters), c.selected)
        << c.path << " " << ::testing::PrintToString(c.filters);
  }
}

TEST(ChangeSetLink, ServerWithoutTrailingSlashes) {
  struct Case {
    std::optional<std::string> server;
    Json number;
    std::string link;
  };
  const std::vector<Case> cases = {
      {"https://qm.test", 42, "https://qm.test/change-sets/42"},
      {"https://qm.test///", 42, "https://qm.test/change-sets/42"},
      {std::nullopt, 7, "/change-sets/7"},
      {"https://qm.test/", nullptr, "https://qm.test/change-sets/null"},
      // User information in the server URL never reaches a link.
      {"https://ada:s3cret@qm.test/", 3, "https://qm.test/change-sets/3"},
      {"https://ada@qm.test:8443/base/", 3, "https://qm.test:8443/base/change-sets/3"},
      {"https://a@b:c@qm.test", 3, "https://qm.test/change-sets/3"},
      {"https://qm.test/path@x/", 3, "https://qm.test/path@x/change-sets/3"},
  };
  for (const Case& c : cases) {
    testing::TestContext t(std::make_shared<testing::FakeTransport>(c.server));
    EXPECT_EQ(change_set_link(t.ctx, c.number), c.link);
  }
}

TEST(ValidationView, FiltersAndSummary) {
  Json reply = json(R"({"ok":false,"diagnostics":)" + kDiagnostics.substr(0, kDiagnostics.size() - 1) +
                    R"(,{"level":"spec","severity":"warning","code":"w","message":"hidden","file":"bundles/b.toml"},
                        {"level":"spec","severity":"error","code":"e","message":"elsewhere","file":"bundles/c.toml"}],
                        "checked":{"files":2,"artifacts":5,"agent_versions":["telegraf 1.30",7,"vector 0.38"]}})");
  struct Case {
    std::vector<std::string> filters;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{},
       false,
       kErrorLine + kWarningLine + "warning [spec] bundles/b.toml: hidden (w)\n" +
           "error [spec] bundles/c.toml: elsewhere (e)\n" +
           "failed: 2 file(s) changed, 5 artifact(s) rendered for telegraf 1.30, vector 0.38\n"},
      {{"layers"},
       true,
       kErrorLine + kWarningLine +
           "ok: 2 file(s) changed, 5 artifact(s) rendered for telegraf 1.30, vector 0.38; 1 error(s) in other files\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_validation(ctx, reply, c.filters, c.ok); }), c.text);
  }
  EXPECT_EQ(
      table_text([&](CommandContext& ctx) { print_validation(ctx, json(R"({"checked":{"files":"2"}})"), {}, true); }),
      "ok: 0 file(s) changed, 0 artifact(s) rendered\n");
  expect_json_mode(reply, [&](CommandContext& ctx) { print_validation(ctx, reply, {"layers"}, false); });
}

TEST(ImpactSummary, CountersGroupsAndRequirements) {
  Json impact = json(R"({"agents_changed":12,"agents_render_error":0,"distinct_artifacts":null,
      "by_kind":{"telegraf":10,"vector":2},
      "groups":[{"key":{"stage":"prod","owner":"web"},"count":10},{"key":{"owner":"db"},"agents":2},
                {"key":{"owner":"x"},"count":null},{"key":{"owner":"y"}}],
      "requirements":[{"rule":"two-person","team":"sre","four_eyes":true,"satisfied":true,"reason":"prod change"},
                      {"rule":"owner","team":5,"four_eyes":"yes","reason":"owners review"}]})");
  const std::string counters =
      "agents changed: 12\n"
      "render errors:  0\n"
      "by kind:        telegraf=10,vector=2\n";
  const std::string requirements =
      "\nrequirements:\n"
      "  two-person team sre, four eyes (satisfied): prod change\n"
      "  owner: owners review\n";
  EXPECT_EQ(render_impact_summary(impact, {"owner", "stage"}), counters +
                                                                   "\nOWNER  STAGE  AGENTS\n"
                                                                   "web    prod   10\n"
                                                                   "db     -      2\n"
                                                                   "x      -      -\n"
                                                                   "y      -      -\n" +
                                                                   requirements);
  // Without keys the columns come from the first group's key object, in key order.
  EXPECT_EQ(render_impact_summary(impact, {}), counters +
                                                   "\nOWNER  STAGE  AGENTS\n"
                                                   "web    prod   10\n"
                                                   "db     -      2\n"
                                                   "x      -      -\n"
                                                   "y      -      -\n" +
                                                   requirements);
  EXPECT_EQ(render_impact_summary(json(R"({"groups":[{"key":"x","count":1}]})"), {}), "\nAGENTS\n1\n");
  EXPECT_EQ(render_impact_summary(json(R"({"requirements":[{"rule":"r"}],"groups":[]})"), {}),
            "\nrequirements:\n  r: \n");
  EXPECT_EQ(render_impact_summary(json("{}"), {"owner"}), "");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_impact(ctx, impact, {"owner"}); }),
            render_impact_summary(impact, {"owner"}));
  expect_json_mode(impact, [&](CommandContext& ctx) { print_impact(ctx, impact, {"owner"}); });
}

}  // namespace
}  // namespace qm::commands
