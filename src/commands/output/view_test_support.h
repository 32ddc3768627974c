#pragma once
// Running a view against string streams in both output modes, for the
// view tests.
#include <gtest/gtest.h>

#include <string>

#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "core/json.h"

namespace qm::commands::testing {

// Counts the writes to standard output: a view writes its text in one call.
class CountingWriter : public StringWriter {
 public:
  void write_all(std::string_view bytes) override {
    ++writes;
    StringWriter::write_all(bytes);
  }
  int writes = 0;
};

struct ViewRun {
  std::string out;
  int writes = 0;
};

template <typename View>
ViewRun run_view(bool json, View&& view) {
  TestContext t;
  auto counting = std::make_unique<CountingWriter>();
  CountingWriter* out = counting.get();
  t.ctx.out = std::move(counting);
  t.ctx.json = json;
  view(t.ctx);
  EXPECT_EQ(t.err->text, "");
  EXPECT_TRUE(t.transport->requests().empty());
  return {out->text, out->writes};
}

// The table-mode text of a view, which must come in one write.
template <typename View>
std::string table_text(View&& view) {
  ViewRun run = run_view(false, std::forward<View>(view));
  EXPECT_LE(run.writes, 1);
  return run.out;
}

// In JSON mode a view prints exactly `printed`, pretty, and nothing else.
template <typename View>
void expect_json_mode(const core::Json& printed, View&& view) {
  ViewRun run = run_view(true, std::forward<View>(view));
  EXPECT_EQ(run.out, core::to_pretty_json(printed) + "\n");
  EXPECT_EQ(run.writes, 1);
}

}  // namespace qm::commands::testing
