// The parser over the published alert expressions of the shared corpus.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "spec/promql/check.h"
#include "spec/promql/test_support.h"

namespace qm::spec::promql {
namespace {

struct CorpusEntry {
  int line;
  std::string name;
  std::string expr;
};

const std::vector<CorpusEntry>& corpus() {
  static const std::vector<CorpusEntry> entries = [] {
    std::vector<CorpusEntry> out;
    std::istringstream in(
        testing::read_file(std::string(QM_SHARED_DIR) + "/corpora/promql/published-alert-rules.jsonl"));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const auto json = nlohmann::json::parse(line);
      out.push_back({number, json.at("name").get<std::string>(), json.at("expr").get<std::string>()});
    }
    return out;
  }();
  return entries;
}

// The published expressions that are not valid PromQL, by line, with the
// parser's message. Prometheus rejects them too.
const std::map<int, std::string> kInvalidAsPublished = {
    // A double-quoted string knows no escape "\.": the regular expression
    // needed "\\." to reach the regexp engine as "\.".
    {658, "1:113: parse error: unknown escape sequence U+002E '.'"},
};

TEST(PromqlCorpus, EveryPublishedExpressionParses) {
  ASSERT_EQ(corpus().size(), 1155u);
  std::map<int, std::string> failures;
  for (const CorpusEntry& entry : corpus()) {
    if (auto error = check_promql(entry.expr)) failures[entry.line] = *error;
  }
  EXPECT_EQ(failures, kInvalidAsPublished);
}

// The printed form of each tree parses back to a tree that prints the same.
TEST(PromqlCorpus, PrintedFormReadsBackTheSame) {
  for (const CorpusEntry& entry : corpus()) {
    if (kInvalidAsPublished.count(entry.line)) continue;
    const std::string printed = testing::parenthesized(entry.expr);
    EXPECT_EQ(testing::parenthesized(printed), printed) << "line " << entry.line << ": " << entry.expr;
  }
}

TEST(PromqlCorpus, SampleTreesGroupAsWritten) {
  const std::map<int, std::string> expected = {
      {1, "((up == 0) unless on(job) (sum by (job) (up) == 0))"},
      {3,
       "sum by (instance, job) (((up == 0) * on(instance) group_left(__name__) "
       "((node_time_seconds - node_boot_time_seconds) > 600)))"},
      {11,
       "(((rate(alertmanager_notifications_failed_total[5m]) / ignoring(reason) group_left() "
       "rate(alertmanager_notifications_total[5m])) > 0.01) and ignoring(reason) "
       "(rate(alertmanager_notifications_total[5m]) > 0))"},
  };
  for (const auto& [line, form] : expected) {
    EXPECT_EQ(testing::parenthesized(corpus().at(line - 1).expr), form) << "line " << line;
  }
}

}  // namespace
}  // namespace qm::spec::promql
