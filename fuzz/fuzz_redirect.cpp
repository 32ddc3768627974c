// Feeds a redirect to the transport's redirect rule: a status, the request
// that got it (method, body, whether the token goes, where it was sent) and
// a Location text. Whatever the bytes, the rule answers with the next hop,
// nothing, or a TransportError, and the hop it answers with keeps the rule's
// promises:
// - never from https down to http;
// - off the first origin, no token, no "authorization", "cookie" or
//   "proxy-authorization" header, no body, and nothing but a GET that was
//   made as one (a write is answered by its own origin alone);
// - a token dropped once stays dropped;
// - its URL reads again as the same URL.
// The URLs the rule shows (core::printable_url) never read with a password
// other than the mark; one that reads without a password is shown as given,
// and one with a password reads, once shown, as the same URL but for it.
//
// Layout: byte 0 the status, byte 1 the request (bits 0-2 method, 3 body,
// 4 token, 5 the first origin is another one, 6 the URL is one of the bases
// below, chosen by byte 3), byte 2 the redirects so far; then the request's
// URL and the Location, split at the first NUL (without one, the whole rest
// is the Location and the URL the first base).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "api/request.h"
#include "api/transport_error.h"
#include "core/printable_url.h"
#include "core/url.h"
#include "http/redirect.h"

namespace {

using qm::api::HttpMethod;
using qm::core::Url;

constexpr std::uint16_t kStatuses[] = {301, 302, 303, 307, 308, 200, 304, 300};
constexpr std::string_view kBases[] = {
    "https://qm.example/api/v1/secrets/db/versions",
    "https://Ada:s3cret@QM.example:8443/a/b?c#d",
    "http://127.0.0.1:8080/x",
    "https://[::1]/p",
};

bool is_credential(std::string_view name) {
  for (std::string_view dropped : {"authorization", "cookie", "proxy-authorization"}) {
    if (name.size() == dropped.size()) {
      bool same = true;
      for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        same = same && c == dropped[i];
      }
      if (same) return true;
    }
  }
  return false;
}

// The promises of printable_url for one text.
void check_printable(std::string_view text) {
  const std::string shown = qm::core::printable_url(text);
  std::optional<Url> read = qm::core::parse_url_any_scheme(text);
  std::optional<Url> read_shown = qm::core::parse_url_any_scheme(shown);
  if (read_shown && !read_shown->password.empty() && read_shown->password != qm::core::kHiddenPassword) std::abort();
  if (!read) return;
  if (read->password.empty()) {
    if (shown != text) std::abort();
    return;
  }
  if (!read_shown || read_shown->password != qm::core::kHiddenPassword) std::abort();
  read_shown->password = read->password;
  if (qm::core::serialize_url(*read_shown) != qm::core::serialize_url(*read)) std::abort();
}

std::string scheme_of(const std::string& url) {
  std::optional<Url> read = qm::core::parse_url(url);
  return read ? read->scheme : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint16_t status = kStatuses[data[0] % std::size(kStatuses)];
  const std::uint8_t flags = data[1];
  const int redirects = data[2] % (qm::http::kMaxRedirects + 2);
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);

  qm::http::Hop hop;
  hop.method = static_cast<HttpMethod>((flags & 7) % 5);
  if (flags & 8) hop.body = "{\"value\":\"s3cret\"}";
  hop.send_token = (flags & 16) != 0;
  hop.headers = {{"Authorization", "Bearer own"}, {"cookie", "c=1"}, {"content-type", "application/json"}};
  std::string location;
  if (flags & 64) {
    if (rest.empty()) return 0;
    hop.url = kBases[static_cast<std::uint8_t>(rest[0]) % std::size(kBases)];
    location = rest.substr(1);
  } else if (std::size_t nul = rest.find('\0'); nul != std::string_view::npos) {
    hop.url = rest.substr(0, nul);
    location = rest.substr(nul + 1);
  } else {
    hop.url = kBases[0];
    location = rest;
  }
  std::optional<Url> first = qm::core::parse_url(hop.url);
  const std::string origin =
      (flags & 32) || !first ? std::string("https://qm.example:443") : qm::http::origin_of(*first);
  // A hop off the first origin has already lost its credentials.
  if (first && qm::http::origin_of(*first) != origin) {
    hop.send_token = false;
    hop.headers = {{"content-type", "application/json"}};
  }

  check_printable(hop.url);
  check_printable(location);
  std::optional<qm::http::Hop> next;
  try {
    next = qm::http::next_hop(hop, status, location, origin, redirects);
  } catch (const qm::api::TransportError& error) {
    // The same redirect would come again: no refusal is tried again.
    if (error.kind() != qm::api::TransportFailure::Redirect && error.kind() != qm::api::TransportFailure::Refused) {
      std::abort();
    }
    if (std::string_view(error.what()).substr(0, qm::api::method_name(hop.method).size()) !=
        qm::api::method_name(hop.method)) {
      std::abort();
    }
    return 0;
  }
  if (!next) return 0;
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) std::abort();
  if (redirects >= qm::http::kMaxRedirects) std::abort();

  std::optional<Url> to = qm::core::parse_url(next->url);
  if (!to || qm::core::serialize_url_as_written(*to) != next->url) std::abort();
  check_printable(next->url);
  if (scheme_of(hop.url) == "https" && to->scheme == "http") std::abort();
  if (!hop.send_token && next->send_token) std::abort();
  if (qm::http::origin_of(*to) != origin) {
    if (next->send_token || next->body || next->method != HttpMethod::Get) std::abort();
    if (hop.made_as.value_or(hop.method) != HttpMethod::Get || next->made_as) std::abort();
    for (const auto& [name, value] : next->headers) {
      if (is_credential(name)) std::abort();
    }
  }
  return 0;
}
