#include "api/senders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <random>
#include <set>

#include <fmt/format.h>

#include "api/transport_error.h"
#include "core/error.h"
#include "core/unicode.h"

namespace qm::api {

using core::Json;

namespace {

constexpr int kMaxFailedAttempts = 3;     // transport errors and 503s
constexpr int kMaxThrottledAttempts = 5;  // 429s
constexpr std::uint64_t kMaxRetryAfterSeconds = 10;

bool is_retryable(const Request& request) {
  switch (request.method) {
    case HttpMethod::Get: return true;
    case HttpMethod::Post:
      return !request.agent_target && !request.path.starts_with("/api/v1/tokens") &&
             !request.path.starts_with("/api/v1/enrollment-tokens");
    default: return false;
  }
}

// Seconds to wait from "retry-after": a plain unsigned decimal number (an
// optional "+" in front), at most 10; anything else counts as 1.
std::chrono::milliseconds server_delay(const Response& response) {
  std::uint64_t seconds = 1;
  std::optional<std::string> header = find_header(response.headers, "retry-after");
  if (header && !header->empty()) {
    std::string_view digits = *header;
    if (digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no sign or space; anything left over, or a number
    // beyond 64 bits, keeps the default.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) seconds = value;
  }
  return std::chrono::seconds(std::min(seconds, kMaxRetryAfterSeconds));
}

Json decode_body(const std::string& body) {
  if (body.empty()) return nullptr;
  if (std::optional<Json> parsed = core::parse_json(body)) return std::move(*parsed);
  return Json(core::utf8_lossy(body));
}

}  // namespace

std::string new_uuid_v4() {
  std::random_device random;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = random();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

Response send_with_retries(Client client, Request request) {
  const bool retryable = is_retryable(request);
  if (retryable && request.method == HttpMethod::Post && !find_header(request.headers, "idempotency-key")) {
    request.headers.emplace_back("idempotency-key", new_uuid_v4());
  }
  int attempt = 0;
  for (;;) {
    ++attempt;
    Response response;
    try {
      response = client.transport.send(request);
    } catch (const core::Error& error) {
      // A request that was refused unsent (or whose reply was too large)
      // would meet the same fate again: it ends at once.
      std::optional<TransportFailure> kind = transport_failure(error);
      if (retryable && attempt < kMaxFailedAttempts && (!kind || is_transient(*kind))) {
        client.sleeper.sleep(std::chrono::milliseconds(500 * attempt));
        continue;
      }
      throw;
    }
    if (response.status == 503 && retryable && attempt < kMaxFailedAttempts) {
      client.sleeper.sleep(server_delay(response));
      continue;
    }
    if (response.status == 429 && attempt < kMaxThrottledAttempts) {
      client.sleeper.sleep(server_delay(response));
      continue;
    }
    return response;
  }
}

core::ApiError api_error_from_response(const Response& response) {
  return core::api_error_from_response(response.status, response.body);
}

Response send_checked(Client client, Request request) {
  Response response = send_with_retries(client, std::move(request));
  if (is_success_status(response)) return response;
  throw api_error_from_response(response);
}

Json send_json(Client client, Request request) { return decode_body(send_checked(client, std::move(request)).body); }

Json get_json(Client client, std::string_view path) {
  return send_json(client, new_request(HttpMethod::Get, std::string(path)));
}

Json post_json(Client client, std::string_view path, const Json& body) {
  return send_json(client, with_json_body(new_request(HttpMethod::Post, std::string(path)), body));
}

Json update_json(Client client, std::string_view path, const Json& body) {
  return send_json(client, with_json_body(new_request(HttpMethod::Patch, std::string(path)), body));
}

Json delete_json(Client client, std::string_view path) {
  return send_json(client, new_request(HttpMethod::Delete, std::string(path)));
}

std::optional<Json> get_json_optional(Client client, std::string_view path) {
  try {
    return get_json(client, path);
  } catch (const core::ApiError& error) {
    if (error.status() == 404) return std::nullopt;
    throw;
  }
}

std::string get_bytes(Client client, std::string_view path) {
  return send_checked(client, new_request(HttpMethod::Get, std::string(path))).body;
}

Json get_all_pages(Client client, std::string_view path) {
  const char separator = path.find('?') == std::string_view::npos ? '?' : '&';
  Json items = Json::array();
  std::set<std::string> seen_cursors;
  std::optional<std::string> cursor;
  Json page;
  for (;;) {
    std::string page_path = fmt::format("{}{}limit=1000", path, separator);
    if (cursor) page_path += "&cursor=" + encode_path_segment(*cursor);
    page = get_json(client, page_path);
    if (page.is_object()) {
      if (auto it = page.find("items"); it != page.end() && it->is_array()) {
        for (Json& item : *it) items.push_back(std::move(item));
      }
    }
    cursor.reset();
    if (page.is_object()) {
      if (auto it = page.find("next_cursor"); it != page.end() && it->is_string()) {
        cursor = it->get<std::string>();
      }
    }
    if (!cursor) break;
    // A server that hands out a cursor twice would page forever.
    if (!seen_cursors.insert(*cursor).second) {
      throw core::Error(fmt::format("the server repeated the page cursor \"{}\" of {}", *cursor, path));
    }
  }
  Json result = page.is_object() ? std::move(page) : Json::object();
  result["items"] = std::move(items);
  result["next_cursor"] = nullptr;
  return result;
}

}  // namespace qm::api
