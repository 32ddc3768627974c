#pragma once
// A scripted ApiTransport that records each request, for the tests of the
// senders and of every command family.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/request.h"
#include "api/transport_error.h"
#include "core/json.h"

namespace qm::api::testing {

// Replies scripted by method and path (query included). Each (method, path)
// has a queue of outcomes, used in order; the last one repeats. A request
// without a script gets a 404 with a JSON error body. A reply's `url` is the
// server URL and the request's path unless the script sets one.
class FakeTransport : public ApiTransport {
 public:
  explicit FakeTransport(std::optional<std::string> server = "https://qm.test") : server_(std::move(server)) {}

  std::optional<std::string> server_url() const override { return server_; }
  void set_server(std::optional<std::string> server) { server_ = std::move(server); }
  Response send(Request request) override;

  // Adds one reply to the queue of (method, path).
  FakeTransport& reply(HttpMethod method, const std::string& path, std::uint16_t status, std::string body = {},
                       HeaderList headers = {});
  // Adds a whole reply, `url` included.
  FakeTransport& reply(HttpMethod method, const std::string& path, Response response);
  FakeTransport& reply_json(HttpMethod method, const std::string& path, std::uint16_t status, const core::Json& body,
                            HeaderList headers = {});
  // Adds a transport failure (TransportError of this kind and message) to
  // the queue.
  FakeTransport& fail(HttpMethod method, const std::string& path, std::string message,
                      TransportFailure kind = TransportFailure::Connect);

  // Every request sent, in order.
  const std::vector<Request>& requests() const { return requests_; }

  // Called with each request as it arrives, before its reply is picked: what
  // happens elsewhere while a command waits for the server.
  std::function<void(const Request&)> on_request;
  // The paths of the requests sent, "GET /api/v1/me" style.
  std::vector<std::string> request_lines() const;

 private:
  struct Outcome {
    std::optional<Response> response;
    std::string failure;
    TransportFailure kind = TransportFailure::Connect;
  };
  std::optional<std::string> server_;
  std::map<std::pair<HttpMethod, std::string>, std::deque<Outcome>> script_;
  std::vector<Request> requests_;
};

}  // namespace qm::api::testing
