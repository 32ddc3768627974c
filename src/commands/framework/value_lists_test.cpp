/*
 * Tests that the name arrays keep their order, that parsing matches whole names case-sensitively,
 * and that int64_value_error and parse_int64_value agree on one table of inputs.
 */
#include "commands/framework/value_lists.h"

#include <gtest/gtest.h>

namespace qm::commands {
namespace {

TEST(ValueLists, NamesInOrderAndExactParsing) {
  EXPECT_EQ(std::vector<std::string_view>(kOutputFormatNames.begin(), kOutputFormatNames.end()),
            (std::vector<std::string_view>{"table", "json"}));
  EXPECT_EQ(std::vector<std::string_view>(kEnrollAgentNames.begin(), kEnrollAgentNames.end()),
            (std::vector<std::string_view>{"telegraf", "vector", "helper"}));
  EXPECT_EQ(parse_output_format("json"), OutputFormat::Json);
  // Matching is case-sensitive, so "JSON" is refused.
  EXPECT_EQ(parse_output_format("JSON"), std::nullopt);
  EXPECT_EQ(parse_agent_kind("quillmesh-agent"), core::AgentKind::QuillmeshAgent);
  EXPECT_EQ(parse_agent_kind("quillmesh"), std::nullopt);
  // elastic-agent is an agent kind but not in the enroll list, so the two lists are parsed
  // separately.
  EXPECT_EQ(parse_enroll_agent("elastic-agent"), std::nullopt);
  EXPECT_EQ(parse_enroll_agent("helper"), EnrollAgent::Helper);
  EXPECT_EQ(parse_review_decision("approved"), std::nullopt);
  EXPECT_EQ(review_decision_name(ReviewDecision::Comment), "comment");
  EXPECT_EQ(enroll_agent_name(EnrollAgent::Vector), "vector");
  EXPECT_EQ(output_format_name(OutputFormat::Table), "table");
}

TEST(Int64Values, DecimalWithAnOptionalSign) {
  struct Case {
    const char* text;
    std::int64_t value;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"12", 12, std::nullopt},
      {"+7", 7, std::nullopt},
      {"-3", -3, std::nullopt},
      {"007", 7, std::nullopt},
      {"9223372036854775807", INT64_MAX, std::nullopt},
      {"-9223372036854775808", INT64_MIN, std::nullopt},
      {"9223372036854775808", 0, "number too large to fit in target type"},
      {"-9223372036854775809", 0, "number too small to fit in target type"},
      {"", 0, "cannot parse integer from empty string"},
      {"-", 0, "invalid digit found in string"},
      {"+-1", 0, "invalid digit found in string"},
      {"1.0", 0, "invalid digit found in string"},
      {" 1", 0, "invalid digit found in string"},
      {"0x10", 0, "invalid digit found in string"},
  };
  for (const Case& c : cases) {
    // Both functions run on every case, so they stay in step on which texts they accept.
    EXPECT_EQ(int64_value_error(c.text), c.error) << c.text;
    EXPECT_EQ(parse_int64_value(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace qm::commands
