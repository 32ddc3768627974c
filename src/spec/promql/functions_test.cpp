// The function table: each function with a call in its documented form.
#include <gtest/gtest.h>

#include <set>

#include "spec/promql/functions.h"
#include "spec/promql/parser.h"

namespace qm::spec::promql {
namespace {

// One row of the table: a call spelled as a complete PromQL expression, and the value type its
// root node must have once parsed.
struct DocumentedCall {
  const char* call;
  ValueType type;
};

constexpr ValueType kVector = ValueType::InstantVector;
constexpr ValueType kScalar = ValueType::Scalar;

// The function name is the text before each row's first '(', and the set of those names must equal
// the set from all_functions(). A function without a row, or a row naming no function, fails the
// first test. Rows may repeat a name, as info does here with and without its label argument.
const DocumentedCall kCalls[] = {
    {"abs(up)", kVector},
    {"absent(up)", kVector},
    {"absent_over_time(up[5m])", kVector},
    {"acos(up)", kVector},
    {"acosh(up)", kVector},
    {"asin(up)", kVector},
    {"asinh(up)", kVector},
    {"atan(up)", kVector},
    {"atanh(up)", kVector},
    {"avg_over_time(up[5m])", kVector},
    {"ceil(up)", kVector},
    {"changes(up[5m])", kVector},
    {"clamp(up, 0, 1)", kVector},
    {"clamp_max(up, 1)", kVector},
    {"clamp_min(up, 0)", kVector},
    {"cos(up)", kVector},
    {"cosh(up)", kVector},
    {"count_over_time(up[5m])", kVector},
    {"day_of_month()", kVector},
    {"day_of_week(up)", kVector},
    {"day_of_year()", kVector},
    {"days_in_month(up)", kVector},
    {"deg(up)", kVector},
    {"delta(up[5m])", kVector},
    {"deriv(up[5m])", kVector},
    {"double_exponential_smoothing(up[5m], 0.5, 0.5)", kVector},
    {"exp(up)", kVector},
    {"floor(up)", kVector},
    {"histogram_avg(up)", kVector},
    {"histogram_count(up)", kVector},
    {"histogram_fraction(0, 0.2, up)", kVector},
    {"histogram_quantile(0.9, up)", kVector},
    {"histogram_stddev(up)", kVector},
    {"histogram_stdvar(up)", kVector},
    {"histogram_sum(up)", kVector},
    {"holt_winters(up[5m], 0.5, 0.5)", kVector},
    {"hour()", kVector},
    {"idelta(up[5m])", kVector},
    {"increase(up[5m])", kVector},
    {"info(up)", kVector},
    {R"(info(up, {job="a"}))", kVector},
    {"irate(up[5m])", kVector},
    {R"(label_join(up, "d", ",", "a", "b"))", kVector},
    {R"x(label_replace(up, "d", "$1", "s", "(.*)"))x", kVector},
    {"last_over_time(up[5m])", kVector},
    {"ln(up)", kVector},
    {"log10(up)", kVector},
    {"log2(up)", kVector},
    {"mad_over_time(up[5m])", kVector},
    {"max_over_time(up[5m])", kVector},
    {"min_over_time(up[5m])", kVector},
    {"minute(up)", kVector},
    {"month()", kVector},
    {"pi()", kScalar},
    {"predict_linear(up[1h], 3600)", kVector},
    {"present_over_time(up[5m])", kVector},
    {"quantile_over_time(0.5, up[5m])", kVector},
    {"rad(up)", kVector},
    {"rate(up[5m])", kVector},
    {"resets(up[5m])", kVector},
    {"round(up, 5)", kVector},
    {"scalar(up)", kScalar},
    {"sgn(up)", kVector},
    {"sin(up)", kVector},
    {"sinh(up)", kVector},
    {"sort(up)", kVector},
    {R"(sort_by_label(up, "a", "b"))", kVector},
    {R"(sort_by_label_desc(up, "a"))", kVector},
    {"sort_desc(up)", kVector},
    {"sqrt(up)", kVector},
    {"stddev_over_time(up[5m])", kVector},
    {"stdvar_over_time(up[5m])", kVector},
    {"sum_over_time(up[5m])", kVector},
    {"tan(up)", kVector},
    {"tanh(up)", kVector},
    {"time()", kScalar},
    {"timestamp(up)", kVector},
    {"vector(1)", kVector},
    {"year(up)", kVector},
};

// Parses every row and collects its name. The collected set is compared with the table only after
// the loop, so one bad row does not hide the others.
TEST(PromqlFunctions, EachFunctionTakesItsDocumentedArguments) {
  std::set<std::string> called;
  for (const DocumentedCall& c : kCalls) {
    SCOPED_TRACE(c.call);
    const std::string_view text = c.call;
    // Every row contains '(', so the substring is the bare name. For "rate(up[5m])", find returns
    // 4, which gives "rate".
    called.insert(std::string(text.substr(0, text.find('('))));
    // A ParseError becomes a recorded failure carrying its message rather than an exception, so
    // the loop goes on to the remaining rows.
    try {
      EXPECT_EQ(parse_promql(text).root().type, c.type);
    } catch (const ParseError& error) {
      ADD_FAILURE() << error.message();
    }
  }
  // Both sides are sets, so a name called twice counts once and the order of the table does not
  // matter.
  std::set<std::string> known;
  for (const Function& function : all_functions()) known.insert(std::string(function.name));
  EXPECT_EQ(called, known);
}

// Lookup matches the whole name case-sensitively. A different case ("Rate"), a prefix ("rat"), the
// empty name and an unknown name all give nullptr. Keywords in the lexer are matched regardless of
// case, but function names are not.
TEST(PromqlFunctions, LookupIsByExactName) {
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_NE(find_function("rate"), nullptr);
  EXPECT_EQ(find_function("rate")->name, "rate");
  EXPECT_EQ(find_function("Rate"), nullptr);
  EXPECT_EQ(find_function("rat"), nullptr);
  EXPECT_EQ(find_function(""), nullptr);
  EXPECT_EQ(find_function("zzz"), nullptr);
}

}  // namespace
}  // namespace qm::spec::promql
