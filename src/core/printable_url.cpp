#include "core/printable_url.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/url.h"

namespace qm::core {

namespace {

// The URL standard drops these anywhere in a URL before reading it.
bool is_dropped(char c) { return c == '\t' || c == '\n' || c == '\r'; }

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool is_scheme_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_special(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "http", "https", "ws", "wss", "file"};
  for (std::string_view special : kSpecial) {
    if (scheme == special) return true;
  }
  return false;
}

// Where the password lies in `text`: [begin, end), empty when there is
// none (no scheme, no authority, no user information, no ":" in it).
std::pair<std::size_t, std::size_t> password_span(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  std::string scheme;
  for (; i < n && (is_dropped(text[i]) || is_scheme_byte(text[i])); ++i) {
    if (!is_dropped(text[i])) scheme += ascii_lower_char(text[i]);
  }
  if (i == n || text[i] != ':' || scheme.empty() || !(scheme[0] >= 'a' && scheme[0] <= 'z')) return {0, 0};
  ++i;
  const bool special = is_special(scheme);
  if (special && scheme != "file") {
    // Any run of "/" and "\" (none too) leads to the authority.
    while (i < n && (text[i] == '/' || text[i] == '\\' || is_dropped(text[i]))) ++i;
  } else {
    // Exactly two: "file:/a:b@c" and "foo:a:b@c" are paths.
    for (int slashes = 0; slashes < 2; ++i) {
      if (i == n) return {0, 0};
      if (is_dropped(text[i])) continue;
      if (text[i] != '/' && !(special && text[i] == '\\')) return {0, 0};
      ++slashes;
    }
  }
  const std::size_t authority = i;
  const std::size_t authority_end = std::min(text.find_first_of(special ? "/?#\\" : "/?#", authority), n);
  const std::size_t at = text.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority) return {0, 0};
  const std::size_t colon = text.substr(0, at).find(':', authority);
  if (colon == std::string_view::npos) return {0, 0};
  for (std::size_t c = colon + 1; c < at; ++c) {
    if (!is_dropped(text[c])) return {colon + 1, at};
  }
  return {0, 0};
}

}  // namespace

std::string printable_url(std::string_view text) {
  const auto [begin, end] = password_span(text);
  std::string shown(text);
  if (end > begin) shown.replace(begin, end - begin, kHiddenPassword);
  // What the URL reader would take for the password must be hidden too.
  std::optional<Url> read = parse_url_any_scheme(shown);
  if (read && !read->password.empty() && read->password != kHiddenPassword) {
    read->password = std::string(kHiddenPassword);
    return serialize_url(*read);
  }
  return shown;
}

}  // namespace qm::core
