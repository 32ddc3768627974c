#pragma once
// Helpers of the transport's tests: what a failing call throws.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "api/transport_error.h"
#include "core/error.h"

namespace qm::http::testing {

// The message chain of the error that `fn` throws.
inline std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const core::Error& error) {
    return error.chain();
  }
  return "(no error)";
}

// The kind of the TransportError that `fn` throws (nothing for another
// error), with the error's message chain.
inline std::pair<std::optional<api::TransportFailure>, std::string> failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const api::TransportError& error) {
    return {error.kind(), error.chain()};
  } catch (const core::Error& error) {
    return {std::nullopt, error.chain()};
  }
  return {std::nullopt, "(no error)"};
}

}  // namespace qm::http::testing
