#pragma once
// The functions PromQL knows: names, argument types and result types.
#include <cstddef>
#include <string_view>
#include <vector>

#include "spec/promql/ast.h"

namespace qm::spec::promql {

struct Function {
  std::string_view name;
  // The type of each argument in order. With `variadic` other than 0, the
  // last entry is also the type of every argument beyond the list.
  std::vector<ValueType> arg_types;
  // 0: exactly the listed arguments; n > 0: the last listed argument may be
  // repeated up to n times in all, or left out; -1: the last listed argument
  // may be repeated without limit, or left out.
  int variadic = 0;
  ValueType return_type = ValueType::InstantVector;
};

// The function of that name (case-sensitive), or nullptr.
const Function* find_function(std::string_view name);

// Every function, sorted by name.
const std::vector<Function>& all_functions();

}  // namespace qm::spec::promql
