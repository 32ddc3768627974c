// The error of a failed reply, from arbitrary bytes: the first two give the
// status, the rest is the body. The error keeps the status; its message is
// the status and its text, valid UTF-8 that main can print; its body is the
// reply parsed as JSON, or else the reply's text as a JSON string (invalid
// UTF-8 replaced), and either prints as JSON; its debug form is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "api/request.h"
#include "api/senders.h"
#include "core/api_error.h"
#include "core/json.h"
#include "core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  qm::api::Response reply;
  reply.status = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
  reply.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  const qm::core::ApiError error = qm::api::api_error_from_response(reply);

  if (error.status() != reply.status) std::abort();
  const std::string message = error.message();
  if (message != qm::core::format_api_error(error.fields())) std::abort();
  if (!message.starts_with(std::to_string(reply.status) + " ") || !qm::core::is_valid_utf8(message)) std::abort();

  const std::optional<qm::core::Json> parsed = qm::core::parse_json(reply.body);
  if (parsed) {
    if (error.body() != *parsed) std::abort();
  } else {
    const std::string text = qm::core::utf8_lossy(reply.body);
    if (error.body() != qm::core::Json(text)) std::abort();
    if (error.detail() != (text.empty() ? std::nullopt : std::optional<std::string>(text))) std::abort();
  }
  if (!error.body().is_string() && !error.body().is_object() && !error.title().starts_with("HTTP ")) std::abort();
  try {
    (void)error.body().dump();
  } catch (const qm::core::Json::exception&) {
    std::abort();
  }
  (void)qm::core::debug_string(error);
  return 0;
}
