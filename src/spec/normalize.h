#pragma once
// The normalized JSON form of a typed spec object: written back from the
// typed object, so that key order, an explicit `ensure = "present"`, empty
// tables and the quoting of merge keys leave no trace.
#include "core/json.h"
#include "spec/document.h"

namespace qm::spec {

// {apiVersion, kind, metadata, spec}.
core::Json normalize_spec_object(const SpecObject& object);
core::Json serialize_spec_body(const SpecBody& body);
core::Json instances_to_json(const Instances& instances);
core::Json template_instances_to_json(const TemplateInstances& instances);

}  // namespace qm::spec
