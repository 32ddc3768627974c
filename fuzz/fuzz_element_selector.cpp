// Recorded selectors of a Chrome Recorder step, from arbitrary bytes: a JSON
// text is a step's `selectors` value, any other text one recorded selector
// whose parts are its lines. Every conversion has a rank from 0 to 5 and the
// parts joined as its recorded text; the chosen one has the best rank. The
// script form of every selector is an object literal that the journey check
// accepts as the argument of app.click, and whose strings the token scan
// reads back as the selector's values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/unicode.h"
#include "journey/element_selector.h"
#include "journey/recorded_selector.h"
#include "journey/script_check.h"
#include "journey/script_tokenizer.h"

namespace {

using namespace qm::journey;

// The keys and values the script form must hold, in order.
std::vector<std::pair<std::string, std::string>> expected_parts(const ElementSelector& selector) {
  std::vector<std::pair<std::string, std::string>> parts;
  if (const auto* role = std::get_if<RoleSelector>(&selector)) {
    if (role->role) parts.emplace_back("role", *role->role);
    if (role->name) parts.emplace_back("name", *role->name);
  } else if (const auto* text = std::get_if<TextSelector>(&selector)) {
    parts.emplace_back("text", text->text);
  } else if (const auto* css = std::get_if<CssSelector>(&selector)) {
    parts.emplace_back("css", css->css);
  } else if (const auto* xpath = std::get_if<XPathSelector>(&selector)) {
    parts.emplace_back("xpath", xpath->xpath);
  } else {
    parts.emplace_back("pierce", std::get<PierceSelector>(selector).pierce);
  }
  return parts;
}

// The token scan decodes \n and \t and takes any other escaped character
// as itself: it reads back only values without other control characters.
bool scan_reads_back(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

void check_script_form(const ElementSelector& selector) {
  const std::string form = format_element_selector(selector);
  if (!check_journey_script("app.click(" + form + ");").empty()) std::abort();

  const std::vector<std::pair<std::string, std::string>> parts = expected_parts(selector);
  const ScriptTokens scan = tokenize_journey_script(form);
  if (scan.error || scan.tokens.size() != 2 + 4 * parts.size() - (parts.empty() ? 0 : 1)) std::abort();
  if (scan.tokens.front().text != "{" || scan.tokens.back().text != "}") std::abort();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const ScriptToken& key = scan.tokens[1 + 4 * i];
    const ScriptToken& value = scan.tokens[3 + 4 * i];
    if (key.kind != ScriptTokenKind::Identifier || key.text != parts[i].first) std::abort();
    if (scan.tokens[2 + 4 * i].text != ":" || value.kind != ScriptTokenKind::StringLiteral) std::abort();
    if (scan_reads_back(parts[i].second) && value.text != parts[i].second) std::abort();
    if (i + 1 < parts.size() && scan.tokens[4 + 4 * i].text != ",") std::abort();
  }
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " >> ") + part;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (std::optional<qm::core::Json> selectors = qm::core::parse_json(input)) {
    const std::vector<std::vector<std::string>> recorded = collect_recorded_selectors(*selectors);
    const std::optional<ChosenSelector> chosen = choose_recorded_selector(*selectors);
    if (chosen.has_value() != !recorded.empty()) std::abort();
    if (!chosen) return 0;
    if (chosen->alternatives.size() + 1 != recorded.size()) std::abort();
    for (const std::vector<std::string>& parts : recorded) {
      const ConvertedSelector converted = convert_recorded_selector(parts);
      if (converted.rank > 5 || converted.rank < chosen->chosen.rank || converted.recorded != joined(parts)) {
        std::abort();
      }
    }
    check_script_form(chosen->chosen.selector);
    return 0;
  }
  // Recorded texts come from JSON: valid UTF-8.
  const std::string text = qm::core::utf8_lossy(input);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  const ConvertedSelector converted = convert_recorded_selector(parts);
  if (converted.rank > 5 || converted.recorded != joined(parts)) std::abort();
  check_script_form(converted.selector);
  return 0;
}
