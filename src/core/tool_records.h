#pragma once
// Replies of the VRL tool module: one JSON document on its standard output,
// read first as the error envelope `Raw`, then as `VrlResponse`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace qm::core {

// The tool modules' responses (this VRL reply and the Telegraf parser
// module's) nest at most this many levels of arrays and objects, the
// response's own value being the first: the 128th is an error.
inline constexpr std::size_t kMaxModuleResponseDepth = 127;

struct Raw {
  std::optional<std::string> error;
};

struct VrlLabel {
  std::string message;
  bool primary = false;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const VrlLabel&) const = default;
};

struct VrlDiagnostic {
  std::string severity;
  std::uint64_t code = 0;
  std::string message;
  std::vector<VrlLabel> labels;
  std::vector<std::string> notes;
  bool operator==(const VrlDiagnostic&) const = default;
};

struct VrlResult {
  Json event;
  std::optional<Json> output;
  bool dropped = false;
  std::optional<std::string> error;
  bool operator==(const VrlResult&) const = default;
};

struct VrlResponse {
  std::uint32_t abi = 0;
  std::string vector_version;
  std::string vrl_version;
  bool compiled = false;
  std::vector<VrlDiagnostic> diagnostics;
  std::string diagnostics_text;
  std::vector<VrlResult> results;
  bool operator==(const VrlResponse&) const = default;
};

class ValueReader;
// The records for the record reader (record_reader.h).
void read_into(ValueReader& reader, Raw& out);
void read_into(ValueReader& reader, VrlLabel& out);
void read_into(ValueReader& reader, VrlDiagnostic& out);
void read_into(ValueReader& reader, VrlResult& out);
void read_into(ValueReader& reader, VrlResponse& out);

// Strict readers of the module's output text, nested at most
// kMaxModuleResponseDepth levels; throw RecordError with the reader's
// message and "at line L column C".
Raw read_raw(std::string_view text);
VrlResponse read_vrl_response(std::string_view text);

}  // namespace qm::core
