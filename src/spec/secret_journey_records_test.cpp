/*
 * Tests the Secret and Journey records in three ways. Reading a document and writing it back must
 * give the same Json, and reading the written Json must give an equal record. Each malformed input
 * must produce one exact error text. Bodies come in a keyed form and in a positional array form
 * whose elements follow field declaration order. Error texts carry a dotted path to the failing
 * field, with [i] for array elements, so renaming or re-nesting a field changes these expected
 * strings.
 */
#include "spec/secret_journey_records.h"

#include <gtest/gtest.h>

#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;
using testing::read_error;

TEST(SecretTest, ReadsAndWrites) {
  // An empty grant table is the only required field; the others take their defaults.
  Secret bare = read_typed<Secret>(json(R"({"grant": {}})"));
  EXPECT_EQ(bare.min_assurance, Assurance::Low);
  EXPECT_FALSE(bare.constraints);
  EXPECT_FALSE(bare.source);
  EXPECT_EQ(serialize_secret(bare), json(R"({"grant": {}, "minAssurance": "low"})"));

  Json full = json(R"({
      "minAssurance": "high", "grant": {"matchLabels": {"tier": "db"}},
      "constraints": {"charset": "printable", "maxLength": 4294967295},
      "source": {"connection": "vault", "path": "kv/db", "key": "password"}})");
  Secret secret = read_typed<Secret>(full);
  // The full form holds the u32 maximum for maxLength, so the edge value must survive a round
  // trip.
  EXPECT_EQ(serialize_secret(secret), full);
  EXPECT_EQ(read_typed<Secret>(serialize_secret(secret)), secret);
  // Defaults inside nested records are written out.
  Secret nested = read_typed<Secret>(json(R"({"grant": {}, "constraints": {},
                                              "source": ["conn", "path"]})"));
  // Empty constraints gain charset "any" while max_length stays out. The positional source reads
  // connection then path and leaves key unset.
  EXPECT_EQ(serialize_secret(nested), json(R"({"grant": {}, "minAssurance": "low", "constraints": {"charset": "any"},
                     "source": {"connection": "conn", "path": "path"}})"));
  // The positional form of the whole body.
  EXPECT_EQ(read_typed<Secret>(json(R"(["high", {}])")).min_assurance, Assurance::High);
}

TEST(SecretTest, Errors) {
  // Each pair is an input text and its full expected error. Unknown-field errors list the accepted
  // keys in field declaration order.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `grant`"},
      {R"({"grant": "all"})", "grant: selector must be a table"},
      {R"({"grant": {}, "minAssurance": "medium"})",
       "minAssurance: unknown variant `medium`, expected `low` or `high`"},
      {R"({"grant": {}, "minAssurance": "High"})", "minAssurance: unknown variant `High`, expected `low` or `high`"},
      {R"({"grant": {}, "constraints": {"maxLength": 4294967296}})",
       "constraints.maxLength: invalid value: integer `4294967296`, expected u32"},
      {R"({"grant": {}, "constraints": {"charset": "ascii"}})",
       "constraints.charset: unknown variant `ascii`, expected `any` or `printable`"},
      {R"({"grant": {}, "constraints": {"min": 1}})",
       "constraints.min: unknown field `min`, expected `charset` or `maxLength`"},
      {R"({"grant": {}, "source": {"path": "p"}})", "source: missing field `connection`"},
      {R"({"grant": {}, "source": {"connection": "c"}})", "source: missing field `path`"},
      {R"({"grant": {}, "source": ["c"]})", "source: invalid length 1, expected struct SecretSource with 3 elements"},
      {R"({"grant": {}, "value": "x"})",
       "value: unknown field `value`, expected one of `minAssurance`, `grant`, `constraints`, "
       "`source`"},
      {R"([])", "invalid length 1, expected struct Secret with 4 elements"},
      {R"("s")", R"(invalid type: string "s", expected struct Secret)"},
  };
  // Streaming the input into the failure message names which case failed.
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Secret>(text), message) << text;
}

