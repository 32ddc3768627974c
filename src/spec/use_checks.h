#pragma once
// The checks of a layer's uses and use defaults, and the tag identifier rule
// that template checks share.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "spec/document.h"

namespace qm::spec {

// Not empty; an ASCII letter or "_" first; ASCII letters, digits and "_"
// after; not beginning with "__" (the name "_" alone is valid).
bool is_valid_tag_identifier(std::string_view name);
// "template_version", "template" and "host".
bool is_reserved_tag_name(std::string_view name);

using TagMap = std::map<std::string, std::string>;

// The use defaults with the use's own entries written over them.
TagMap effective_use_tags(const Use& use, const UseDefaults& defaults);
TagMap effective_use_alert_labels(const Use& use, const UseDefaults& defaults);

void check_tags_and_labels(bool telegraf, std::string_view file, const std::string& path, const TagMap& tags,
                           const TagMap& alert_labels, std::vector<core::Diagnostic>& out);

// Findings of useDefaults and of every use, in name order.
void validate_uses(std::string_view file, const LayerSpec& layer, std::vector<core::Diagnostic>& out);

}  // namespace qm::spec
