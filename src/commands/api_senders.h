#pragma once
// The senders: the only way handlers reach the server. They build the
// request, send it with the retry rules, turn a failed status into an
// ApiError and decode the reply as JSON.
#include <optional>
#include <string>
#include <string_view>

#include "commands/api.h"
#include "core/api_error.h"
#include "core/json.h"

namespace qm::commands {

core::Json get_json(ApiTransport& transport, std::string_view path);
core::Json post_json(ApiTransport& transport, std::string_view path, const core::Json& body);
core::Json update_json(ApiTransport& transport, std::string_view path, const core::Json& body);
core::Json delete_json(ApiTransport& transport, std::string_view path);
// Nothing when the server answers 404.
std::optional<core::Json> get_json_optional(ApiTransport& transport, std::string_view path);
std::string get_bytes(ApiTransport& transport, std::string_view path);
// Every page of a list endpoint, the items concatenated.
core::Json get_all_pages(ApiTransport& transport, std::string_view path);

core::Json send_json(ApiTransport& transport, Request request);
// The reply when its status is 2xx; otherwise throws the ApiError.
Response send_checked(ApiTransport& transport, Request request);
// Sends with the retry rules; returns the reply whatever its status.
Response send_with_retries(ApiTransport& transport, Request request);

// The ApiError of a failed reply; every field has its fallback.
core::ApiError api_error_from_response(const Response& response);

// A new random UUID version 4, hyphenated lower-case form.
std::string new_uuid_v4();

}  // namespace qm::commands
