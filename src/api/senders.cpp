/*
 * Sends API requests with retries and turns their replies into JSON or errors. send_with_retries
 * is the loop under every sender. send_checked adds the rule that only a 2xx status is a reply,
 * send_json decodes that reply's body, and the get, post, update and delete helpers build the
 * request for it. Every wait goes through client.sleeper. One attempt count covers transport
 * failures, 503s and 429s together.
 */
#include "api/senders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <random>

#include <fmt/format.h>

#include "api/transport_error.h"
#include "core/error.h"

namespace qm::api {

using core::Json;

namespace {

constexpr int kMaxFailedAttempts = 3;     // transport errors and 503s
constexpr int kMaxThrottledAttempts = 5;  // 429s
constexpr std::uint64_t kMaxRetryAfterSeconds = 10;

// Decides whether a transport failure or a 503 may be sent again. GET always may. POST may unless
// it is agent-facing or its path starts with either token prefix. PUT, PATCH and DELETE never may.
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
  // The default of 1 second applies when the header is missing or empty, or does not parse. For
  // example, "+7" gives 7 s, "120" is capped to 10 s, "0" gives no wait, and "-3" or "1.5" give 1
  // s.
  std::uint64_t seconds = 1;
  std::optional<std::string> header = find_header(response.headers, "retry-after");
  if (header && !header->empty()) {
    std::string_view digits = *header;
    // Only one "+" is dropped, so "++5" leaves "+5", which from_chars refuses, and the wait stays
    // 1 s.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no sign or space; anything left over, or a number
    // beyond 64 bits, keeps the default.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) seconds = value;
  }
  return std::chrono::seconds(std::min(seconds, kMaxRetryAfterSeconds));
}

}  // namespace

// Fills 16 bytes from four 32-bit random_device draws, each spread low byte first over four bytes.
// It then forces the version nibble of byte 6 to 4 and the top bits of byte 8 to binary 10. The
// bytes are printed as hex with dashes before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 form of
// 36 characters.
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
  // Added once, before the loop, so every attempt carries the same key. A key the caller already
  // set is kept.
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
      // An error with no transport failure kind counts as transient. The waits grow with the
      // attempt: 500 ms, then 1000 ms. The third failure is rethrown.
      if (retryable && attempt < kMaxFailedAttempts && (!kind || is_transient(*kind))) {
        client.sleeper.sleep(std::chrono::milliseconds(500 * attempt));
        continue;
      }
      throw;
    }
    // A 503 is retried only for retryable requests. Otherwise it is returned, and send_checked
    // then throws it as an API error.
    if (response.status == 503 && retryable && attempt < kMaxFailedAttempts) {
      client.sleeper.sleep(server_delay(response));
      continue;
    }
    // A 429 is retried even for requests that are not retryable. Because of the shared count,
    // after two earlier retries only attempts 3 and 4 wait again, and the fifth response is
    // returned as it is.
    if (response.status == 429 && attempt < kMaxThrottledAttempts) {
      client.sleeper.sleep(server_delay(response));
      continue;
    }
    return response;
  }
}

std::string request_name(HttpMethod method, std::string_view path) {
  return fmt::format("{} {}", method_name(method), path);
}

// A page that a captive portal or a proxy answered in the server's place,
// or a body cut short, is refused rather than read as a reply without
// members.
Json parse_success_body(HttpMethod method, std::string_view path, std::string_view body) {
  try {
    return core::parse_json_or_throw(body);
  } catch (const core::Error& error) {
    // The error chain reads as the request name, then "the server's reply is not JSON", then the
    // parser's own message.
    throw core::Error(request_name(method, path), {"the server's reply is not JSON", error.chain()});
  }
}

Json decode_success_body(HttpMethod method, std::string_view path, std::string_view body) {
  // An empty body decodes as null instead of failing to parse.
  if (body.empty()) return nullptr;
  return parse_success_body(method, path, body);
}

core::ApiError api_error_from_response(const Response& response) {
  return core::api_error_from_response(response.status, response.body);
}

Response send_checked(Client client, Request request) {
  Response response = send_with_retries(client, std::move(request));
  if (is_success_status(response)) return response;
  throw api_error_from_response(response);
}

Json send_json(Client client, Request request) {
  // Method and path are copied before the request is moved, because the error for a body that is
  // not JSON names them.
  const HttpMethod method = request.method;
  const std::string path = request.path;
  return decode_success_body(method, path, send_checked(client, std::move(request)).body);
}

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
    // Only a 404 becomes an absent value. Other API errors and transport errors propagate.
    if (error.status() == 404) return std::nullopt;
    throw;
  }
}

// The body is returned as raw bytes without JSON decoding; an empty body gives an empty string.
std::string get_bytes(Client client, std::string_view path) {
  return send_checked(client, new_request(HttpMethod::Get, std::string(path))).body;
}

}  // namespace qm::api
