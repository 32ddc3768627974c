#pragma once
// Small pieces that every view of a server reply shares: reading members
// without failing, number texts, indented tables, upper-casing, and the
// one rule of every view (JSON mode prints the reply, table mode writes the
// built text in one call).
//
// The readers that give text give it ready for a line of text-mode output:
// the server's control characters shown escaped (one_line_text), so that a
// view cannot print them raw by forgetting to. What needs the bytes as sent
// (comparisons, requests, paths, files) asks for them: raw_string_member.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/framework/context.h"
#include "commands/output/streams.h"
#include "core/json.h"

namespace qm::commands {

using core::as_int64;
using core::find_member;
// The member, or a JSON null when missing.
const core::Json& member_or_null(const core::Json& value, std::string_view key);
// The member's string as a line of output shows it (one_line_text), or the
// empty text when it is missing or not a string.
std::string string_member(const core::Json& value, std::string_view key);
// The member's string as sent, or the empty text when it is missing or not a
// string: for logic and requests, never printed as it is.
std::string_view raw_string_member(const core::Json& value, std::string_view key);
// True only when the member is the JSON value true.
bool is_true_member(const core::Json& value, std::string_view key);
// The member read as a signed 64-bit integer; 0 when missing, not an
// integer or out of range.
std::int64_t int64_member_or_zero(const core::Json& value, std::string_view key);
// True when the member is an array with at least one element.
bool has_elements(const core::Json& value, std::string_view key);

// The compact JSON text of the member ("null" when it is missing), as a line
// of output shows it (DEL and C1 controls, which JSON leaves as they are,
// escaped).
std::string json_text(const core::Json& value, std::string_view key);

// Every line of `text`, split at "\n" (a "\r" before it dropped, no empty
// line after a final "\n"), written as "  {line}\n".
std::string indent_lines(std::string_view text);

// The Unicode upper-case mapping of every character.
std::string upper_case(std::string_view text);

// The rule of every view: in JSON mode the reply goes out with print_json
// and nothing else happens; otherwise `build` makes the whole text, which
// is written with one write_stdout call (an empty text writes nothing).
template <typename Build>
void show_view(CommandContext& ctx, const core::Json& reply, Build&& build) {
  if (ctx.json) {
    print_json(ctx, reply);
    return;
  }
  std::string text = std::forward<Build>(build)();
  if (!text.empty()) write_stdout(ctx, text);
}

}  // namespace qm::commands
