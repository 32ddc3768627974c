/*
 * Tests classify_reference by the variant index of its result, and tests check_references on whole
 * template documents written as TOML text. The indexes follow the order of ReferenceKind's
 * alternatives: 0 ParamRef, 1 EachRef, 2 ComponentRef, 3 TagKeysRef, 4 PlainValue. The second half
 * parses a template, runs the check on each instance's options and compares the collected messages
 * in the order the walk produces them.
 */
#include <gtest/gtest.h>

#include "spec/model_test_support.h"
#include "spec/references.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using Lines = std::vector<std::string>;

TEST(ClassifyReference, Kinds) {
  // The references' texts are views into the classified value.
  auto kind_of = [](const char* text) { return classify_reference(testing::json(text)).index(); };
  // kind_of only reads the index, so the parsed temporary may die; tests that read names keep the
  // Json in a named variable because the views point into it.
  EXPECT_EQ(kind_of(R"({"param": "port"})"), 0u);
  const Json param = testing::json(R"({"param": "port", "format": "x"})");
  auto with_format = std::get<ParamRef>(classify_reference(param));
  EXPECT_EQ(with_format.name, "port");
  EXPECT_EQ(with_format.format, "x");
  const Json bad_format = testing::json(R"({"param": "p", "format": 5})");
  // A non-string format leaves the ParamRef with no format.
  EXPECT_FALSE(std::get<ParamRef>(classify_reference(bad_format)).format);
  // The extra key default turns a param table into a plain value.
  EXPECT_EQ(kind_of(R"({"param": "port", "default": 1})"), 4u);
  EXPECT_EQ(kind_of(R"({"param": 5})"), 4u);
  EXPECT_EQ(kind_of(R"({"each": true})"), 1u);
  const Json each = testing::json(R"({"each": true, "format": "x"})");
  EXPECT_EQ(std::get<EachRef>(classify_reference(each)).format, "x");
  EXPECT_EQ(kind_of(R"({"each": false})"), 4u);
  EXPECT_EQ(kind_of(R"({"component": "sources.file.logs"})"), 2u);
  // The extra key x makes a component table plain.
  EXPECT_EQ(kind_of(R"({"component": "sources.file.logs", "x": 1})"), 4u);
  const Json tag_keys = testing::json(R"({"tagKeys": ["host", 5]})");
  // The number 5 is skipped and only "host" stays.
  EXPECT_EQ(std::get<TagKeysRef>(classify_reference(tag_keys)).keys, std::vector<std::string_view>{"host"});
  EXPECT_EQ(kind_of(R"({"tagKeys": "host"})"), 4u);
  EXPECT_EQ(kind_of(R"({"secretRef": "s"})"), 4u);
  EXPECT_EQ(kind_of(R"(5)"), 4u);
}

// The messages of every instance of a template, instance by instance.
Lines reference_messages(std::string_view agent_kind, std::string_view rest) {
  // Fixed header for a template named t; agent_kind and the instance text are spliced in after it.
  std::string text =
      "apiVersion = \"v1alpha1\"\nkind = \"Template\"\n"
      "metadata = { name = \"t\", owner = \"o\" }\n[spec]\nagentKind = \"";
  text += agent_kind;
  text += "\"\n";
  text += rest;
  auto templ = testing::body_of<TemplateSpec>(text);
  Lines messages;
  for (const auto& [key, instance] : templ.instances) {
    // Instances without options produce nothing, such as sources.file.each in the vector test.
    if (instance.instance.options.empty()) continue;
    // telegraf comes from the parsed agent kind and decides whether tagKeys is allowed.
    ReferenceContext context{templ, messages, key, instance, templ.agent_kind == AgentKind::Telegraf};
    check_references(instance.instance.options, context);
  }
  return messages;
}

// Options are walked in key order: address, c, inner, k, servers. So the each message comes first,
// then the component one (this is a telegraf template), then "missing" from inner.deep, and "gone"
// last from servers; k's tagKeys is fine here. In inputs.b the each reference has forEach, and p
// has an extra default key, so it is plain and x is never looked up.
TEST(CheckReferences, MessagesInWalkOrder) {
  EXPECT_EQ(reference_messages("telegraf", R"(params = { server = { type = "string" } }
[spec.instances."inputs.a".options]
servers = [{ param = "server" }, { param = "gone" }]
inner = { deep = { param = "missing" } }
address = { each = true }
c = { component = "inputs.a" }
k = { tagKeys = ["host"] }
[spec.instances."inputs.b"]
forEach = { param = "server" }
options = { a = { each = true, format = "{}" }, p = { param = "x", default = 1 } }
)"),
            Lines({
                "inputs.a: { each = true } needs forEach",
                "inputs.a: component references are for vector templates",
                "inputs.a: no parameter \"missing\"",
                "inputs.a: no parameter \"gone\"",
            }));
}

// The self reference of sources.file.logs passes. In sinks.out.x, inputs comes before keys, so the
// forEach target and the unknown nope are reported first, then the tagKeys that a vector template
// does not allow.
TEST(CheckReferences, ComponentsAndTagKeysOfVectorTemplates) {
  EXPECT_EQ(reference_messages("vector", R"(params = { files = { type = "list" } }
[spec.instances."sources.file.logs".options]
self = { component = "sources.file.logs" }
[spec.instances."sources.file.each"]
forEach = { param = "files" }
[spec.instances."sinks.out.x".options]
inputs = [{ component = "sources.file.logs" }, { component = "sources.file.each" }, { component = "nope" }]
keys = { tagKeys = [] }
)"),
            Lines({
                "sinks.out.x: component \"sources.file.each\" is no instance of the template "
                "without forEach",
                "sinks.out.x: component \"nope\" is no instance of the template without forEach",
                "sinks.out.x: tagKeys is for telegraf templates",
            }));
}

}  // namespace
}  // namespace qm::spec
