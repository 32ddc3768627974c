/*
 * Sorts transport failures into those worth a second try, and reads the kind from any exception
 * that is a TransportError.
 */
#include "api/transport_error.h"

namespace qm::api {

bool is_transient(TransportFailure kind) {
  return kind != TransportFailure::Refused && kind != TransportFailure::Unavailable &&
         kind != TransportFailure::TooLarge && kind != TransportFailure::Redirect;
}

std::optional<TransportFailure> transport_failure(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const TransportError*>(&error)) return failure->kind();
  return std::nullopt;
}

}  // namespace qm::api
