/*
 * Checks the resolvers against a TestContext whose fake transport serves canned replies and
 * records every request line. Pure tests cover the four accepted forms of is_uuid_text with their
 * near misses, and the ASCII-only case folding of user_matches_name. The resolver tests then check
 * that a UUID-shaped argument costs no request, which pages each resolver reads, how reply ids
 * become path segments, and the exact messages and error kinds on failure. Cases that need
 * separate replies get a fresh TestContext, so canned replies and recorded requests do not leak
 * between them.
 */
#include "commands/admin/resolve.h"

#include <gtest/gtest.h>

#include "commands/testing/command_runs.h"
#include "core/error.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::error_of;
using testing::json;
using testing::TestContext;

TEST(IsUuidText, TheFourFormsAndTheirNearMisses) {
  struct Case {
    const char* name;
    std::string text;
    bool id;
  };
  // "31 digits" and "33 digits" miss the 32 case of the length switch. "a blank before" is 37
  // characters long and hits no case at all. "braced 32 digits" is 38 characters long but does not
  // end in a closing brace.
  const std::vector<Case> cases = {
      {"hyphenated, lower case", "0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"hyphenated, upper case", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {"32 digits", "0f8fad5bd9cb469fa16570867728950e", true},
      {"braced", "{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
      {"URN in capitals", "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"URN in mixed case", "Urn:uUid:0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {"a hyphen one place off", "0f8fad5bd-9cb-469f-a165-70867728950e", false},
      {"a letter past f", "0f8fad5b-d9cb-469f-a165-70867728950g", false},
      {"31 digits", "0f8fad5bd9cb469fa16570867728950", false},
      {"33 digits", "0f8fad5bd9cb469fa16570867728950e0", false},
      {"a blank before", " 0f8fad5b-d9cb-469f-a165-70867728950e", false},
      {"a blank after", "0f8fad5b-d9cb-469f-a165-70867728950e ", false},
      {"one brace", "{0f8fad5b-d9cb-469f-a165-70867728950e)", false},
      {"braced 32 digits", "{0f8fad5bd9cb469fa16570867728950e}xxxx", false},
      {"another URN", "urn:uuix:0f8fad5b-d9cb-469f-a165-70867728950e", false},
      {"empty", "", false},
      {"a slug", "ops", false},
  };
  // Each case name is streamed into the failure message so that a failing case can be found.
  for (const Case& c : cases) EXPECT_EQ(is_uuid_text(c.text), c.id) << c.name;
}

TEST(UserMatchesName, SubjectEmailOrDisplayNameIgnoringAsciiCase) {
  // The Ö in display_name lets the cases show which letters fold and which must be typed exactly.
  const Json user = json(R"({"subject":"oidc|42","email":"Ana@Example.org","display_name":"Ana Ölz","id":"u1"})");
  struct Case {
    const char* argument;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"oidc|42", true},
      {"OIDC|42", true},
      {"ana@example.org", true},
      {"ANA@EXAMPLE.ORG", true},
      // Only ASCII letters fold: Ö must be typed as Ö.
      {"ANA Ölz", true},
      {"ana ÖLZ", true},
      {"ana ölz", false},
      {"ANA ölz", false},
      {"ana@example.org ", false},
      {"ana", false},
      {"", false},
  };
  // The whole string must match, so a trailing blank or the prefix "ana" fails.
  for (const Case& c : cases) EXPECT_EQ(user_matches_name(user, c.argument), c.matches) << c.argument;
  // Null and numeric members never match, even when the number's text equals the argument.
  EXPECT_FALSE(user_matches_name(json(R"({"email":null,"display_name":7})"), "7"));
  // An empty argument matches an empty display_name, because equality is all that is checked.
  EXPECT_TRUE(user_matches_name(json(R"({"display_name":""})"), ""));
  // A user that is a bare string rather than an object matches nothing.
  EXPECT_FALSE(user_matches_name(json(R"("ana")"), "ana"));
}

TEST(Resolvers, AnIdIsTakenAsTypedWithoutARequest) {
  const std::string braced = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
  TestContext t;
  // One braced upper-case UUID goes to all four resolvers. Each must return it unchanged and
  // flagged as typed.
  for (const ResolvedId& id :
       {resolve_by_name(t.ctx, "/api/v1/trust-anchors", "name", braced), resolve_team(t.ctx, braced),
        resolve_tenant(t.ctx, braced), resolve_member(t.ctx, braced)}) {
    EXPECT_EQ(id.id, braced);
    EXPECT_FALSE(id.from_reply);
    EXPECT_EQ(id.path_segment(), braced);  // sent as typed
  }
  // This is checked once after all four calls, which shows the whole loop stayed off the network.
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST(Resolvers, ByNameReadsTheFirstPageOfTheBarePath) {
  TestContext t;
  // The reply carries a next_cursor that resolve_by_name must not follow. Two items share a CIDR,
  // so the first one, z1, must win.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/network-zones", 200,
                          json(R"({"items":[{"cidr":"10.0.0.0/8","id":"z1"},{"cidr":"10.0.0.0/8","id":"z2"},
                                  {"cidr":"10.1.0.0/16","id":"a/b"}],"next_cursor":"more"})"));
  const ResolvedId first = resolve_by_name(t.ctx, "/api/v1/network-zones", "cidr", "10.0.0.0/8");
  EXPECT_EQ(first.id, "z1");
  EXPECT_TRUE(first.from_reply);
  // An id from a reply is one path segment, encoded.
  EXPECT_EQ(resolve_by_name(t.ctx, "/api/v1/network-zones", "cidr", "10.1.0.0/16").path_segment(), "a%2Fb");
  // There is one line per resolve_by_name call. Each call fetches the bare path again, with no
  // limit or cursor query.
  EXPECT_EQ(t.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/network-zones", "GET /api/v1/network-zones"}));
}

// Every case expects core::Error with an exact message. UsageError is caught first so that a usage
// error counts as a failure rather than being accepted.
TEST(Resolvers, Failures) {
  struct Case {
    const char* name;
    std::string reply;
    std::string argument;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no item", R"({"items":[{"name":"other","id":"x"}]})", "edge", "no \"edge\" in /api/v1/trust-anchors"},
      {"case matters", R"({"items":[{"name":"Edge","id":"x"}]})", "edge", "no \"edge\" in /api/v1/trust-anchors"},
      {"no items", R"({"next_cursor":null})", "edge", "no \"edge\" in /api/v1/trust-anchors"},
      {"items not a list", R"({"items":{"name":"edge","id":"x"}})", "edge", "no \"edge\" in /api/v1/trust-anchors"},
      {"a reply that is no object", R"([{"name":"edge","id":"x"}])", "edge", "no \"edge\" in /api/v1/trust-anchors"},
      // The first match decides: without a string id there is nothing to address.
      {"first match without id", R"({"items":[{"name":"edge"},{"name":"edge","id":"x"}]})", "edge",
       "no \"edge\" in /api/v1/trust-anchors"},
      {"first match with a numeric id", R"({"items":[{"name":"edge","id":7}]})", "edge",
       "no \"edge\" in /api/v1/trust-anchors"},
      {"quoted form", R"({"items":[]})", "a\"b\\c\td\n", R"(no "a\"b\\c\td\n" in /api/v1/trust-anchors)"},
  };
  for (const Case& c : cases) {
    TestContext t;
    // reply registers raw text, so odd shapes such as a top-level array reach the resolver as
    // written.
    t.transport->reply(HttpMethod::Get, "/api/v1/trust-anchors", 200, c.reply);
    try {
      resolve_by_name(t.ctx, "/api/v1/trust-anchors", "name", c.argument);
      ADD_FAILURE() << c.name;
    } catch (const core::UsageError&) {
      ADD_FAILURE() << c.name << ": a usage error";
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), c.error) << c.name;
    }
  }
}

