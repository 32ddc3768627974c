#pragma once
// A failed call to the server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "core/error.h"
#include "core/json.h"

namespace qm::core {

struct ApiErrorFields {
  std::uint16_t status = 0;
  std::string code;
  std::string title;
  std::optional<std::string> detail;
  std::vector<Diagnostic> diagnostics;
  Json body;
};

// Display text: "{status} {detail or title}", then " ({code})" when the code
// is not empty. Examples: "404 Not Found (not_found)", "500 HTTP 500".
std::string format_api_error(const ApiErrorFields& fields);

class ApiError : public Error {
 public:
  explicit ApiError(ApiErrorFields fields);

  const ApiErrorFields& fields() const noexcept { return fields_; }
  std::uint16_t status() const noexcept { return fields_.status; }
  const std::string& code() const noexcept { return fields_.code; }
  const std::string& title() const noexcept { return fields_.title; }
  const std::optional<std::string>& detail() const noexcept { return fields_.detail; }
  const std::vector<Diagnostic>& diagnostics() const noexcept { return fields_.diagnostics; }
  const Json& body() const noexcept { return fields_.body; }

 private:
  ApiErrorFields fields_;
};

// The error of a failed reply: `body` parsed as JSON (or, when it is not
// JSON, its text with invalid UTF-8 replaced, as a JSON string); `code`,
// `title`, `detail` and `diagnostics` taken from the body's members when they
// have the right kinds, with "HTTP {status}" as the fallback title and a
// non-empty string body as the fallback detail. Diagnostics that do not all
// read leave the list empty.
ApiError api_error_from_response(std::uint16_t status, std::string_view body);

// Developer-facing debug forms.
std::string debug_string(const ApiError& error);
std::string debug_string(const UsageError& error);

}  // namespace qm::core
