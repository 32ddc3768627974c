#pragma once
// Whether a journey script compiles in the embedded JavaScript engine
// (QuickJS-ng). The script is compiled and never run: compiling resolves no
// names, so `app` and every other unknown global are no error here.
//
// Each compile gets its own engine runtime, limited to kScriptMemoryLimit
// bytes, and a context with every standard built-in object; nothing of the
// journey API is defined in it. The engine's own stack check stays as the
// engine sets it up (no limit of ours), so a deeply nested script fails as
// a "Maximum call stack size exceeded" error instead of crashing; call it on
// a thread with an ordinary stack (the main thread). Runtime and context are
// released before the call returns.
//
// A failure is a ScriptError: the engine's error text framed as below, and
// the line where one can be found. For an engine Error object: its message,
// prefixed with "{name}: " unless the name is missing, empty or "Error"
// ("SyntaxError: unexpected token in expression: ')'"); the line from the
// "journey.js:{line}" of its stack, else its lineNumber property. A thrown
// string is the text itself; any other thrown value gives "uncaught {type}".
//
// A failure that comes from the engine's limits rather than from the script
// is of kind EngineLimit, without a line: any failure after the engine was
// refused memory (the engine may then report a syntax error at the line its
// parser had reached), and the engine's own errors for its limits,
// "RangeError: Maximum call stack size exceeded" (the parser's stack check),
// "SyntaxError: stack overflow" (the regular-expression compiler's) and
// "InternalError: out of memory". Every other failure is of kind Syntax.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::journey {

inline constexpr std::size_t kScriptMemoryLimit = std::size_t{64} * 1024 * 1024;
// The file name the engine gives the script; its first line is 1.
inline constexpr std::string_view kScriptFileName = "journey.js";

// Why a compile failed: the script's syntax, or a limit of the engine (its
// memory, its stack) reached before the script could be judged.
enum class ScriptErrorKind { Syntax, EngineLimit };

struct ScriptError {
  std::optional<std::uint32_t> line;  // 1-based
  std::string message;
  ScriptErrorKind kind = ScriptErrorKind::Syntax;

  bool operator==(const ScriptError&) const = default;
};

// Compiles the script as global code (not a module, not strict) in a fresh
// runtime and context. Nothing when it compiles. A runtime or context that
// cannot be created gives a ScriptError without a line. The script must not
// hold a NUL character (the checker refuses such scripts before).
std::optional<ScriptError> compile_in_fresh_engine(std::string_view script);

// The line of "journey.js:{digits}" at the first "journey.js:" of an error's
// stack text: nothing when there is none, no digit follows it, or the number
// does not fit 32 bits.
std::optional<std::uint32_t> parse_error_line_number(std::string_view stack);

}  // namespace qm::journey
