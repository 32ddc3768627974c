/*
 * Tests the spec-kind and agent-kind name round trips and the exact error messages for other
 * spellings. It also walks the object-name, team-slug and label-value rules through their boundary
 * cases.
 */
#include "spec/kinds.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace qm::spec {
namespace {

// Returns the error message, or "<parsed>" when parsing succeeds, so that each case compares a
// single string.
std::string kind_error(std::string_view text) {
  try {
    parse_spec_kind(text);
  } catch (const core::Error& e) {
    return e.message();
  }
  return "<parsed>";
}

std::string agent_error(std::string_view text) {
  try {
    parse_agent_kind(text);
  } catch (const core::Error& e) {
    return e.message();
  }
  return "<parsed>";
}

TEST(SpecKindTest, NamesRoundTripInOrder) {
  std::string all;
  for (std::size_t i = 0; i < kSpecKinds.size(); ++i) {
    SpecKind kind = kSpecKinds[i];
    // spec_kind_name indexes its table by enum value, so each kind's value must equal its position
    // in kSpecKinds.
    EXPECT_EQ(static_cast<std::size_t>(kind), i);
    EXPECT_EQ(parse_spec_kind(spec_kind_name(kind)), kind);
    // write_spec_kind_name appends, so the names pile up in `all` with a space after each,
    // trailing one included.
    write_spec_kind_name(all, kind);
    all += ' ';
  }
  EXPECT_EQ(all,
            "Layer Bundle Route Secret Journey RolloutPolicy ApprovalPolicy Settings Placement "
            "Template ");
}

TEST(SpecKindTest, RefusesOtherSpellings) {
  EXPECT_EQ(parse_spec_kind("ApprovalPolicy"), SpecKind::ApprovalPolicy);
  // The last case shows that quoted_form escapes the quote, backslash and tab inside the message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"layer", R"(unknown SpecKind "layer")"},
      {"LAYER", R"(unknown SpecKind "LAYER")"},
      {" Layer", R"(unknown SpecKind " Layer")"},
      {"Rollout", R"(unknown SpecKind "Rollout")"},
      {"", R"(unknown SpecKind "")"},
      {"a\"b\\c\td", R"(unknown SpecKind "a\"b\\c\td")"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(kind_error(text), message) << text;
}

TEST(AgentKindTest, NamesRoundTripAndOthersAreRefused) {
  std::string all;
  // The joined string pins core::kAgentKinds to the order telegraf, elastic-agent,
  // quillmesh-agent, vector.
  for (AgentKind kind : core::kAgentKinds) {
    EXPECT_EQ(parse_agent_kind(agent_kind_text(kind)), kind);
    write_agent_kind_name(all, kind);
    all += ' ';
  }
  EXPECT_EQ(all, "telegraf elastic-agent quillmesh-agent vector ");
  EXPECT_EQ(parse_agent_kind("quillmesh-agent"), AgentKind::QuillmeshAgent);
  // Agent names also match exactly: a capital letter, an underscore or a shortened name is
  // refused.
  EXPECT_EQ(agent_error("Telegraf"), R"(unknown AgentKind "Telegraf")");
  EXPECT_EQ(agent_error("elastic_agent"), R"(unknown AgentKind "elastic_agent")");
  EXPECT_EQ(agent_error("elastic"), R"(unknown AgentKind "elastic")");
}

struct NameCase {
  SpecKind kind;
  std::string name;
  bool valid;
};

// The cases cover the 253/254 byte boundary, bad first and last bytes, capitals and '_' for
// ordinary kinds, and secrets, which allow '_' and any length but not '-' or '.'.
TEST(NameRulesTest, ObjectNames) {
  const std::vector<NameCase> cases = {
      {SpecKind::Layer, "a", true},
      {SpecKind::Layer, "web-1.prod", true},
      {SpecKind::Layer, std::string(253, 'a'), true},
      {SpecKind::Layer, std::string(254, 'a'), false},
      {SpecKind::Layer, "-web", false},
      {SpecKind::Layer, "web-", false},
      {SpecKind::Layer, ".web", false},
      {SpecKind::Layer, "web.", false},
      {SpecKind::Layer, "Web", false},
      {SpecKind::Layer, "web_1", false},
      {SpecKind::Layer, "", false},
      {SpecKind::Template, "9", true},
      {SpecKind::Secret, "DB_USER", true},
      {SpecKind::Secret, "x", true},
      {SpecKind::Secret, "_", true},
      {SpecKind::Secret, std::string(1000, 'A'), true},
      {SpecKind::Secret, "db-user", false},
      {SpecKind::Secret, "db.user", false},
      {SpecKind::Secret, "", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(is_valid_object_name(c.kind, c.name), c.valid) << spec_kind_name(c.kind) << " " << c.name;
  }
}

TEST(NameRulesTest, TeamSlugs) {
  // "team-" passes because only the first byte must be a letter or digit. 63 bytes is the longest
  // slug allowed.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a", true},
      {"team-1", true},
      {"team-", true},
      {"-team", false},
      {"Team", false},
      {"team_1", false},
      {"", false},
      {std::string(63, 'a'), true},
      {std::string(64, 'a'), false},
  };
  for (const auto& [slug, valid] : cases) EXPECT_EQ(is_valid_team_slug(slug), valid) << slug;
}

TEST(NameRulesTest, LabelValues) {
  std::string two_byte_256;
  // Each 'é' is two bytes, so the string is 512 bytes but 256 characters, which is exactly the
  // limit; adding "a" makes 257.
  for (int i = 0; i < 256; ++i) two_byte_256 += "\xC3\xA9";  // é
  // U+0085 (C2 85) falls in the rejected 127–159 range, while U+00A0 (C2 A0) lies just above it
  // and is accepted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {two_byte_256, true},
      {two_byte_256 + "a", false},
      {std::string(256, 'a'), true},
      {"a\tb", false},
      {"a\nb", false},
      {"a\x7f", false},
      {"a\xC2\x85", false},  // U+0085
      {"a\xC2\xA0"
       "b",
       true},  // U+00A0
      {"prod eu-west", true},
  };
  for (const auto& [value, valid] : cases) EXPECT_EQ(is_valid_label_value(value), valid) << value;
}

}  // namespace
}  // namespace qm::spec
