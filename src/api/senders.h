#pragma once
// The senders: the only way handlers reach the server. They build the
// request, send it with the retry rules, turn a failed status into an
// ApiError and decode the reply as JSON.
//
// A success reply whose body is not JSON is an error naming the request
// ("GET /api/v1/secrets: the server's reply is not JSON: …"); an empty body
// (a 204) is null. Failed replies are never refused this way: their body,
// JSON or not, becomes the ApiError's.
#include <optional>
#include <string>
#include <string_view>

#include "api/request.h"
#include "core/api_error.h"
#include "core/json.h"
#include "platform/time.h"

namespace qm::api {

// What every sender works with: the transport, and the sleeper that the
// retry rules wait on. Cheap to copy; it borrows both.
struct Client {
  ApiTransport& transport;
  platform::Sleeper& sleeper;
};

core::Json get_json(Client client, std::string_view path);
core::Json post_json(Client client, std::string_view path, const core::Json& body);
core::Json update_json(Client client, std::string_view path, const core::Json& body);
core::Json delete_json(Client client, std::string_view path);
// Nothing when the server answers 404.
std::optional<core::Json> get_json_optional(Client client, std::string_view path);
std::string get_bytes(Client client, std::string_view path);
// Every page of a list endpoint, the items concatenated. A page must be an
// object with an "items" array and, when present, a string or null
// "next_cursor"; anything else is an error naming the page's request.
core::Json get_all_pages(Client client, std::string_view path);

core::Json send_json(Client client, Request request);
// The reply when its status is 2xx; otherwise throws the ApiError.
Response send_checked(Client client, Request request);
// Sends with the retry rules; returns the reply whatever its status.
Response send_with_retries(Client client, Request request);

// The request as errors about its reply name it: "GET /api/v1/hosts".
std::string request_name(HttpMethod method, std::string_view path);
// The value of a success reply's body to the request: null when the body
// is empty, else its JSON; a body that is not JSON is an error naming the
// request.
core::Json decode_success_body(HttpMethod method, std::string_view path, std::string_view body);
// The same for a reply that must have a body: an empty one is not JSON.
core::Json parse_success_body(HttpMethod method, std::string_view path, std::string_view body);

// The ApiError of a failed reply; every field has its fallback.
core::ApiError api_error_from_response(const Response& response);

// A new random UUID version 4, hyphenated lower-case form.
std::string new_uuid_v4();

}  // namespace qm::api
