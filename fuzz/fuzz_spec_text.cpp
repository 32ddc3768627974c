// Spec file text: the path rule, the TOML reading within limits, and every
// record reader on the converted document. Whatever reads must write and read
// back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"
#include "core/toml_text.h"
#include "core/unicode.h"
#include "spec/kinds.h"
#include "spec/metadata.h"
#include "spec/policy_records.h"
#include "spec/secret_journey_records.h"
#include "spec/settings_records.h"
#include "spec/spec_text.h"
#include "spec/template_records.h"
#include "spec/toml_scan.h"

namespace {

using qm::core::Json;
using namespace qm::spec;

template <class T>
void read_record(const Json& value) {
  T record;
  try {
    record = read_typed<T>(value);
  } catch (const ReadError&) {
    return;
  }
  Json written = write_value(record);
  if (!(read_typed<T>(written) == record)) std::abort();
}

template <class T>
void read_map(const Json& value) {
  read_record<std::map<std::string, T>>(value);
}

void read_everything(const Json& value) {
  read_record<Metadata>(value);
  read_record<Use>(value);
  read_record<UseDefaults>(value);
  read_record<ForEach>(value);
  read_record<Param>(value);
  read_record<Alert>(value);
  read_map<Use>(value);
  read_map<Param>(value);
  read_map<Alert>(value);
  read_record<RolloutPolicy>(value);
  read_record<ApprovalPolicy>(value);
  read_record<Placement>(value);
  read_record<Secret>(value);
  read_record<Journey>(value);
  read_record<TelegrafSettings>(value);
  read_record<ElasticSettings>(value);
  read_record<VectorSettings>(value);
  read_record<JourneySettings>(value);
  read_record<RetentionSettings>(value);
  read_record<AssistantSettings>(value);
  read_record<AlertingSettings>(value);
  read_record<std::vector<std::string>>(value);
  read_record<std::map<std::string, std::string>>(value);
}

// The depth of the deepest value; the document itself is at depth 0.
std::size_t max_depth(const Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const Json& child : value) deepest = std::max(deepest, 1 + max_depth(child));
  }
  return deepest;
}

// The nesting pre-scan may count fewer levels than the document has, never
// more: whenever it refuses a limit, the document really is deeper.
void check_nesting_scan(std::string_view text, const Json& document) {
  std::size_t depth = max_depth(document);
  for (std::size_t limit = 0; limit <= depth + 1 && limit < kMaxSpecDepth; ++limit) {
    if (nests_deeper_than(text, limit) && depth <= limit) std::abort();
  }
}

// Both TOML string forms of a text read back as the text itself (once it
// is UTF-8), and the form that is JSON too reads back as JSON.
void check_toml_strings(std::string_view text) {
  const std::string utf8 = qm::core::utf8_lossy(text);
  for (const std::string& quoted : {qm::core::toml_basic_string(utf8), qm::core::toml_json_string(utf8)}) {
    Json read_back;
    try {
      read_back = parse_spec_toml("k = " + quoted + "\n");
    } catch (const SpecTextError&) {
      std::abort();
    }
    if (read_back != Json{{"k", utf8}}) std::abort();
  }
  std::optional<Json> json = qm::core::parse_json(qm::core::toml_json_string(utf8));
  if (!json || *json != Json(utf8)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)is_valid_spec_path(text);
  (void)qm::core::quoted_form(text.substr(0, 256));
  check_toml_strings(text.substr(0, 256));
  Json document;
  try {
    document = parse_spec_toml(text);
  } catch (const SpecTextError& e) {
    if (e.message().empty()) std::abort();
    return 0;
  }
  if (!document.is_object()) std::abort();
  check_nesting_scan(text, document);
  read_everything(document);
  for (const char* key : {"metadata", "spec"}) {
    if (document.contains(key)) read_everything(document[key]);
  }
  if (document.contains("spec") && document["spec"].is_object()) {
    for (auto it = document["spec"].begin(); it != document["spec"].end(); ++it) {
      read_everything(it.value());
    }
  }
  if (document.contains("kind") && document["kind"].is_string()) {
    try {
      (void)parse_spec_kind(document["kind"].get<std::string>());
    } catch (const qm::core::Error&) {
    }
  }
  return 0;
}