TEST(Resolvers, AnUnusableIdFromTheServerIsAnError) {
  // For each id that would address another endpoint, resolve_team still succeeds; only
  // path_segment throws.
  for (const char* id : {"", ".", ".."}) {
    TestContext t;
    // Team lookups go through the paging helper, which adds limit=1000, so the canned reply is
    // registered under that query.
    t.transport->reply_json(HttpMethod::Get, "/api/v1/teams?limit=1000", 200,
                            Json{{"items", {{{"slug", "ops"}, {"id", id}}}}});
    const ResolvedId resolved = resolve_team(t.ctx, "ops");
    EXPECT_THROW(resolved.path_segment(), core::Error) << id;
  }
}

TEST(Resolvers, TeamsAndTenantsReadEveryPage) {
  TestContext t;
  // The first page holds "Ops", which does not match "ops" byte for byte. The second page is
  // fetched through the cursor "c 2", encoded as c%202, and its first match t1 wins over t2.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/teams?limit=1000", 200,
                          json(R"({"items":[{"slug":"Ops","id":"t0"}],"next_cursor":"c 2"})"));
  t.transport->reply_json(HttpMethod::Get, "/api/v1/teams?limit=1000&cursor=c%202", 200,
                          json(R"({"items":[{"slug":"ops","id":"t1"},{"slug":"ops","id":"t2"}],"next_cursor":null})"));
  EXPECT_EQ(resolve_team(t.ctx, "ops").id, "t1");

  // The space in "acme co" is encoded as + in the q parameter. The search's first item, "acme co
  // x", is passed over for the exact slug.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/platform/tenants?q=acme+co&limit=1000", 200,
                          json(R"({"items":[{"slug":"acme co x","id":"n0"},{"slug":"acme co","id":"n1"}]})"));
  EXPECT_EQ(resolve_tenant(t.ctx, "acme co").id, "n1");
  // Three requests arrive in order: both team pages, then one tenant page, because the tenant
  // reply has no next_cursor.
  EXPECT_EQ(t.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/teams?limit=1000", "GET /api/v1/teams?limit=1000&cursor=c%202",
                                      "GET /api/v1/platform/tenants?q=acme+co&limit=1000"}));

  // A second context holds a team item without an id and an empty tenant list, which produce the
  // two "no" messages.
  TestContext missing;
  missing.transport->reply_json(HttpMethod::Get, "/api/v1/teams?limit=1000", 200,
                                json(R"({"items":[{"slug":"ops"}]})"));
  missing.transport->reply_json(HttpMethod::Get, "/api/v1/platform/tenants?q=acme&limit=1000", 200,
                                json(R"({"items":[]})"));
  EXPECT_EQ(error_of([&] { resolve_team(missing.ctx, "ops"); }), "no team \"ops\"");
  EXPECT_EQ(error_of([&] { resolve_tenant(missing.ctx, "acme"); }), "no tenant \"acme\"");
}

