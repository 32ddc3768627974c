#pragma once
// The grammar of instance keys per agent kind, and the findings over the
// instances of a layer or bundle.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "spec/instances.h"
#include "spec/kinds.h"
#include "spec/rule_diagnostics.h"

namespace qm::spec {

// Nothing for a valid key; otherwise the message.
std::optional<std::string> parse_instance_key(AgentKind kind, std::string_view key);

// Appends "spec.instance_key", "spec.raw_settings" and "elastic.input_type"
// findings, instance by instance in key order, at "spec.instances.{quoted}".
void check_instances(std::string_view file, AgentKind kind, const Instances& instances,
                     std::vector<core::Diagnostic>& out);

}  // namespace qm::spec
