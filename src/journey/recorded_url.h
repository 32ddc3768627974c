#pragma once
// The two pieces of a recorded URL that the Chrome Recorder import uses: the
// host, for the journey's allowHosts, and host plus path, for step labels.
#include <optional>
#include <string>
#include <string_view>

namespace qm::journey {

struct UrlHostAndPath {
  std::string host;  // as a URL writes it back, without port; empty when none
  std::string path;  // as serialised; an opaque path ("about:blank") too
};

// Nothing when the text does not parse as an absolute URL.
std::optional<UrlHostAndPath> url_host_and_path(std::string_view text);

}  // namespace qm::journey
