/*
 * Builds requests and their encoded paths. new_request starts a Request, and add_header and
 * with_json_body take it by value and return it changed, so calls chain. form_encode gives the
 * form byte form; encode_path_segment is derived from it by turning each "+" into "%20", and
 * with_query joins query pairs with form_encode. arg_path_segment and reply_path_segment refuse
 * "", "." and ".." before encoding and differ only in the error they throw.
 */
#include "api/request.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/text.h"

namespace qm::api {

std::string_view method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Patch: return "PATCH";
    case HttpMethod::Delete: return "DELETE";
  }
  // Reached only for a value outside the five named enumerators, since the switch returns for each
  // of those.
  return "GET";
}

Request new_request(HttpMethod method, std::string path) {
  Request request;
  request.method = method;
  request.path = std::move(path);
  return request;
}

Request add_header(Request request, std::string name, std::string value) {
  request.headers.emplace_back(std::move(name), std::move(value));
  return request;
}

Request with_json_body(Request request, const core::Json& value) {
  request.body = core::to_compact_json(value);
  request.headers.emplace_back("content-type", "application/json");
  return request;
}

namespace {

bool is_kept_byte(char c) {
  return core::is_ascii_alpha(c) || core::is_ascii_digit(c) || c == '*' || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned, so each byte of 0x80 to 0xFF is percent-encoded one by one; "ü"
  // as UTF-8 gives "%C3%BC".
  for (unsigned char c : text) {
    if (is_kept_byte(c)) {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      core::append_percent_encoded(out, c);
    }
  }
  return out;
}

std::string encode_path_segment(std::string_view text) {
  std::string encoded = form_encode(text);
  std::string out;
  out.reserve(encoded.size());
  // A "+" in the input was already turned into "%2B" by form_encode, so each "+" left here stands
  // for a space: "a b" gives "a+b" and then "a%20b", while "a+b" stays "a%2Bb".
  for (char c : encoded) {
    if (c == '+') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

std::string with_query(std::string_view path, const QueryPairs& pairs) {
  std::string out(path);
  bool first = true;
  for (const auto& [key, value] : pairs) {
    // A skipped pair does not use up the "?", because first changes only when a pair is written;
    // with none written, the path comes back unchanged.
    if (!value) continue;
    out += first ? '?' : '&';
    first = false;
    out += form_encode(key);
    out += '=';
    out += form_encode(*value);
  }
  return out;
}

std::optional<std::string> find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // Returns on the first match, so of "retry-after" values "3" and then "9", "3" is returned.
    if (core::equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

// 1xx and 3xx statuses such as 304 count as failures here.
bool is_success_status(const Response& response) { return response.status >= 200 && response.status <= 299; }

// Only these exact texts are refused: "..." passes, and so does "a/..", whose "/" is then encoded
// as "%2F" and keeps it one segment.
bool is_unsafe_path_segment(std::string_view text) { return text.empty() || text == "." || text == ".."; }

std::string arg_path_segment(std::string_view text) {
  if (is_unsafe_path_segment(text)) {
    throw core::UsageError(fmt::format("\"{}\" cannot be used as a name or id", text));
  }
  return encode_path_segment(text);
}

std::string reply_path_segment(std::string_view text) {
  if (is_unsafe_path_segment(text)) {
    throw core::Error(fmt::format("the server's reply holds the unusable id \"{}\"", text));
  }
  return encode_path_segment(text);
}

}  // namespace qm::api
