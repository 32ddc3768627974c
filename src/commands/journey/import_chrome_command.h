#pragma once
// `quillctl journey import-chrome NAME FILE [--owner TEAM] [--selector SEL]
// [--interval INTERVAL]`: converts a Chrome Recorder export into the Journey
// spec file journeys/NAME.toml (journey/chrome_import.h does the work; this
// command reads the export and writes the file). Local files only: no
// request is sent.
//
// 1. FILE, joined to the current directory, is read whole as UTF-8; a
//    failure is "{joined path}: {system error}". Its text must be JSON, or
//    "{FILE as typed}: {parser message}".
// 2. --selector in the short form, or the usage error "invalid selector: {}"
//    (exit status 2). --owner defaults to the placeholder "unowned".
// 3. The import's failure ends the command ("invalid recording: {}" or
//    "invalid journey: {}"); nothing is written.
// 4. The file is written below the root of the working copy that holds the
//    current directory, or below the current directory outside one, with
//    the working copy's writer (parents created, an existing file replaced,
//    no symbolic link on the way followed).
//
// Table mode prints "wrote {path}", then "dropped {n} password value(s): use
// secret references" when passwords were dropped, then "warning: {}" per
// warning: first `metadata.owner is "unowned": set the owning team` when no
// --owner was given, then the import's warnings, then per typed value
// "line {line}: typed value ({length} characters) for {selector} is a
// literal in the spec". JSON mode prints {dropped_passwords, file, path,
// typed_values: [{length, line, selector}], warnings} with the same warning
// texts. The exit status is 0 whatever the warnings.
#include "commands/framework/context.h"
#include "commands/journey/journey_args.h"

namespace qm::commands {

int run_import_chrome(const journey::ImportChrome& args, CommandContext& ctx);

}  // namespace qm::commands
