/*
 * Checks the text the secret views print for full, partial and empty replies, and runs every
 * printer in JSON mode against both list replies.
 */
#include "commands/fleet/secret_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

TEST(SecretViews, Lists) {
  Json secrets = json(R"({"items":[{"name":"db-pass","owner":"ops","current_version":3,"min_assurance":"tpm",
                                    "referenced_by":{"spec_objects":["layers/a.toml","bundles/b.toml"],"agents":4}},
                                   {"name":"plain"}]})");
  // The second item has only a name, so every other column shows '-'; the spec_objects array is
  // joined with commas and no spaces.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secrets(ctx, secrets); }),
            "NAME     OWNER  CURRENT  MIN ASSURANCE  SPEC REFS                     AGENTS\n"
            "db-pass  ops    3        tpm            layers/a.toml,bundles/b.toml  4\n"
            "plain    -      -        -              -                             -\n");
  Json deliveries = json(R"({"items":[{"ts":"2024-05-01T10:00:00.5+02:00","version":3,"host":"web1",
                                       "agent_id":"ag-1","channel":"push","assurance":"tpm"}]})");
  // The delivery timestamp is expected verbatim, with its fractional seconds and offset.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, deliveries, secret_deliveries_view()); }),
            "TIME                         VERSION  HOST  AGENT  CHANNEL  ASSURANCE\n"
            "2024-05-01T10:00:00.5+02:00  3        web1  ag-1   push     tpm\n");
  // With no items member the table is only its header line.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secrets(ctx, json("{}")); }),
            "NAME  OWNER  CURRENT  MIN ASSURANCE  SPEC REFS  AGENTS\n");
  // Each printer is fed both replies, including one not shaped for it, in JSON mode.
  for (const Json& reply : {secrets, deliveries}) {
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secrets(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secret(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_list_reply(ctx, reply, secret_deliveries_view()); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_secret_written(ctx, reply, "n"); });
  }
}

TEST(SecretViews, SecretDetailAndWrittenLine) {
  Json secret = json(R"({"name":"db-pass","owner":"ops","description":"Database","min_assurance":"tpm",
      "grant":{"teams":["db"]},"current_version":2,"referenced_by":{"spec_objects":["layers/a.toml"],"agents":[]},
      "versions":[{"version":2,"state":"current","created_by":"ana","created_at":"2024-05-01T10:00:00.5Z"},
                  {"version":1,"state":"disabled","created_by":"bo","created_at":"2024-04-01T10:00:00Z",
                   "comment":"rotated"}]})");
  // The expected AT values lose the fractional seconds of created_at, a version without a comment
  // shows '-', and an empty agents array shows '-' just as an absent one would.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secret(ctx, secret); }),
            "name:            db-pass\n"
            "owner:           ops\n"
            "description:     Database\n"
            "min assurance:   tpm\n"
            "grant:           teams=db\n"
            "current version: 2\n"
            "referenced by:   layers/a.toml\n"
            "agents:          -\n"
            "\n"
            "VERSION  STATE     BY   AT                    COMMENT\n"
            "2        current   ana  2024-05-01T10:00:00Z  -\n"
            "1        disabled  bo   2024-04-01T10:00:00Z  rotated\n");
  // An empty reply gives '-' for every field and a versions table that holds only its header.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_secret(ctx, json("{}")); }),
            "name:            -\nowner:           -\ndescription:     -\nmin assurance:   -\ngrant:           -\n"
            "current version: -\nreferenced by:   -\nagents:          -\n\nVERSION  STATE  BY  AT  COMMENT\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) {
              // The reply's own name is 'other', so the expected line shows that the name argument
              // is the one printed.
              print_secret_written(ctx, json(R"({"name":"other","version":4})"), "db-pass");
            }),
            "db-pass: version 4 written\n");
}

}  // namespace
}  // namespace qm::commands
