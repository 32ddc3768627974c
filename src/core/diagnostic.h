#pragma once
// The finding record of every check, read from JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace qm::core {

enum class Level { L0, L1, L2, L3 };           // "syntax", "spec", "schema", "sandbox"
enum class Severity { Error, Warning, Info };  // "error", "warning", "info"

std::string_view level_name(Level level);
std::string_view severity_name(Severity severity);
// The level's JSON name as a JSON string value.
Json level_to_json(Level level);

struct Diagnostic {
  Level level = Level::L0;
  Severity severity = Severity::Error;
  std::string code;
  std::string message;
  std::optional<std::string> file;
  std::optional<std::string> path;
  std::optional<std::uint32_t> line;
  std::optional<std::string> host;
  std::optional<std::string> agent_kind;
  std::optional<std::string> agent_version;
  std::optional<std::string> artifact_hash;

  bool operator==(const Diagnostic&) const = default;
};

class ValueReader;
// Reads one Diagnostic with the record reader (record_reader.h).
void read_into(ValueReader& reader, Diagnostic& out);

// Developer-facing debug form: the type name and every field.
std::string debug_string(const Diagnostic& diagnostic);

// Reads one Diagnostic (object or array form); throws RecordError.
Diagnostic diagnostic_from_json(const Json& value);
// Reads every element in order; the first failure is thrown, nothing partial.
std::vector<Diagnostic> diagnostics_from_json(const Json& array);
// The readable Diagnostics of a JSON array, bad elements skipped; a value
// that is not an array gives an empty list.
std::vector<Diagnostic> array_items(const Json& value);

}  // namespace qm::core
