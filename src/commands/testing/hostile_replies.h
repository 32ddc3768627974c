#pragma once
// Replies of a hostile server, and the check that text-mode output hands
// none of its control characters to the terminal. Header only: the fuzz
// target of the views uses it too.
//
//   Json hostile = corrupted(clean, {.text = std::string(kHostileText)});
//   raw_control_at(output_of(hostile))  // nothing, or where the first one is
//   line_count(output_of(hostile)) == line_count(output_of(clean))
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/unicode.h"

namespace qm::commands::testing {

using namespace std::string_view_literals;

// What a hostile server writes into its texts: a colour change (ESC [ 31 m),
// a window title (OSC ending in BEL), a forged line of output, a carriage
// return that would overwrite the line, the C1 control CSI as a character,
// DEL and NUL. A JSON reply can carry all of it.
inline constexpr std::string_view kHostileText =
    "\x1b[31m\x1b]0;owned\x07\nerror: forged\r\xc2\x9b"
    "2J\x7f\0!"sv;
// The CSI byte alone, which is not UTF-8: no JSON text carries it, but a
// reply built in memory can.
inline constexpr std::string_view kHostileByte = "\x9b"sv;

enum class Place { Before, After };

// How corrupted() changes a reply.
struct Corruption {
  // Put into every string, before or after its text.
  std::string text;
  Place place = Place::Before;
  // Members whose texts are multi-line by nature (a configuration, a log):
  // they show line feeds as they are, so they get the text without them,
  // and before their own (after a final line feed it would start a line).
  std::set<std::string, std::less<>> blocks;
  // Members whose strings stay as they are (ids that make request paths).
  std::set<std::string, std::less<>> kept;
  // When given, every member also appears a second time, under its name
  // followed by this suffix (member names are the server's text too).
  std::optional<std::string> name_suffix;
};

namespace hostile_detail {

inline std::string without_line_feeds(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\n') out += c;
  }
  return out;
}

inline core::Json corrupted(const core::Json& value, const Corruption& how, bool block) {
  switch (value.type()) {
    case core::Json::value_t::string: {
      const auto& own = value.get_ref<const std::string&>();
      if (block) return without_line_feeds(how.text) + own;
      return how.place == Place::Before ? how.text + own : own + how.text;
    }
    case core::Json::value_t::array: {
      core::Json out = core::Json::array();
      for (const core::Json& element : value) out.push_back(corrupted(element, how, block));
      return out;
    }
    case core::Json::value_t::object: {
      core::Json out = core::Json::object();
      for (const auto& [name, member] : value.items()) {
        core::Json changed = how.kept.count(name) ? member : corrupted(member, how, how.blocks.count(name) > 0);
        if (how.name_suffix) out[name + *how.name_suffix] = changed;
        out[name] = std::move(changed);
      }
      return out;
    }
    default: return value;
  }
}

}  // namespace hostile_detail

// The reply with every string and, when asked, every member name corrupted.
inline core::Json corrupted(const core::Json& value, const Corruption& how) {
  return hostile_detail::corrupted(value, how, false);
}

// The offset of the first character of `out` that would act on a terminal:
// a C0 control other than line feed and tab, DEL, a C1 control, or a byte
// that is not part of valid UTF-8. Nothing when there is none. A carriage
// return right before a line feed is the line end of a file shown whole;
// a line that it ends counts in line_count as any other.
inline std::optional<std::size_t> raw_control_at(std::string_view out) {
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t start = pos;
    std::optional<char32_t> c = core::decode_utf8(out, pos);
    if (!c) return start;
    const bool line_end = *c == '\n' || (*c == '\r' && pos < out.size() && out[pos] == '\n');
    if ((*c < 0x20 && *c != '\t' && !line_end) || (*c >= 0x7F && *c <= 0x9F)) return start;
  }
  return std::nullopt;
}

inline std::size_t line_count(std::string_view out) {
  std::size_t lines = 0;
  for (char c : out) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace qm::commands::testing
