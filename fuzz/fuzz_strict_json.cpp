// Arbitrary bytes through the strict readers and the JSON parser; what
// parses must print and parse back to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base_info.h"
#include "core/diagnostic.h"
#include "core/json.h"
#include "core/record_reader.h"
#include "core/tool_records.h"

namespace {

// Only RecordError is swallowed. Any other exception, or an abort inside fn, reaches the fuzzer as
// a crash.
template <typename Fn>
void expect_record_error_only(Fn&& fn) {
  try {
    fn();
  } catch (const qm::core::RecordError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  expect_record_error_only([&] {
    qm::core::BaseInfo base = qm::core::read_base_info(text);
    // Base info that reads must write back to text that reads as an equal value.
    if (!(qm::core::read_base_info(qm::core::write_base_info(base)) == base)) std::abort();
  });
  expect_record_error_only([&] { qm::core::read_raw(text); });
  expect_record_error_only([&] { qm::core::read_vrl_response(text); });
  std::optional<qm::core::Json> value = qm::core::parse_json(text);
  if (value) {
    std::string compact = qm::core::to_compact_json(*value);
    std::optional<qm::core::Json> again = qm::core::parse_json(compact);
    if (!again || *again != *value) std::abort();
    std::optional<qm::core::Json> pretty = qm::core::parse_json(qm::core::to_pretty_json(*value));
    if (!pretty || *pretty != *value) std::abort();
    // Canonicalizing a parsed value must not change its compact text. Compact writing must already
    // give the canonical form.
    if (qm::core::to_compact_json(qm::core::canonicalize_json(*value)) != compact) std::abort();
    // On any parsed value, including non-arrays, array_items may fail only with RecordError.
    expect_record_error_only([&] { qm::core::array_items(*value); });
  }
  return 0;
}
