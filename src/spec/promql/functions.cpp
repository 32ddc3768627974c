/*
 * Builds the table of PromQL function signatures once, sorted by name, and finds a function by
 * binary search over it. make_table lists the rows by topic and then sorts them. all_functions
 * keeps the result for the life of the program, and find_function depends on that sort order.
 */
#include "spec/promql/functions.h"

#include <algorithm>

namespace qm::spec::promql {

namespace {

// Short aliases that keep each table row on one line.
constexpr ValueType kScalar = ValueType::Scalar;
constexpr ValueType kString = ValueType::String;
constexpr ValueType kVector = ValueType::InstantVector;
constexpr ValueType kMatrix = ValueType::RangeVector;

std::vector<Function> make_table() {
  // Each row is name, argument types, variadic and return type; variadic defaults to 0 and the
  // return type to an instant vector. For example, round has {kVector, kScalar} with variadic 1,
  // so round(x) and round(x, 0.5) both fit. label_join has variadic -1, so label_join(v, "dst",
  // ",", "a", "b") takes its fourth and fifth arguments as strings.
  std::vector<Function> table = {
      // Mathematics on every sample.
      {"abs", {kVector}},
      {"ceil", {kVector}},
      {"exp", {kVector}},
      {"floor", {kVector}},
      {"ln", {kVector}},
      {"log10", {kVector}},
      {"log2", {kVector}},
      {"sgn", {kVector}},
      {"sqrt", {kVector}},
      {"round", {kVector, kScalar}, 1},
      {"clamp", {kVector, kScalar, kScalar}},
      {"clamp_max", {kVector, kScalar}},
      {"clamp_min", {kVector, kScalar}},
      // Trigonometry.
      {"acos", {kVector}},
      {"acosh", {kVector}},
      {"asin", {kVector}},
      {"asinh", {kVector}},
      {"atan", {kVector}},
      {"atanh", {kVector}},
      {"cos", {kVector}},
      {"cosh", {kVector}},
      {"sin", {kVector}},
      {"sinh", {kVector}},
      {"tan", {kVector}},
      {"tanh", {kVector}},
      {"deg", {kVector}},
      {"rad", {kVector}},
      {"pi", {}, 0, kScalar},
      // Over a range of samples.
      {"changes", {kMatrix}},
      {"delta", {kMatrix}},
      {"deriv", {kMatrix}},
      {"idelta", {kMatrix}},
      {"increase", {kMatrix}},
      {"irate", {kMatrix}},
      {"rate", {kMatrix}},
      {"resets", {kMatrix}},
      {"predict_linear", {kMatrix, kScalar}},
      {"holt_winters", {kMatrix, kScalar, kScalar}},
      {"double_exponential_smoothing", {kMatrix, kScalar, kScalar}},
      {"absent_over_time", {kMatrix}},
      {"avg_over_time", {kMatrix}},
      {"count_over_time", {kMatrix}},
      {"last_over_time", {kMatrix}},
      {"mad_over_time", {kMatrix}},
      {"max_over_time", {kMatrix}},
      {"min_over_time", {kMatrix}},
      {"present_over_time", {kMatrix}},
      {"quantile_over_time", {kScalar, kMatrix}},
      {"stddev_over_time", {kMatrix}},
      {"stdvar_over_time", {kMatrix}},
      {"sum_over_time", {kMatrix}},
      // Histograms.
      {"histogram_avg", {kVector}},
      {"histogram_count", {kVector}},
      {"histogram_fraction", {kScalar, kScalar, kVector}},
      {"histogram_quantile", {kScalar, kVector}},
      {"histogram_stddev", {kVector}},
      {"histogram_stdvar", {kVector}},
      {"histogram_sum", {kVector}},
      // Time and date; the vector argument defaults to vector(time()).
      {"day_of_month", {kVector}, 1},
      {"day_of_week", {kVector}, 1},
      {"day_of_year", {kVector}, 1},
      {"days_in_month", {kVector}, 1},
      {"hour", {kVector}, 1},
      {"minute", {kVector}, 1},
      {"month", {kVector}, 1},
      {"year", {kVector}, 1},
      {"time", {}, 0, kScalar},
      {"timestamp", {kVector}},
      // Labels, ordering and conversions.
      {"label_join", {kVector, kString, kString, kString}, -1},
      {"label_replace", {kVector, kString, kString, kString, kString}},
      {"sort", {kVector}},
      {"sort_desc", {kVector}},
      {"sort_by_label", {kVector, kString}, -1},
      {"sort_by_label_desc", {kVector, kString}, -1},
      {"absent", {kVector}},
      {"scalar", {kVector}, 0, kScalar},
      {"vector", {kScalar}},
      {"info", {kVector, kVector}, 1},
  };
  // find_function's lower_bound needs this order. Names compare byte by byte, so "abs" sorts
  // before "absent" and "absent_over_time".
  std::sort(table.begin(), table.end(), [](const Function& a, const Function& b) { return a.name < b.name; });
  return table;
}

}  // namespace

const std::vector<Function>& all_functions() {
  // Built on the first call. A function-local static is initialized once even with concurrent
  // callers, and its names view string literals, so they stay valid.
  static const std::vector<Function> table = make_table();
  return table;
}

const Function* find_function(std::string_view name) {
  const auto& table = all_functions();
  // lower_bound stops at the first name not less than the one asked for, so "rat" lands on "rate".
  // The equality test then returns nullptr, as it does for "Rate", which sorts before every
  // lowercase name.
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const Function& f, std::string_view n) { return f.name < n; });
  return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace qm::spec::promql
