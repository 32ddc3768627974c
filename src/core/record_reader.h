#pragma once
// Reading typed records from JSON with fixed messages.
//
// Records are read from an already parsed JSON value (object form: keys
// matched exactly, unknown keys skipped, missing required keys reported; or
// array form: the fields in declared order, trailing optional ones left off).
// Failures are `RecordError`s whose messages are the reader's own wording:
//   missing field `code`
//   duplicate field `code`
//   invalid type: string "x", expected u32
//   invalid length 3, expected struct Diagnostic with 11 elements
//   unknown variant `Syntax`, expected one of `syntax`, `spec`, `schema`, `sandbox`
// When the record is read from text by the strict reader (strict_json.h)
// the message ends with " at line L column C".
#include "core/error.h"

namespace qm::core {

class RecordError : public Error {
 public:
  using Error::Error;
};

}  // namespace qm::core
