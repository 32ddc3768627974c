#pragma once
// Helpers of the working copy's tests: the message chain of a failing call.
#include <string>

#include "core/error.h"

namespace qm::working_copy::testing {

template <typename Fn>
std::string error_of(Fn&& fn) {
  try {
    fn();
  } catch (const core::Error& error) {
    return error.chain();
  }
  return "(no error)";
}

}  // namespace qm::working_copy::testing
