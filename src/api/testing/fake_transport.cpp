/*
 * A scripted transport: reply, reply_json and fail append outcomes to script_, a queue per
 * (method, path), and send consumes them. send records each request first, lets on_request see it,
 * then takes the front outcome. The front is popped only while more remain, so the last outcome
 * repeats. An outcome without a response is thrown as a TransportError.
 */
#include "api/testing/fake_transport.h"

#include "core/error.h"

namespace qm::api::testing {

Response FakeTransport::send(Request request) {
  // Recorded before the lookup, so unscripted requests and requests that throw still count in
  // requests().
  requests_.push_back(request);
  if (on_request) on_request(request);
  auto it = script_.find({request.method, request.path});
  // With no server set, the url is the path alone.
  const std::string url = server_.value_or("") + request.path;
  if (it == script_.end() || it->second.empty()) {
    Response missing;
    missing.status = 404;
    // A JSON error body, so the error decoding finds a code and a title to read.
    missing.body = R"({"code":"not_found","title":"Not Found"})";
    missing.url = url;
    return missing;
  }
  std::deque<Outcome>& queue = it->second;
  // A copy: the url filled in below never reaches the stored outcome, so each later send fills it
  // from the current server.
  Outcome outcome = queue.front();
  // Keeping the last outcome makes it repeat. One scripted failure fails every retry, and "fail,
  // then reply" answers every attempt after the first.
  if (queue.size() > 1) queue.pop_front();
  if (!outcome.response) throw TransportError(outcome.kind, outcome.failure);
  // A url set in a Response given to reply() is kept as it is.
  if (outcome.response->url.empty()) outcome.response->url = url;
  return *outcome.response;
}

FakeTransport& FakeTransport::reply(HttpMethod method, const std::string& path, std::uint16_t status, std::string body,
                                    HeaderList headers) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  response.headers = std::move(headers);
  return reply(method, path, std::move(response));
}

FakeTransport& FakeTransport::reply(HttpMethod method, const std::string& path, Response response) {
  script_[{method, path}].push_back({std::move(response), {}});
  return *this;
}

FakeTransport& FakeTransport::reply_json(HttpMethod method, const std::string& path, std::uint16_t status,
                                         const core::Json& body, HeaderList headers) {
  // Added after the caller's own headers.
  headers.emplace_back("content-type", "application/json");
  return reply(method, path, status, core::to_compact_json(body), std::move(headers));
}

FakeTransport& FakeTransport::fail(HttpMethod method, const std::string& path, std::string message,
                                   TransportFailure kind) {
  script_[{method, path}].push_back({std::nullopt, std::move(message), kind});
  return *this;
}

std::vector<std::string> FakeTransport::request_lines() const {
  std::vector<std::string> lines;
  for (const Request& request : requests_)
    lines.push_back(std::string(method_name(request.method)) + " " + request.path);
  return lines;
}

}  // namespace qm::api::testing
