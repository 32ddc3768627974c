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
  EXPECT_EQ(parse_output_format("JSON"), std::nullopt);
  EXPECT_EQ(parse_agent_kind("quillmesh-agent"), core::AgentKind::QuillmeshAgent);
  EXPECT_EQ(parse_agent_kind("quillmesh"), std::nullopt);
  EXPECT_EQ(parse_enroll_agent("elastic-agent"), std::nullopt);
  EXPECT_EQ(parse_enroll_agent("helper"), EnrollAgent::Helper);
  EXPECT_EQ(parse_review_decision("approved"), std::nullopt);
  EXPECT_EQ(review_decision_name(ReviewDecision::Comment), "comment");
  EXPECT_EQ(enroll_agent_name(EnrollAgent::Vector), "vector");
  EXPECT_EQ(output_format_name(OutputFormat::Table), "table");
}

}  // namespace
}  // namespace qm::commands
