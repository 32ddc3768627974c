#pragma once
// One HTTP exchange over a libcurl handle: the request of one hop sent, its
// reply collected, no redirect followed.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "api/request.h"
#include "api/transport_error.h"
#include "http/redirect.h"
#include "http/support.h"

namespace qm::http {

// What every hop of a request shares.
struct ExchangeSettings {
  const std::optional<std::string>* token = nullptr;  // sent when the hop says so
  const CertList* extra_ca_certs = nullptr;           // trusted beside the system's
  const ProxySettings* proxies = nullptr;
  const std::string* identity_pem = nullptr;       // client certificate and key, or none
  std::chrono::steady_clock::time_point deadline;  // of the whole request, redirects included
  std::size_t max_body_bytes = api::kMaxReplyBodyBytes;
};

// Sends the hop and returns the reply: status, headers (names in lower case,
// a value that is not visible ASCII or tab made empty), the whole body and
// the URL it was sent to, as core::serialize_url_as_written writes it.
// A hop URL that core::parse_url cannot read is refused unsent (Refused,
// "{METHOD} {url}: " and libcurl's message for a malformed URL).
// Failures are TransportErrors with the context "{METHOD} {url}" (the URL
// as core::printable_url shows it) and libcurl's message as cause, before
// a status arrives and while the body is read alike; a reply header longer
// than libcurl holds, "the server's reply headers are too large" as cause;
// a body longer than `max_body_bytes` (declared or sent), "{METHOD} {url}:
// the reply body is larger than {limit} bytes" (TooLarge), and what was
// read of it is dropped.
api::Response exchange(CURL* handle, const Hop& hop, const ExchangeSettings& settings);

// The kind of a libcurl failure.
api::TransportFailure failure_kind(CURLcode code);

}  // namespace qm::http
