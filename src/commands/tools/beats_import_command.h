#pragma once
// `quillctl import filebeat` and `quillctl import winlogbeat`: one Elastic
// Agent layer with the route and secret files of its outputs, written into
// the working copy (the layer first, as import_writes.h says) once the whole
// conversion has worked.
//
// Text output (control characters escaped):
//   filebeat.yml → layers/imported/filebeat.toml (1 input(s))
//     + routes/imported-filebeat.toml
//     warning: filebeat.yml: ...
// JSON output: {"source", "path", "files" (paths only), "instances",
// "secrets", "warnings"}; file contents are never printed. The secrets made
// by the import (to be filled by the operator) are listed in JSON only.
#include "commands/framework/context.h"
#include "commands/tools/import_args.h"
#include "core/json.h"
#include "importers/beats_import.h"

namespace qm::commands {

// The handlers of `import filebeat` and `import winlogbeat`.
int run_import_filebeat(ImportVectorArgs args, CommandContext& ctx);
int run_import_winlogbeat(ImportVectorArgs args, CommandContext& ctx);

// What both do, for the beat of `kind`.
int run_beats_import(ImportVectorArgs args, importers::BeatKind kind, CommandContext& ctx);

core::Json beats_import_to_json(const importers::BeatsImport& imported);

}  // namespace qm::commands
