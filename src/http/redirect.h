#pragma once
// The transport's redirect rule, as a pure function: what a reply means for
// the request that got it.
#include <cstdint>
#include <optional>
#include <string>

#include "api/request.h"
#include "core/url.h"

namespace qm::http {

// One request on its way: where it goes and what it carries.
struct Hop {
  std::string url;
  api::HttpMethod method = api::HttpMethod::Get;
  std::optional<std::string> body;
  api::HeaderList headers;
  bool send_token = false;  // the client's bearer token goes with it
};

inline constexpr int kMaxRedirects = 10;

// "scheme://host:port" of a URL as core/url.h reads it, the scheme's own
// port when the URL names none ("https://qm.example:443"): where credentials
// may go, and where a reply must come from to prove the server's word.
std::string origin_of(const core::Url& url);

// The request to send after `hop` got a reply with `status` and `location`,
// where `origin` is the origin of the first request (as origin_of gives it)
// and `redirects` the number of redirects followed so far.
//
// Nothing when the reply is the final one: a status other than 301, 302,
// 303, 307 and 308, or no location. Otherwise the next hop goes to the
// location read against the hop's URL (core::parse_url with a base), written
// with its authority as given (core::serialize_url_as_written), and:
// - off the first origin it carries no token and none of the headers
//   "authorization", "cookie" and "proxy-authorization" (names in any case);
//   once dropped they stay dropped, also back at the first origin;
// - a 303, and a 301 or 302 after a POST, becomes a GET without body and
//   without "content-type", "content-length" and "content-encoding"; every
//   other redirect keeps method, body and headers.
// Refused, as TransportError with the context "{METHOD} {hop.url}" (URLs
// shown by core::printable_url):
// - the eleventh redirect: "too many redirects" (Http);
// - a location that does not parse or is not http(s): "invalid redirect
//   location {location}" (Http);
// - from https to http: "refused a redirect from https to http ({url})"
//   (Http);
// - off the first origin with a body (a 307 or 308, or a 301 or 302 after
//   PUT or PATCH): "refused a redirect that takes the request body to
//   another origin ({url})" (Refused: the senders do not try again, and
//   nothing goes to the other origin).
std::optional<Hop> next_hop(const Hop& hop, std::uint16_t status, const std::optional<std::string>& location,
                            const std::string& origin, int redirects);

}  // namespace qm::http
