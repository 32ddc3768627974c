// Feeds arbitrary bytes to the selector text parser. A parsed selector must
// survive the trip through its JSON form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/selector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qm::core::LabelSelector selector;
  try {
    selector = qm::core::parse_selector(text);
  } catch (const qm::core::SelectorError&) {
    return 0;
  }
  qm::core::Json json = qm::core::selector_to_json(selector);
  qm::core::LabelSelector back;
  try {
    back = qm::core::selector_from_json(json);
  } catch (const qm::core::SelectorError&) {
    std::abort();  // whatever the parser accepts, the reader must accept
  }
  if (!(back == selector)) std::abort();
  return 0;
}
