#pragma once
// The notes that a converted Chrome recording closes with, as the tests of
// the converter expect them.
#include <string>

namespace qm::journey {

inline const std::string kNoAssertionsNote =
    "the recording has no assertions: a waitFor on the last page's main heading was added; name it and add "
    "assertions";
inline const std::string kSelectorNote =
    "selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run this journey";

inline std::string hosts_note(const std::string& hosts) {
  return "allowHosts lists the recorded pages' hosts (" + hosts +
         "): add the hosts their scripts, styles and APIs load from; a run lists the requests it blocked in its "
         "output";
}

}  // namespace qm::journey
