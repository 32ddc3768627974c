#pragma once
// Requests and replies of the server API, the transport interface behind
// every call, and the small builders that put a request together.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace qm::api {

// The request method; the numbers are the codes used on the wire of the
// program's own records, the names are those of the HTTP request line.
enum class HttpMethod : std::uint8_t { Get = 0, Post = 1, Put = 2, Patch = 3, Delete = 4 };

std::string_view method_name(HttpMethod method);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ClientIdentity {
  std::string cert_file;  // PEM certificate
  std::string key_file;   // PEM private key
  bool operator==(const ClientIdentity&) const = default;
};

// Where an agent-facing call goes: its own base URL (else the server's) and
// the client identity for mutual TLS. Such calls carry no API token.
struct AgentTarget {
  std::optional<std::string> agent_url;
  std::optional<ClientIdentity> client_identity;
  bool operator==(const AgentTarget&) const = default;
};

// The largest reply body the transport accepts unless a request names its
// own limit: far above any reply of the API, far below what would exhaust
// memory. A longer body fails the request (TransportFailure::TooLarge).
inline constexpr std::size_t kMaxReplyBodyBytes = std::size_t(256) * 1024 * 1024;

struct Request {
  std::string path;  // server-relative, begins with "/", query included
  HeaderList headers;
  std::optional<std::string> body;
  std::optional<AgentTarget> agent_target;
  HttpMethod method = HttpMethod::Get;
  // The largest reply body this request accepts (a download may set its
  // own); kMaxReplyBodyBytes when absent.
  std::optional<std::size_t> max_body_bytes;
};

struct Response {
  std::uint16_t status = 0;
  HeaderList headers;  // names in lower case, one pair per value
  std::string body;
  // Where the reply came from: the URL of the last request sent, after any
  // redirects. Empty when the transport cannot tell.
  std::string url;
};

// The one interface every API call goes through.
class ApiTransport {
 public:
  virtual ~ApiTransport() = default;
  // The configured server URL without trailing "/", or nothing.
  virtual std::optional<std::string> server_url() const = 0;
  // Sends the request; any status is a Response. Throws TransportError
  // (api/transport_error.h) when no reply arrives: missing server or token,
  // connection, TLS, timeout, a reply that broke off, a body past the
  // request's limit.
  virtual Response send(Request request) = 0;
};

Request new_request(HttpMethod method, std::string path);
Request add_header(Request request, std::string name, std::string value);
// Replaces the body with the compact JSON text and appends the JSON content
// type (unconditionally, so a second call gives a second header).
Request with_json_body(Request request, const core::Json& value);

// The application/x-www-form-urlencoded byte form.
std::string form_encode(std::string_view text);
// One path segment or query value: form encoding with "+" as "%20".
std::string encode_path_segment(std::string_view text);

using QueryPairs = std::vector<std::pair<std::string, std::optional<std::string>>>;
// "path?k=v&k2=v2" over the pairs that have a value; the path alone when
// none has.
std::string with_query(std::string_view path, const QueryPairs& pairs);

// The first value of the header (ASCII case-insensitive name), or nothing.
std::optional<std::string> find_header(const HeaderList& headers, std::string_view name);
bool is_success_status(const Response& response);

// A segment that would address another endpoint when sent ("", "." or
// ".."). Such a text typed on the command line is a usage error
// (`arg_path_segment`); taken from a reply it is a plain error
// (`reply_path_segment`). Both give the encoded segment otherwise.
bool is_unsafe_path_segment(std::string_view text);
std::string arg_path_segment(std::string_view text);
std::string reply_path_segment(std::string_view text);

}  // namespace qm::api
