// Arbitrary text through the journey script check, as the Chrome Recorder
// import runs it on the scripts it builds: it never fails, and its findings
// keep their shapes. The engine-limit finding stands alone; a syntax finding
// comes first, with at most the synchronous-API finding after it; otherwise
// every finding names a line of the script, lines never go down, and no two
// neighbours are equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journey/script_check.h"

namespace {

constexpr std::string_view kBeyondLimits = "the script is too large or too deeply nested to check";
constexpr std::string_view kSynchronousApi =
    ": the journey API is synchronous: no async or await (app.click(sel), not await page.click(sel); see "
    "/catalog/journey/api.d.ts)";

// The number after a leading "line ", up to ": "; nothing when the finding
// does not begin so.
std::optional<std::uint64_t> line_of(std::string_view finding, std::string_view* rest) {
  if (!finding.starts_with("line ")) return std::nullopt;
  std::size_t pos = 5;
  std::uint64_t line = 0;
  const std::size_t first_digit = pos;
  while (pos < finding.size() && finding[pos] >= '0' && finding[pos] <= '9' && pos - first_digit < 11) {
    line = line * 10 + static_cast<std::uint64_t>(finding[pos++] - '0');
  }
  if (pos == first_digit || finding.substr(pos, 2) != ": ") return std::nullopt;
  *rest = finding.substr(pos + 2);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> findings = qm::journey::check_journey_script(script);
  if (findings.empty()) return 0;
  std::uint64_t script_lines = 1;
  for (char c : script) script_lines += c == '\n';

  for (const std::string& finding : findings) {
    if (finding == kBeyondLimits && findings.size() != 1) std::abort();
  }
  if (findings.front() == kBeyondLimits) return 0;

  std::string_view rest;
  const std::optional<std::uint64_t> first_line = line_of(findings.front(), &rest);
  if (findings.front().starts_with("syntax error: ") || (first_line && rest.starts_with("syntax error: "))) {
    if (findings.size() > 2) std::abort();
    if (findings.size() == 2) {
      const std::optional<std::uint64_t> line = line_of(findings[1], &rest);
      if (!line || *line == 0 || *line > script_lines || !findings[1].ends_with(kSynchronousApi)) std::abort();
    }
    return 0;
  }
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const std::optional<std::uint64_t> line = line_of(findings[i], &rest);
    if (!line || *line == 0 || *line > script_lines || *line < previous || rest.empty()) std::abort();
    if (i > 0 && findings[i] == findings[i - 1]) std::abort();
    previous = *line;
  }
  return 0;
}
