// Arbitrary bytes as a Telegraf parser module's standard output: the strict
// reader either reads a response or fails with a RecordError; what it reads
// prints as the --output json form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/record_reader.h"
#include "wasm/telegraf_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    qm::wasm::RawResponse response = qm::wasm::parse_raw_response(text);
    if (response.results) {
      qm::wasm::TelegrafParseResponse checked{response.abi, response.telegraf_version, *response.results};
      if (!qm::wasm::sample_output_to_json(checked).is_object()) std::abort();
    }
  } catch (const qm::core::RecordError&) {
  }
  return 0;
}
