#pragma once
// `quillctl import`: existing agent configurations turned into spec files
// of the working copy. The converters are the importers library's; the
// handlers find the working copy, check and fill the options, call the
// converter, and only once it has succeeded write its files through the
// working copy's writers (with their link guard). Every file of the same
// path is replaced; nothing is written when the converter fails, and a
// failed write leaves the files written before it.
//
// Text output, one block per file (control characters escaped):
//   telegraf.conf → layers/imported/telegraf.toml (2 instance(s))
//     warning: top-level foo is not imported
// JSON output: {"items": [{"source", "path", "instances", "warnings"}, ...]};
// file contents are never printed.
//
// Checks, in this order, before any input is read: the working copy ("not
// in a working copy (run `quillctl spec pull` first)"), then the usage
// errors "invalid selector: {}", "--fact {}: expected VAR=LABEL" and
// "--prefix {prefix}: expected a relative path without empty, \".\" or
// \"..\" segments, backslashes or NUL" (exit status 2).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/command_record.h"
#include "commands/framework/context.h"
#include "commands/tools/import_args.h"
#include "core/json.h"
#include "importers/records.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

int run_import_telegraf(ImportTelegrafArgs args, CommandContext& ctx);
int run_import_vector(ImportVectorArgs args, CommandContext& ctx);
int run_import_hiera(ImportHieraArgs args, CommandContext& ctx);

// The options of the Telegraf, Vector and Beats imports, after the checks
// of the selector and the prefix.
importers::ImportOptions import_options(const std::string& owner, const std::optional<std::string>& selector,
                                        std::int64_t precedence, const std::string& prefix);

// VAR=LABEL values as a map; each side trimmed of white space, a later VAR
// replacing an earlier one. A value without "=" is the usage error
// "--fact {}: expected VAR=LABEL".
std::map<std::string, std::string> parse_fact_mappings(const std::vector<std::string>& values);

// The usage error for a prefix that is not a relative directory of the
// working copy: empty, ".", or ".." segments (trailing "/" aside), a
// backslash or a NUL.
void check_import_prefix(std::string_view prefix);

// Writes the files into the working copy in list order, then prints them.
// Returns exit status 0.
int write_import_items(CommandContext& ctx, const working_copy::WorkingCopy& working_copy,
                       const std::vector<importers::ImportedFile>& files);

core::Json imported_files_to_json(const std::vector<importers::ImportedFile>& files);

extern const CommandRecord kImportCommand;

}  // namespace qm::commands
