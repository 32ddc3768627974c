// Interim: replaced by the core URL parser once it is in place.
#include "journey/recorded_url.h"

namespace qm::journey {

std::optional<UrlHostAndPath> url_host_and_path(std::string_view text) {
  std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(scheme + 3);
  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view path = end == std::string_view::npos ? "/" : rest.substr(end);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  authority = authority.substr(0, authority.find(':'));
  return UrlHostAndPath{std::string(authority), std::string(path)};
}

}  // namespace qm::journey
