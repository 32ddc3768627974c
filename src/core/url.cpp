#include "core/url.h"

#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/text.h"
#include "core/unicode.h"
#include "core/url_host.h"

namespace qm::core {

namespace {

constexpr std::array<std::pair<std::string_view, std::uint16_t>, 5> kSpecialSchemes = {
    {{"ftp", 21}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

// The standard's percent-encode sets; each holds the C0 controls and every
// byte above "~" (so every byte of a non-ASCII character) besides these.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool must_encode(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto any_of = [c](std::string_view bytes) { return bytes.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return any_of(" \"<>`");
    case EncodeSet::Query: return any_of(" \"#<>");
    case EncodeSet::SpecialQuery: return any_of(" \"#<>'");
    case EncodeSet::Path: return any_of(" \"#<>?^`{}");
    case EncodeSet::Userinfo: return any_of(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

std::string encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (must_encode(c, set)) {
      append_percent_encoded(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_single_dot(std::string_view segment) { return segment == "." || ascii_lower(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
  std::string lower = ascii_lower(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Tabs and newlines anywhere are dropped; control characters and spaces at
// either end are trimmed.
std::string clean_input(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (char c : text.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The path of a special URL from the text after its authority (up to "?" or
// "#"): "\" counts as "/", "." segments go, ".." removes the segment before.
// Other URLs give "/" alone as their separator. A relative reference's path
// continues the `segments` of its base.
std::string parse_path(std::string_view input, std::string_view separators = "/\\",
                       std::vector<std::string> segments = {}) {
  if (!input.empty() && separators.find(input.front()) != std::string_view::npos) input.remove_prefix(1);
  for (;;) {
    std::size_t separator = input.find_first_of(separators);
    std::string segment = encode(input.substr(0, separator), EncodeSet::Path);
    const bool slash_follows = separator != std::string_view::npos;
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (!slash_follows) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (!slash_follows) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    if (!slash_follows) break;
    input.remove_prefix(separator + 1);
  }
  std::string path;
  for (const std::string& segment : segments) path += "/" + segment;
  return path;
}

// The port's digits; nothing when they are not all digits or the number is
// past 65535.
std::optional<std::uint16_t> parse_port(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The user information before the authority's last "@", taken off the
// authority; false when there is no "@".
bool take_userinfo(std::string_view& authority, Url& url) {
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return false;
  std::string_view userinfo = authority.substr(0, at);
  const std::size_t split = userinfo.find(':');
  url.username = encode(userinfo.substr(0, split), EncodeSet::Userinfo);
  if (split != std::string_view::npos) url.password = encode(userinfo.substr(split + 1), EncodeSet::Userinfo);
  authority.remove_prefix(at + 1);
  return true;
}

// Host and port of the authority (user information already taken off).
bool parse_host_and_port(std::string_view text, Url& url) {
  bool inside_brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') inside_brackets = true;
    if (text[i] == ']') inside_brackets = false;
    if (text[i] == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host_text = text.substr(0, colon);
  if (host_text.empty()) return false;
  std::optional<std::string> host = parse_special_host(host_text);
  if (!host) return false;
  url.host = std::move(*host);
  if (colon == std::string_view::npos) return true;
  std::string_view digits = text.substr(colon + 1);
  if (digits.empty()) return true;
  std::optional<std::uint16_t> port = parse_port(digits);
  if (!port) return false;
  if (port != default_port(url.scheme)) url.port = port;
  return true;
}

// Scheme: a letter, then letters, digits, "+", "-" or ".", then ":". Sets
// the URL's scheme (lower case) and leaves `rest` after the ":".
bool split_scheme(std::string_view& rest, Url& url) {
  if (rest.empty() || !is_ascii_alpha(rest.front())) return false;
  std::size_t colon = 1;
  while (colon < rest.size() && (is_ascii_alpha(rest[colon]) || is_ascii_digit(rest[colon]) || rest[colon] == '+' ||
                                 rest[colon] == '-' || rest[colon] == '.')) {
    ++colon;
  }
  if (colon >= rest.size() || rest[colon] != ':') return false;
  url.scheme = ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  return true;
}

// The "?" query and "#" fragment after the path; gives the text before them.
std::string_view take_query_and_fragment(std::string_view rest, EncodeSet query_set, Url& url) {
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) url.fragment = encode(rest.substr(hash + 1), EncodeSet::Fragment);
  std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  if (question != std::string_view::npos) url.query = encode(before_fragment.substr(question + 1), query_set);
  return before_fragment.substr(0, question);
}

// The bytes that no opaque host may hold (after its port is split off).
bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// The host of a URL of another scheme: an IPv6 address in brackets, or the
// text as written, percent-encoded.
std::optional<std::string> parse_opaque_host(std::string_view text) {
  if (!text.empty() && text.front() == '[') return parse_special_host(text);
  for (unsigned char c : text) {
    if (is_forbidden_host_byte(c)) return std::nullopt;
  }
  return encode(text, EncodeSet::C0Control);
}

// "C:" or "C|": a Windows drive letter, which a file URL keeps in its path.
bool is_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

std::optional<Url> parse_file_url(Url url, std::string_view rest) {
  rest = take_query_and_fragment(rest, EncodeSet::SpecialQuery, url);
  if (rest.size() >= 2 && (rest[0] == '/' || rest[0] == '\\') && (rest[1] == '/' || rest[1] == '\\')) {
    std::string_view after = rest.substr(2);
    const std::size_t end = after.find_first_of("/\\");
    std::string_view host_text = after.substr(0, end);
    if (!is_drive_letter(host_text)) {
      url.written_authority = host_text;
      if (!host_text.empty()) {
        std::optional<std::string> host = parse_special_host(host_text);
        if (!host) return std::nullopt;
        if (*host != "localhost") url.host = std::move(*host);
      }
      rest = after.substr(host_text.size());
    } else {
      rest = after;
    }
  }
  url.path = parse_path(rest);
  return url;
}

std::optional<Url> parse_other_url(Url url, std::string_view rest) {
  rest = take_query_and_fragment(rest, EncodeSet::Query, url);
  if (!rest.starts_with("//")) {
    url.has_host = false;
    url.path = rest.starts_with("/") ? parse_path(rest, "/") : encode(rest, EncodeSet::C0Control);
    return url;
  }
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find('/'));
  rest.remove_prefix(authority.size());
  url.written_authority = authority;
  const bool has_userinfo = take_userinfo(authority, url);
  std::size_t colon = std::string_view::npos;
  bool inside_brackets = false;
  for (std::size_t i = 0; i < authority.size() && colon == std::string_view::npos; ++i) {
    if (authority[i] == '[') inside_brackets = true;
    if (authority[i] == ']') inside_brackets = false;
    if (authority[i] == ':' && !inside_brackets) colon = i;
  }
  std::optional<std::string> host = parse_opaque_host(authority.substr(0, colon));
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  if (colon != std::string_view::npos && colon + 1 < authority.size()) {
    std::optional<std::uint16_t> port = parse_port(authority.substr(colon + 1));
    if (!port) return std::nullopt;
    url.port = port;
  }
  // User information or a port need a host to belong to.
  if (url.host.empty() && (has_userinfo || colon != std::string_view::npos)) return std::nullopt;
  url.path = rest.empty() ? std::string() : parse_path(rest, "/");
  return url;
}

}  // namespace

std::optional<Url> parse_url_any_scheme(std::string_view text) {
  const std::string input = clean_input(utf8_lossy(text));
  std::string_view rest = input;
  Url url;
  if (!split_scheme(rest, url)) return std::nullopt;
  if (default_port(url.scheme)) return parse_url(text);
  if (url.scheme == "file") return parse_file_url(std::move(url), rest);
  return parse_other_url(std::move(url), rest);
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& [name, port] : kSpecialSchemes) {
    if (name == scheme) return port;
  }
  return std::nullopt;
}

std::optional<Url> parse_url(std::string_view text) {
  const std::string input = clean_input(utf8_lossy(text));
  std::string_view rest = input;
  Url url;
  if (!split_scheme(rest, url)) return std::nullopt;
  if (!default_port(url.scheme)) return std::nullopt;  // file and the non-special schemes

  // Authority: any slashes first, then up to the next "/", "\", "?" or "#".
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end == std::string_view::npos ? rest.size() : authority_end);
  url.written_authority = authority;
  take_userinfo(authority, url);
  if (!parse_host_and_port(authority, url)) return std::nullopt;

  // Path, then "?" query and "#" fragment.
  const std::size_t hash = rest.find('#');
  std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  url.path = parse_path(before_fragment.substr(0, question));
  if (question != std::string_view::npos) {
    url.query = encode(before_fragment.substr(question + 1), EncodeSet::SpecialQuery);
  }
  if (hash != std::string_view::npos) url.fragment = encode(rest.substr(hash + 1), EncodeSet::Fragment);
  return url;
}

std::optional<Url> parse_url(std::string_view reference, const Url& base) {
  if (!default_port(base.scheme)) return std::nullopt;
  const std::string input = clean_input(utf8_lossy(reference));
  std::string_view rest = input;
  Url url;
  if (split_scheme(rest, url)) {
    // "https:x" read against an https URL is relative; with "//" after its
    // scheme, or with a scheme of its own, a reference stands alone.
    if (url.scheme != base.scheme || rest.starts_with("//")) return parse_url(input);
  }
  const bool slash = !rest.empty() && (rest.front() == '/' || rest.front() == '\\');
  if (slash && rest.size() >= 2 && (rest[1] == '/' || rest[1] == '\\')) {
    return parse_url(base.scheme + ":" + std::string(rest));  // another authority
  }
  url = base;
  url.query.reset();
  url.fragment.reset();
  std::string_view path = take_query_and_fragment(rest, EncodeSet::SpecialQuery, url);
  if (slash) {
    url.path = parse_path(path);
  } else if (!path.empty()) {
    // The base's last segment gives way to the reference's path.
    std::vector<std::string> segments;
    std::string_view left = std::string_view(base.path).substr(base.path.empty() ? 0 : 1);
    for (std::size_t separator; (separator = left.find('/')) != std::string_view::npos;) {
      segments.emplace_back(left.substr(0, separator));
      left.remove_prefix(separator + 1);
    }
    url.path = parse_path(path, "/\\", std::move(segments));
  } else if (rest.empty() || rest.front() == '#') {
    url.query = base.query;  // only a fragment, or nothing: the base's query stays
  }
  return url;
}

namespace {

// The serialisation with `authority` after "//" for a URL with a host.
std::string serialize_with_authority(const Url& url, std::string_view authority) {
  std::string out = url.scheme + ":";
  if (url.has_host) {
    out += "//";
    out += authority;
  } else if (url.path.starts_with("//")) {
    out += "/.";  // so that the path is not read back as an authority
  }
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace

std::string serialize_url(const Url& url) {
  std::string authority;
  if (!url.username.empty() || !url.password.empty()) {
    authority += url.username;
    if (!url.password.empty()) authority += ":" + url.password;
    authority += '@';
  }
  authority += url.host;
  if (url.port) authority += fmt::format(":{}", *url.port);
  return serialize_with_authority(url, authority);
}

std::string serialize_url_as_written(const Url& url) { return serialize_with_authority(url, url.written_authority); }

std::string default_agent_url(std::string_view server_url) {
  // The agent listener sits beside the management API: 8443 serves the one,
  // 8444 the other. Any other port, or none, is kept as the server's.
  constexpr std::uint16_t kApiPort = 8443;
  constexpr std::uint16_t kAgentPort = 8444;
  std::optional<Url> url = parse_url(server_url);
  if (url && url->port == kApiPort) {
    url->port = kAgentPort;
    return std::string(trim_trailing(serialize_url(*url), '/'));
  }
  return std::string(trim_trailing(server_url, '/'));
}

}  // namespace qm::core
