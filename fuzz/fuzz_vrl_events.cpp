// The events file reader of `vector-vrl` on arbitrary UTF-8 text (what the
// command hands it after reading the file): it gives the events or the usage
// error "{path}:{line}: {message}" and never crashes. A text that is one
// JSON value gives its elements (an array) or itself; otherwise every line
// that is not blank gives one event, the JSON of that line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/tools/vector_vrl_command.h"
#include "core/error.h"
#include "core/json.h"
#include "core/unicode.h"

namespace {

// The lines of `text` that hold more than white space, each without its
// line break and a carriage return before it.
std::vector<std::string_view> filled_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!qm::core::trim_white_space(line).empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!qm::core::is_valid_utf8(text)) return 0;
  std::vector<qm::core::Json> events;
  try {
    events = qm::commands::read_events(text, "events.json");
  } catch (const qm::core::UsageError& error) {
    if (!error.message().starts_with("events.json:")) std::abort();
    return 0;
  }
  if (const std::optional<qm::core::Json> whole = qm::core::parse_json(text)) {
    const std::vector<qm::core::Json> expected =
        whole->is_array() ? whole->get<std::vector<qm::core::Json>>() : std::vector<qm::core::Json>{*whole};
    if (events != expected) std::abort();
    return 0;
  }
  const std::vector<std::string_view> lines = filled_lines(text);
  if (events.size() != lines.size()) std::abort();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<qm::core::Json> event = qm::core::parse_json(lines[i]);
    if (!event || *event != events[i]) std::abort();
  }
  return 0;
}
