#pragma once
// The senders: the only way handlers reach the server. They build the
// request, send it with the retry rules, turn a failed status into an
// ApiError and decode the reply as JSON.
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
// Every page of a list endpoint, the items concatenated.
core::Json get_all_pages(Client client, std::string_view path);

core::Json send_json(Client client, Request request);
// The reply when its status is 2xx; otherwise throws the ApiError.
Response send_checked(Client client, Request request);
// Sends with the retry rules; returns the reply whatever its status.
Response send_with_retries(Client client, Request request);

// The ApiError of a failed reply; every field has its fallback.
core::ApiError api_error_from_response(const Response& response);

// A new random UUID version 4, hyphenated lower-case form.
std::string new_uuid_v4();

}  // namespace qm::api
