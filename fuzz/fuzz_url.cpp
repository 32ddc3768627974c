// Feeds arbitrary bytes to the URL readers: they must give a URL or nothing,
// never crash, and what they write back must read again as the same URL
// (serialising is idempotent, as the URL Standard promises), also when the
// authority is written as given. The reader of every scheme agrees with the
// reader of the special schemes on theirs. The bytes read as a reference
// against a base give a URL that reads back as itself too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"

namespace {

// What `url` writes, as given and as the standard writes it, reads again as
// the same URL.
void check_reads_back(const qm::core::Url& url) {
  const std::string written = qm::core::serialize_url(url);
  std::optional<qm::core::Url> again = qm::core::parse_url(written);
  if (!again || qm::core::serialize_url(*again) != written) std::abort();
  std::optional<qm::core::Url> as_written = qm::core::parse_url(qm::core::serialize_url_as_written(url));
  if (!as_written || qm::core::serialize_url(*as_written) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<qm::core::Url> url = qm::core::parse_url(text);
  if (url) check_reads_back(*url);
  static const qm::core::Url base = *qm::core::parse_url("https://Ops@QM.example:8443/a/b?q#f");
  if (std::optional<qm::core::Url> resolved = qm::core::parse_url(text, base)) check_reads_back(*resolved);
  std::optional<qm::core::Url> any = qm::core::parse_url_any_scheme(text);
  if (url && (!any || qm::core::serialize_url(*any) != qm::core::serialize_url(*url))) std::abort();
  if (any) {
    std::string written = qm::core::serialize_url(*any);
    std::optional<qm::core::Url> again = qm::core::parse_url_any_scheme(written);
    if (!again || qm::core::serialize_url(*again) != written) std::abort();
  }
  qm::core::default_agent_url(text);
  return 0;
}
