#pragma once
// Absolute URLs read and written as the WHATWG URL Standard does it, for the
// URLs the program derives from a server URL (the agent listener's URL).
//
// The subset: the special schemes http, https, ws, wss and ftp, with user
// information, host, port, path, query and fragment. A host is a domain
// (percent-decoded, then mapped through IDNA UTS #46 by ICU with the
// standard's options, so "Bücher.Example" becomes "xn--bcher-kva.example"),
// an IPv4 address in any of the numeric forms the standard accepts (written
// back dotted-decimal) or a bracketed IPv6 address (written back in its
// shortest form). Tabs and newlines are dropped, leading and trailing control
// characters and spaces trimmed, "\" counts as "/", "." and ".." path
// segments are resolved, and every part is percent-encoded with its own set.
//
// Not read: "file" URLs and the non-special schemes ("mailto:x", "foo://h").
// parse_url gives nothing for them, as for text that is no URL at all.
//
//   parse_url("HTTPS://Qm.Example:8443")  -> scheme "https", host "qm.example",
//                                            port 8443, path "/"
//   serialize_url(that)                   -> "https://qm.example:8443/"
//   parse_url("https://qm.example:443/a/../b") -> port none (the default), path "/b"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded; empty for none
  std::string password;  // percent-encoded; empty for none
  // False for a URL without an authority ("about:blank", "mailto:x"); only
  // parse_url_any_scheme gives such URLs.
  bool has_host = true;
  std::string host;                     // as written back: "qm.example", "192.0.2.1", "[::1]"
  std::optional<std::uint16_t> port;    // none when not given or the scheme's default
  std::string path;                     // percent-encoded, begins with "/" (but see parse_url_any_scheme)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  // The authority (user information, host and port) as the text wrote it,
  // tabs and newlines dropped: "Ops@QM.Example:0443" where host and port
  // read "qm.example" and none. Only serialize_url_as_written shows it.
  std::string written_authority;
};

// The URL, or nothing when the text does not parse (or lies outside the
// subset above). Bytes that are not UTF-8 are read as U+FFFD.
std::optional<Url> parse_url(std::string_view text);

// `reference` read against `base`, as the standard's parser reads a URL
// with a base URL (a redirect's location against the URL that got it):
// - with "//" after its scheme, or with a scheme other than the base's, the
//   reference stands alone and is read as parse_url reads it ("https:x"
//   against an https base is relative, "http:x" is "http://x/");
// - "//host…" (or "\\host…") keeps the base's scheme and names its own
//   authority;
// - "/…" keeps the base's authority and replaces its path;
// - "?…" keeps the path and replaces the query; "#…" keeps the query too;
//   "" is the base without its fragment;
// - anything else replaces the base's last path segment, then "." and ".."
//   segments are resolved ("c" against "/a/b" is "/a/c", ".." is "/").
// Every part is percent-encoded as parse_url does it. Nothing when `base`
// has no special scheme or the result lies outside the subset above.
//
//   parse_url("../c?x", *parse_url("https://qm.example/a/b/d")) -> "https://qm.example/a/c?x"
//   parse_url("//Other:8443/z", base)                          -> "https://other:8443/z"
std::optional<Url> parse_url(std::string_view reference, const Url& base);

// Any absolute URL: the special schemes exactly as parse_url reads them, and
// also the "file" scheme and every other scheme, as the standard reads them:
// - "file:": the host after "//" read as a special host ("localhost" and none
//   give the empty host), the path as for special URLs;
// - other schemes with "//": user information, an opaque host (kept as
//   written, percent-encoded; may be empty; "[…]" is an IPv6 address), any
//   port, and a path of "/" segments ("\" is no separator) that may be empty;
// - other schemes without "//": no host (has_host false) and a path that is
//   either "/" segments or opaque, not beginning with "/" ("about:blank" has
//   the path "blank").
// A "?" query and a "#" fragment may follow any of them. Nothing when the
// text is no absolute URL.
//
//   parse_url_any_scheme("about:blank")           -> scheme "about", no host, path "blank"
//   parse_url_any_scheme("chrome://Settings/a/b") -> host "Settings", path "/a/b"
//   parse_url_any_scheme("file://localhost/etc")  -> host "", path "/etc"
std::optional<Url> parse_url_any_scheme(std::string_view text);

// The standard's serialisation: scheme ":", "//", user information and "@"
// when there is any, host, ":" and port when there is one, path, "?" query,
// "#" fragment. A URL without a host has no "//" (and "/." before a path that
// begins with "//").
std::string serialize_url(const Url& url);

// serialize_url with the authority as the text wrote it
// (`written_authority`), scheme and everything else as serialize_url writes
// them: the form in which the HTTP transport shows and sends a URL, its host
// in the letters the user gave it and an explicit default port kept.
//
//   serialize_url_as_written(*parse_url("HTTPS://QM.Example:443/a b")) -> "https://QM.Example:443/a%20b"
std::string serialize_url_as_written(const Url& url);

// The port a special scheme uses when none is given (80 for http and ws, 443
// for https and wss, 21 for ftp); nothing for other schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The URL of the server's agent listener, from the server URL: when the text
// parses and names the port 8443 explicitly, the same URL with the port 8444,
// serialised, trailing "/" removed; otherwise the text with its trailing "/"
// removed and nothing else changed. Never fails.
//
//   default_agent_url("https://QM.example:8443/")  -> "https://qm.example:8444"
//   default_agent_url("https://qm.example/")       -> "https://qm.example"
//   default_agent_url("https://qm.example:9443//") -> "https://qm.example:9443"
std::string default_agent_url(std::string_view server_url);

}  // namespace qm::core
