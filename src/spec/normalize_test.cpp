/*
 * Tests the normalized form: empty or default values vanish, key order makes no difference, and
 * route and template bodies keep only what carries meaning.
 */
#include <gtest/gtest.h>

#include "spec/model_test_support.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;

// Only the TOML and document stages run, not the rule checks.
Json normalized(std::string_view text) { return normalize_spec_object(parse_spec_document(parse_spec_toml(text))); }

// A minimal head that every Layer case shares.
const char* const kLayerHead =
    "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\nmetadata = { name = \"a\", owner = \"o\" }\n";

TEST(Normalize, LayerDropsWhatCarriesNoMeaning) {
  // In this example ensure "present", options {} and merge {} reduce inputs.cpu to {}, while
  // useDefaults {} and uses {} disappear. The routes array keeps its source order, ["z", "a"].
  Json value = normalized(std::string(kLayerHead) + R"([spec]
selector = {}
agentKind = "telegraf"
precedence = 5
tags = { b = "2", a = "1" }
routes = ["z", "a"]
useDefaults = {}
uses = {}
[spec.instances."inputs.cpu"]
ensure = "present"
options = {}
merge = {}
[spec.instances."inputs.disk"]
ensure = "absent"
merge = { "\"plain\".\"a.b\"" = "append", "x" = "remove" }
raw = "r"
)");
  // The merge key "\"plain\".\"a.b\"" normalizes to plain."a.b", unquoting the plain segment and
  // keeping the dotted one quoted.
  EXPECT_EQ(value, json(R"({"apiVersion": "v1alpha1", "kind": "Layer",
      "metadata": {"name": "a", "owner": "o"},
      "spec": {"agentKind": "telegraf", "precedence": 5, "selector": {},
               "routes": ["z", "a"], "tags": {"a": "1", "b": "2"},
               "instances": {"inputs.cpu": {},
                             "inputs.disk": {"ensure": "absent", "raw": "r",
                                             "merge": {"plain.\"a.b\"": "append", "x": "remove"}}}}})"));
}

TEST(Normalize, KeyOrderDoesNotMatter) {
  // The same keys in a different order, inside [spec] and inside tags, give equal values.
  EXPECT_EQ(normalized(std::string(kLayerHead) + "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = {}\n"
                                                 "tags = { x = \"1\", y = \"2\" }\n"),
            normalized(std::string(kLayerHead) + "[spec]\ntags = { y = \"2\", x = \"1\" }\nselector = {}\n"
                                                 "agentKind = \"telegraf\"\nprecedence = 1\n"));
}

TEST(Normalize, RoutesAndTemplates) {
  // The empty teams list drops usableBy, while the empty output is kept.
  EXPECT_EQ(normalized("apiVersion = \"v1alpha1\"\nkind = \"Route\"\n"
                       "metadata = { name = \"r\", owner = \"o\" }\n[spec]\nagentKind = \"vector\"\n"
                       "output = {}\nusableBy = { teams = [] }\n")["spec"],
            json(R"({"agentKind": "vector", "output": {}})"));
  // An instance with no fields normalizes to {}, and a forEach keeps only its param.
  EXPECT_EQ(normalized("apiVersion = \"v1alpha1\"\nkind = \"Template\"\n"
                       "metadata = { name = \"t\", owner = \"o\" }\n[spec]\nagentKind = \"telegraf\"\n"
                       "usableBy = { teams = [\"web\"] }\nparams = { p = { type = \"list\" } }\n"
                       "[spec.instances.\"inputs.a\"]\nforEach = { param = \"p\" }\n"
                       "[spec.instances.\"inputs.b\"]\n")["spec"],
            json(R"({"agentKind": "telegraf", "usableBy": {"teams": ["web"]},
                     "params": {"p": {"type": "list"}},
                     "instances": {"inputs.a": {"forEach": {"param": "p"}}, "inputs.b": {}}})"));
}

}  // namespace
}  // namespace qm::spec
