#pragma once
// Helpers shared by the spec library's tests.
#include <string>
#include <string_view>

#include "core/json.h"
#include "spec/record_io.h"

namespace qm::spec::testing {

inline core::Json json(std::string_view text) { return core::Json::parse(text); }

// The error text of reading `value` as T, or "<read>" when it reads.
template <class T>
std::string read_value_error(const core::Json& value) {
  try {
    (void)read_typed<T>(value);
  } catch (const ReadError& e) {
    return e.message();
  }
  return "<read>";
}

template <class T>
std::string read_error(std::string_view json_text) {
  return read_value_error<T>(json(json_text));
}

}  // namespace qm::spec::testing
