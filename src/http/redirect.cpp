#include "http/redirect.h"

#include <algorithm>

#include <fmt/format.h>

#include "api/transport_error.h"
#include "core/printable_url.h"
#include "core/text.h"

namespace qm::http {

using api::HttpMethod;
using api::TransportError;
using api::TransportFailure;

namespace {

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void drop_headers(api::HeaderList& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& header) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view dropped) {
      return core::equals_ignoring_ascii_case(header.first, dropped);
    });
  });
}

}  // namespace

std::string origin_of(const core::Url& url) {
  const std::uint16_t port = url.port.value_or(core::default_port(url.scheme).value_or(0));
  return fmt::format("{}://{}:{}", url.scheme, url.host, port);
}

std::optional<Hop> next_hop(const Hop& hop, std::uint16_t status, const std::optional<std::string>& location,
                            const std::string& origin, int redirects) {
  if (!is_redirect(status) || !location) return std::nullopt;
  const std::string context = fmt::format("{} {}", api::method_name(hop.method), core::printable_url(hop.url));
  // The server would answer a second try with the same redirect: none of
  // these refusals is a failure that the senders try again.
  auto refuse = [&](std::string cause, TransportFailure kind = TransportFailure::Redirect) {
    return TransportError(kind, context, {std::move(cause)});
  };
  if (redirects >= kMaxRedirects) throw refuse("too many redirects");

  std::optional<core::Url> current = core::parse_url(hop.url);
  std::optional<core::Url> next = current ? core::parse_url(*location, *current) : std::nullopt;
  if (!next || (next->scheme != "http" && next->scheme != "https")) {
    throw refuse(fmt::format("invalid redirect location {}", core::printable_url(*location)));
  }
  Hop following = hop;
  following.url = core::serialize_url_as_written(*next);
  if (current->scheme == "https" && next->scheme == "http") {
    throw refuse(fmt::format("refused a redirect from https to http ({})", core::printable_url(following.url)));
  }
  // Credentials stay with the origin they were meant for.
  const bool leaves_origin = origin_of(*next) != origin;
  if (leaves_origin) {
    following.send_token = false;
    drop_headers(following.headers, {"authorization", "cookie", "proxy-authorization"});
  }
  const HttpMethod made_as = hop.made_as.value_or(hop.method);
  if (status == 303) {
    following.method = HttpMethod::Get;
    following.body.reset();
    drop_headers(following.headers, {"content-type", "content-length", "content-encoding"});
    if (made_as != HttpMethod::Get) following.made_as = made_as;
  }
  // So does what the request carries: a secret's value, a connection's
  // credentials. The same redirect would come again, so it is not retried.
  if (leaves_origin && following.body) {
    throw refuse(fmt::format("refused a redirect that takes the request body to another origin ({})",
                             core::printable_url(following.url)),
                 TransportFailure::Refused);
  }
  // And a write is answered by the server it was made to: a reply from
  // elsewhere would be taken for that server's.
  if (leaves_origin && made_as != HttpMethod::Get) {
    throw refuse(fmt::format("refused a redirect of a {} request to another origin ({})", api::method_name(made_as),
                             core::printable_url(following.url)),
                 TransportFailure::Refused);
  }
  return following;
}

}  // namespace qm::http
