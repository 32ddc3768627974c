#pragma once
// The failure of a request that got no reply, by kind.
//
// The transport throws a TransportError whenever a request ends without a
// reply to hand back (Response): it was refused before anything was sent
// (no server, token or agent URL; an unreadable client identity; a header
// that would break the request; a URL that does not parse; the HTTP library
// could not be loaded) or before it went on (a redirect that would take its
// body, or a write, to another origin), the connection could not be made,
// TLS failed, the time ran out, the exchange broke off in the middle, the
// reply body was larger than the request accepts, or the reply was a
// redirect that the transport does not follow.
// The senders retry by kind (`is_transient`); login picks its message by
// kind. The message and causes are the transport's, as they are printed.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace qm::api {

enum class TransportFailure : std::uint8_t {
  Refused,      // the request could not be made, or not carried on: a try would be refused again
  Unavailable,  // the HTTP library (libcurl or OpenSSL) could not be loaded: no request can be made
  Connect,      // name resolution or the connection failed (proxy included)
  Tls,          // the TLS handshake or the certificate check failed
  Timeout,      // the request's total time ran out
  Http,         // the exchange broke off or the reply was not sound HTTP
  TooLarge,     // the reply body was larger than the request accepts
  Redirect,     // a redirect the transport does not follow (too many, an invalid location, https down to http)
};

class TransportError : public core::Error {
 public:
  TransportError(TransportFailure kind, std::string message, std::vector<std::string> causes = {})
      : core::Error(std::move(message), std::move(causes)), kind_(kind) {}
  TransportFailure kind() const noexcept { return kind_; }

 private:
  TransportFailure kind_;
};

// Whether a second try may fare better. A request refused before it was
// sent would be refused again, and the same oversized body, or the same
// redirect, would come again; every other failure may pass.
bool is_transient(TransportFailure kind);

// The kind of a transport failure; nothing for any other error.
std::optional<TransportFailure> transport_failure(const std::exception& error);

}  // namespace qm::api
