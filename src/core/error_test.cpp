/*
 * Checks the printed order of context, message, causes and notes, and that notes stay below the
 * chain. It also checks that with_context keeps a derived error's type, wraps foreign exceptions
 * and passes a return value through.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qm::core {
namespace {

TEST(ErrorTest, ChainPrintsOutermostContextFirstAndCausesLast) {
  Error error("cannot open file", {"permission denied"});
  error.add_context("reading spec/a.toml");
  error.add_context("loading working copy");
  EXPECT_EQ(error.chain(), "loading working copy: reading spec/a.toml: cannot open file: permission denied");
  EXPECT_EQ(error.message(), "cannot open file");
}

// Notes are lines under the whole chain, in the order they were added,
// whatever context is wrapped around the error afterwards.
TEST(ErrorTest, NotesFollowTheChainOnLinesOfTheirOwn) {
  Error error("cannot open file", {"permission denied"});
  // This note is added before the context, yet it still prints after the whole chain.
  error.add_note("the file is kept");
  error.add_context("reading spec/a.toml");
  error.add_note("run it again");
  EXPECT_EQ(error.chain(), "reading spec/a.toml: cannot open file: permission denied\nthe file is kept\nrun it again");
  EXPECT_EQ(std::string(error.what()), error.chain());
  EXPECT_EQ(error.notes(), (std::vector<std::string>{"the file is kept", "run it again"}));
  EXPECT_EQ(error.message(), "cannot open file");
}

TEST(ErrorTest, WithContextKeepsTheKindOfTheError) {
  try {
    // with_context rethrows the same object, so the catch below still sees a UsageError.
    with_context("outer", [] { throw UsageError("bad flag"); });
    FAIL();
  } catch (const UsageError& e) {
    EXPECT_EQ(e.chain(), "outer: bad flag");
  }
}

TEST(ErrorTest, WithContextWrapsForeignExceptions) {
  try {
    // A std::runtime_error becomes an Error with message "writing file" and cause "disk full".
    with_context("writing file", [] { throw std::runtime_error("disk full"); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.chain(), "writing file: disk full");
  }
}

TEST(ErrorTest, WithContextReturnsTheValue) {
  // The lambda's return value passes through unchanged.
  EXPECT_EQ(with_context("x", [] { return 42; }), 42);
}

}  // namespace
}  // namespace qm::core