TEST(Resolvers, MembersMatchExactlyOnce) {
  struct Case {
    const char* name;
    std::string users;
    std::string id;     // the resolved id, or empty
    std::string error;  // else the message
    bool usage = false;
  };
  // Each case is the items array of a single users page. usage marks the cases that must raise
  // UsageError rather than a plain error.
  const std::vector<Case> cases = {
      {"by email in another case", R"([{"email":"ANA@x.org","id":"u1"},{"email":"bo@x.org","id":"u2"}])", "u1", ""},
      {"one user matching twice is one match", R"([{"email":"ana@x.org","display_name":"Ana@X.org","id":"u1"}])", "u1",
       ""},
      {"two users", R"([{"email":"ana@x.org","id":"u1"},{"display_name":"ANA@X.ORG","id":"u2"}])", "",
       "\"ana@x.org\" matches several members; give the id", true},
      {"none", R"([{"email":"bo@x.org","id":"u2"}])", "", "no member \"ana@x.org\""},
      {"the one match has no id", R"([{"email":"ana@x.org"}])", "", "no member \"ana@x.org\""},
      {"the one match has a numeric id", R"([{"email":"ana@x.org","id":12}])", "", "no member \"ana@x.org\""},
  };
  for (const Case& c : cases) {
    TestContext t;
    // The @ in the argument appears as %40 in the registered query.
    t.transport->reply(HttpMethod::Get, "/api/v1/users?q=ana%40x.org&limit=1000", 200, R"({"items":)" + c.users + "}");
    try {
      EXPECT_EQ(resolve_member(t.ctx, "ana@x.org").id, c.id) << c.name;
      EXPECT_EQ(c.error, "") << c.name;
    } catch (const core::UsageError& error) {
      EXPECT_TRUE(c.usage) << c.name;
      EXPECT_EQ(error.chain(), c.error) << c.name;
    } catch (const core::Error& error) {
      EXPECT_FALSE(c.usage) << c.name;
      EXPECT_EQ(error.chain(), c.error) << c.name;
    }
    // Whatever the outcome, exactly one search request is sent, because matching happens
    // client-side on that one reply.
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET /api/v1/users?q=ana%40x.org&limit=1000"})
        << c.name;
  }
}

// A 403 on the list surfaces as core::ApiError carrying the status, not as a "no ... in" lookup
// error.
TEST(Resolvers, AFailedListRequestEndsTheResolution) {
  TestContext t;
  t.transport->reply(HttpMethod::Get, "/api/v1/service-accounts", 403, R"({"title":"Forbidden"})");
  try {
    resolve_by_name(t.ctx, "/api/v1/service-accounts", "name", "ci");
    ADD_FAILURE();
  } catch (const core::ApiError& error) {
    EXPECT_EQ(error.status(), 403);
  }
}

}  // namespace
}  // namespace qm::commands
