// Arbitrary bytes through the journey script tokenizer, checking what every
// scan must give: lines that never go down, no tokens with an error, an error
// message from the three the scan has, the texts its kinds promise.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "journey/script_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qm::journey::ScriptTokenKind;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const qm::journey::ScriptTokens scan = qm::journey::tokenize_journey_script(script);
  if (scan.error) {
    if (!scan.tokens.empty() || scan.error->line == 0) std::abort();
    const std::string& message = scan.error->message;
    if (message != "unterminated string" && message != "unterminated template literal" &&
        message != "unterminated regular expression") {
      std::abort();
    }
    return 0;
  }
  std::uint32_t line = 1;
  for (const qm::journey::ScriptToken& token : scan.tokens) {
    if (token.line < line) std::abort();
    line = token.line;
    switch (token.kind) {
      case ScriptTokenKind::Identifier:
      case ScriptTokenKind::Punctuation:
        if (token.text.empty()) std::abort();
        break;
      case ScriptTokenKind::OtherLiteral:
        if (!token.text.empty()) std::abort();
        break;
      case ScriptTokenKind::StringLiteral: break;
    }
  }
  return 0;
}
