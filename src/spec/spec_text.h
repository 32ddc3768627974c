#pragma once
// The two gates every spec file passes before its content is read: the rule
// for its path, and the TOML text read within fixed limits into the JSON
// value form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostic.h"
#include "core/error.h"
#include "core/json.h"

namespace qm::spec {

inline constexpr std::size_t kMaxSpecTextBytes = 1048576;
inline constexpr std::size_t kMaxSpecDepth = 32;
inline constexpr std::size_t kMaxSpecStringBytes = 262144;
inline constexpr std::size_t kMaxSpecKeys = 10000;

// Relative, "/"-separated, ending in ".toml", at most 1024 bytes, no empty
// or dot-leading segment, no control character and no backslash.
bool is_valid_spec_path(std::string_view path);

// The failure of reading a spec text: the TOML reader's own description of
// a syntax fault with its line, or a limit's message without one.
class SpecTextError : public core::Error {
 public:
  explicit SpecTextError(std::string message, std::optional<std::uint32_t> line = std::nullopt)
      : core::Error(std::move(message)), line_(line) {}
  const std::optional<std::uint32_t>& line() const noexcept { return line_; }

 private:
  std::optional<std::uint32_t> line_;
};

// Reads one spec file's text into its JSON value form (always an object):
// integers become unsigned numbers (signed when negative), floats stay
// floats, and date-times are refused. Throws SpecTextError.
core::Json parse_spec_toml(std::string_view text);

// The deepest nesting any TOML read accepts, and the deepest the TOML reader
// is given: a text with a key nested deeper is refused before the reader
// sees it, whatever else is wrong with it. Below this, the reader's syntax
// faults come first, then the limits in the conversion's key order.
inline constexpr std::size_t kMaxTomlDepth = 128;

// The bounds of a TOML read (those of a spec file unless changed) and
// whether the values a spec file refuses (date-times, nan and inf) are
// kept; the spec checks then report them where they end up.
struct TomlReadLimits {
  std::size_t max_depth = kMaxSpecDepth;  // at most kMaxTomlDepth
  std::size_t max_string_bytes = kMaxSpecStringBytes;
  std::size_t max_keys = kMaxSpecKeys;
  bool keep_all_values = false;
};

// Reads any TOML text, of any length, into the JSON value form as
// parse_spec_toml does, within `limits`. A kept date-time becomes the value
// of toml_date_time_value with its TOML text. Throws SpecTextError.
core::Json parse_toml_text(std::string_view text, const TomlReadLimits& limits);

// A TOML date-time (1979-05-27T07:32:00Z, 1979-05-27, 07:32:00) carried
// through JSON values: a binary value of its own subtype, which no JSON or
// YAML reader makes, holding the date-time's text.
inline constexpr std::uint8_t kTomlDateTimeSubtype = 0x54;
core::Json toml_date_time_value(std::string_view text);
// The text of such a value; nothing for any other value.
std::optional<std::string> toml_date_time_text(const core::Json& value);

// The finding for a refused path: "spec.invalid_path",
// "invalid spec path {quoted}", the path as its file.
core::Diagnostic invalid_path_diagnostic(std::string_view path);
// The finding for a refused text: "spec.syntax", the error's message and
// line, the path as its file.
core::Diagnostic spec_text_diagnostic(std::string_view path, const SpecTextError& error);

}  // namespace qm::spec
