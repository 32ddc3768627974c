#include "cli/version.h"

namespace qm::cli {

std::string_view version_text() { return "1.0.0-rc.4 (3be4a69d8abc)"; }

}  // namespace qm::cli
