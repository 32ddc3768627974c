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

TEST(ErrorTest, WithContextKeepsTheKindOfTheError) {
  try {
    with_context("outer", [] { throw UsageError("bad flag"); });
    FAIL();
  } catch (const UsageError& e) {
    EXPECT_EQ(e.chain(), "outer: bad flag");
  }
}

TEST(ErrorTest, WithContextWrapsForeignExceptions) {
  try {
    with_context("writing file", [] { throw std::runtime_error("disk full"); });
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.chain(), "writing file: disk full");
  }
}

TEST(ErrorTest, WithContextReturnsTheValue) {
  EXPECT_EQ(with_context("x", [] { return 42; }), 42);
}

}  // namespace
}  // namespace qm::core
