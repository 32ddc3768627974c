#pragma once
// The engine side of script compilation (script_compile.h): an owned
// QuickJS-ng runtime and context, the compile-only evaluation and the
// description of an engine exception. Only the journey library and its tests
// include this header; everything else goes through script_compile.h.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include <quickjs.h>

#include "journey/script_compile.h"

namespace qm::journey {

struct RuntimeRelease {
  void operator()(JSRuntime* runtime) const { JS_FreeRuntime(runtime); }
};
struct ContextRelease {
  void operator()(JSContext* context) const { JS_FreeContext(context); }
};

// The memory of one runtime, counted by the program: every block the engine
// allocates is charged against kScriptMemoryLimit here, and a block past it
// is refused and remembered. The engine's own limit is not used, because the
// engine reports some of its refusals as faults of the script (a name it
// could not store reads as a missing one, at whatever line the parser had
// reached): only this count tells a script too large to check from a wrong
// one.
struct EngineMemory {
  std::size_t used = 0;  // bytes held, the program's block headers included
  bool refused = false;  // an allocation failed since the runtime was made
};

// A runtime with the memory limit and one full context on it; the context is
// released before the runtime, the runtime before its memory count.
class ScriptEngine {
 public:
  // Throws core::Error "cannot create the JavaScript runtime" or "… context".
  ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;  // the runtime points to memory_
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  JSContext* context() const { return context_.get(); }
  JSRuntime* runtime() const { return runtime_.get(); }
  // Whether the engine was refused memory since it was made.
  bool ran_out_of_memory() const { return memory_.refused; }

 private:
  EngineMemory memory_;
  std::unique_ptr<JSRuntime, RuntimeRelease> runtime_;
  std::unique_ptr<JSContext, ContextRelease> context_;
};

// Compiles (never runs) the NUL-free script under kScriptFileName as global,
// non-strict code. Nothing when it compiles; else the pending exception,
// described and released, whose kind is EngineLimit whenever the engine was
// refused memory on the way, whatever the exception says.
std::optional<ScriptError> compile_journey_script(const ScriptEngine& engine, std::string_view script);

// The ScriptError of an exception value (script_compile.h says how). Does
// not take ownership of the value.
ScriptError describe_js_exception(JSContext* context, JSValueConst value);

}  // namespace qm::journey