TEST(JourneyTest, ReadsAndWrites) {
  // Only interval, timeout, selector and script are given; evidence starts true.
  Journey bare =
      read_typed<Journey>(json(R"({"interval": "5m", "timeout": "30s", "selector": {}, "script": "app.open"})"));
  EXPECT_TRUE(bare.evidence);
  EXPECT_EQ(serialize_journey(bare), json(R"({"interval": "5m", "timeout": "30s", "selector": {}, "script": "app.open",
                     "evidence": true})"));

  Json full = json(R"({
      "interval": "5m", "timeout": "30s", "selector": {"matchLabels": {"site": "eu"}},
      "browser": {"startUrl": "https://shop.example.com", "allowHosts": ["cdn.example.com"],
                  "viewport": {"width": 1280, "height": 800}},
      "secrets": {"password": {"secretRef": "SHOP_PASSWORD"}},
      "script": "app.open", "evidence": false})");
  Journey journey = read_typed<Journey>(full);
  // The viewport and the secrets map survive the round trip, and evidence false is kept.
  EXPECT_EQ(serialize_journey(journey), full);
  EXPECT_EQ(read_typed<Journey>(serialize_journey(journey)), journey);

  // A browser without allowHosts gets an empty list written; both targets
  // (or neither) read here.
  Journey both = read_typed<Journey>(json(R"({
      "interval": "1m", "timeout": "1m", "selector": {}, "script": "",
      "browser": {"startUrl": "u"}, "desktop": {"app": "notepad.exe"}})"));
  // Reading accepts a browser and a desktop at once; nothing here enforces a single target.
  Json written = serialize_journey(both);
  EXPECT_EQ(written["browser"], json(R"({"startUrl": "u", "allowHosts": []})"));
  EXPECT_EQ(written["desktop"], json(R"({"app": "notepad.exe"})"));
  // A journey with no secrets writes no secrets key at all.
  EXPECT_FALSE(written.contains("secrets"));

  // Positional order is interval, timeout, selector, browser, desktop, secrets, script. Here null
  // leaves browser empty and ["calc.exe"] fills Desktop's one field. The missing eighth element
  // leaves evidence at its default true.
  Journey positional = read_typed<Journey>(json(R"(["1m", "10s", {}, null, ["calc.exe"], {}, "script"])"));
  EXPECT_EQ(positional.desktop, Desktop{"calc.exe"});
  EXPECT_TRUE(positional.evidence);
  // Viewport reads positionally as width then height.
  EXPECT_EQ(read_typed<Viewport>(json("[1024, 768]")), (Viewport{1024, 768}));
}

TEST(JourneyTest, Errors) {
  // The four required fields, pasted into each keyed case so that only the added key is at fault.
  const std::string base = R"("interval": "1m", "timeout": "1m", "selector": {}, "script": "s")";
  // Cases cover missing required fields, u32 checks on viewport sizes that reject fractions, wrong
  // element types in lists and maps, and arrays too short or too long for the record.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "missing field `interval`"},
      {R"({"interval": "1m", "selector": {}})", "missing field `timeout`"},
      {R"({"interval": "1m", "timeout": "1m", "script": "s"})", "missing field `selector`"},
      {"{" + base + R"(, "browser": {"startUrl": "u", "viewport": {"width": 1}}})",
       "browser.viewport: missing field `height`"},
      {"{" + base + R"(, "browser": {"startUrl": "u", "viewport": [1]}})",
       "browser.viewport: invalid length 1, expected struct Viewport with 2 elements"},
      {"{" + base + R"(, "browser": {"startUrl": "u", "viewport": [1, 2, 3]}})",
       "browser.viewport: invalid length 3, expected fewer elements in array"},
      {"{" + base + R"(, "browser": {"startUrl": "u", "viewport": {"width": 800.5, "height": 1}}})",
       "browser.viewport.width: invalid type: floating point `800.5`, expected u32"},
      {"{" + base + R"(, "browser": {"startUrl": "u", "allowHosts": [443]}})",
       "browser.allowHosts[0]: invalid type: integer `443`, expected a string"},
      {"{" + base + R"(, "browser": {}})", "browser: missing field `startUrl`"},
      {"{" + base + R"(, "desktop": {}})", "desktop: missing field `app`"},
      {"{" + base + R"(, "desktop": []})", "desktop: invalid length 0, expected struct Desktop with 1 element"},
      {"{" + base + R"(, "secrets": {"password": {}}})", "secrets.password: missing field `secretRef`"},
      {"{" + base + R"(, "secrets": {"password": "DB"}})",
       R"(secrets.password: invalid type: string "DB", expected struct SecretRef)"},
      {"{" + base + R"(, "secrets": {"p": {"ref": "x"}}})", "secrets.p.ref: unknown field `ref`, expected `secretRef`"},
      {"{" + base + R"(, "evidence": "yes"})", R"(evidence: invalid type: string "yes", expected a boolean)"},
      {"{" + base + R"(, "selector": 1})", "selector: selector must be a table"},
      {R"(["1m", "1m", {}])", "invalid length 6, expected struct Journey with 8 elements"},
      {R"(["1m"])", "invalid length 1, expected struct Journey with 8 elements"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read_error<Journey>(text), message) << text;
}

}  // namespace
}  // namespace qm::spec
