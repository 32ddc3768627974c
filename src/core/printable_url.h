#pragma once
// The form in which the program shows a URL: the text as it was given, its
// password replaced by "***".
//
// A server URL may carry user information ("https://ada:s3cret@qm.example").
// The configuration keeps it as typed and the transport sends it, but every
// message, line and list that shows such a URL shows this form, so that the
// password never lands on a screen, in a log or in a pasted error. The user
// name stays (it says which account the URL stands for), and so does a mark
// where the password was: a URL shown without one would read as a URL that
// has none, and "context list" would hide that the file holds a secret.
//
//   printable_url("https://ada:s3cret@qm.example/api") -> "https://ada:***@qm.example/api"
//   printable_url("https://ada@qm.example")            -> unchanged (no password)
//   printable_url("http://ada:pw@exa mple/x")          -> "http://ada:***@exa mple/x" (no URL, still hidden)
//
// The password is found in the text as the URL standard finds it (after the
// first ":" of everything before the authority's last "@", the authority
// ending at "/", "?", "#", or "\" for special schemes), so the rest of the
// text, letters and spacing included, stays as given; a text that does not
// read as a URL is masked by the same rule. As a guard, should the masked
// text still read (parse_url_any_scheme) as a URL with another password,
// the URL is shown as serialize_url writes it, with "***" for the password.
// Never fails.
#include <string>
#include <string_view>

namespace qm::core {

inline constexpr std::string_view kHiddenPassword = "***";

std::string printable_url(std::string_view text);

}  // namespace qm::core
