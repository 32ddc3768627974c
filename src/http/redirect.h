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
  // The method the request was made with, once a 303 has turned it into a
  // GET: the reply of a write is only ever taken from the first origin.
  std::optional<api::HttpMethod> made_as;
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
// - a 303 becomes a GET without body and without "content-type",
//   "content-length" and "content-encoding"; every other redirect keeps
//   method, body and headers (a 301 or 302 after a POST too: a write is
//   never turned into a GET whose reply would pass for the write's result).
// Refused, as TransportError with the context "{METHOD} {hop.url}" (URLs
// shown by core::printable_url):
// - the eleventh redirect: "too many redirects" (Redirect);
// - a location that does not parse or is not http(s): "invalid redirect
//   location {location}" (Redirect);
// - from https to http: "refused a redirect from https to http ({url})"
//   (Redirect: the same redirect would come again, so the senders do not
//   try again);
// - off the first origin with a body: "refused a redirect that takes the
//   request body to another origin ({url})" (Refused: the senders do not
//   try again, and nothing goes to the other origin);
// - off the first origin when the request was made as anything but a GET
//   (a write redirected by any status, a 303 after a write included):
//   "refused a redirect of a {METHOD} request to another origin ({url})"
//   (Refused): another server's answer never stands for the write's.
std::optional<Hop> next_hop(const Hop& hop, std::uint16_t status, const std::optional<std::string>& location,
                            const std::string& origin, int redirects);

}  // namespace qm::http
