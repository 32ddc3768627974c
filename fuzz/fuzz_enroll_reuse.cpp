// The reader behind `agent enroll --reuse` on arbitrary UTF-8 text (an
// earlier --out file, as the command hands it over): the token it finds is
// a non-empty piece of one line of the file, fit for an Authorization header
// value once the transport has checked it, and a Telegraf environment that
// an enrollment writes reads back to the token written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/fleet/enroll_command.h"
#include "commands/fleet/enroll_files.h"
#include "core/json.h"
#include "core/unicode.h"

namespace {

using qm::commands::EnrollAgent;

void check_token(const std::optional<std::string>& token, std::string_view text) {
  if (!token) return;
  if (token->empty() || token->find('\n') != std::string::npos) std::abort();
  if (text.find(*token) == std::string_view::npos || !qm::core::is_valid_utf8(*token)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!qm::core::is_valid_utf8(text)) return 0;

  const std::optional<std::string> telegraf = qm::commands::enrolled_token(EnrollAgent::Telegraf, text);
  check_token(telegraf, text);
  if (telegraf && qm::core::trim_white_space(*telegraf) != *telegraf) std::abort();

  const std::optional<std::string> vector = qm::commands::enrolled_token(EnrollAgent::Vector, text);
  check_token(vector, text);
  if (vector && vector->back() == '"') std::abort();

  if (qm::commands::enrolled_token(EnrollAgent::Helper, text)) std::abort();

  // The text as the token of a fresh Telegraf enrollment: what is written
  // reads back whole when the token stands on one line without white space
  // at its ends.
  const std::string token(text);
  const std::string written = qm::commands::telegraf_env_text(qm::core::Json{{"token", token}, {"instance_id", "i-1"}});
  const std::optional<std::string> again = qm::commands::enrolled_token(EnrollAgent::Telegraf, written);
  check_token(again, written);
  if (!token.empty() && token.find('\n') == std::string::npos && qm::core::trim_white_space(token) == token &&
      again != token) {
    std::abort();
  }
  return 0;
}
