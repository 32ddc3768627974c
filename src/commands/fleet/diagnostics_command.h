#pragma once
// `quillctl agent diagnostics request|list|download`: the diagnostics
// bundles of the Elastic Agent on a host.
//
//   request: POST {agent}/actions {"data":{},"type":"REQUEST_DIAGNOSTICS"}
//   list:    GET  {agent}/diagnostics
//   download HOST ACTION: the list, then GET {agent}/diagnostics/{ACTION}/bundle,
//            written to --out or to the bundle's own name in the current directory
#include <string>
#include <string_view>

#include "commands/fleet/agent_args.h"
#include "commands/framework/arg_spec.h"
#include "core/json.h"

namespace qm::commands {

inline constexpr std::string_view kDefaultBundleName = "elastic-agent-diagnostics.zip";

// The group `agent diagnostics` with its rows: request, list, download.
CommandSpec agent_diagnostics_group();

// True when the item's `action_id` is a string equal to `wanted`, byte for
// byte.
bool has_action_id(const core::Json& item, std::string_view wanted);

// The file name of a bundle when --out is not given. The server names it,
// so only the final component of its `file_name` is kept ("a/b.zip" gives
// "b.zip"): a reply cannot place the file outside the current directory.
// A name that is not a string, or whose final component is empty, "." or
// "..", or holds a control character, gives kDefaultBundleName.
std::string bundle_file_name(const core::Json& item);

}  // namespace qm::commands
