#pragma once
// Helpers of the importers' tests: the message chain of a failing call.
#include <string>

#include "core/error.h"

namespace qm::importers::testing {

template <typename Fn>
std::string error_of(Fn&& fn) {
  try {
    fn();
  } catch (const core::Error& error) {
    return error.chain();
  }
  return "(no error)";
}

}  // namespace qm::importers::testing
