#pragma once
// First stage of reading MIB modules: the module names and the definitions
// that carry an OID value, each with its parent name, numeric arcs and body.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mib/tokenizer.h"

namespace qm::mib {

// Reading a MIB text costs memory in proportion to its size (a few times
// the text for its tokens); real modules stay far below this, and readers
// of files should refuse anything larger.
inline constexpr std::size_t kMaxMibSourceBytes = 16u << 20;

// One input: a display name (the file as the user gave it) and its text.
struct MibSource {
  std::string name;
  std::string text;
};

// The macro keywords that start a definition; "OBJECT IDENTIFIER" is the
// two-word form besides them.
inline constexpr std::array<std::string_view, 9> mib_macro_kinds = {
    "OBJECT-TYPE",  "MODULE-IDENTITY",    "OBJECT-IDENTITY",   "NOTIFICATION-TYPE", "TRAP-TYPE",
    "OBJECT-GROUP", "NOTIFICATION-GROUP", "MODULE-COMPLIANCE", "AGENT-CAPABILITIES"};
inline constexpr std::string_view kObjectIdentifierMacro = "OBJECT IDENTIFIER";

struct MibDefinition {
  std::string module;
  std::string name;
  std::vector<std::uint32_t> sub_ids;
  // Tokens between the macro keyword and "::=": a view of the token list
  // handed to scan_mib_tokens, valid while that list is unchanged.
  std::span<const MibToken> body;
  std::optional<std::string> parent;
  std::string_view macro;
  // The first numeric arc of the value that is negative or does not fit in
  // 32 bits, as written ("-1", "4294967296"); empty when there is none. Such
  // a definition has no correct OID and is reported as unresolved.
  std::string bad_sub_id;
};

// One name of an IMPORTS list: `module` takes `name` from module `from`
// ("IMPORTS enterprises FROM SNMPv2-SMI;").
struct MibImport {
  std::string module;
  std::string name;
  std::string from;
};

// The result of scanning sources: every DEFINITIONS module name in order
// (repeats kept), every recognised definition in source and text order, and
// every imported name.
struct MibScan {
  std::vector<std::string> modules;
  std::vector<MibDefinition> definitions;
  std::vector<MibImport> imports;
};

// Scans the tokens of one source, appending to `scan`. Never fails:
// anything that is not a recognised definition is passed over. The bodies
// of the appended definitions view `tokens`.
void scan_mib_tokens(std::string_view source_name, const std::vector<MibToken>& tokens, MibScan& scan);

}  // namespace qm::mib
