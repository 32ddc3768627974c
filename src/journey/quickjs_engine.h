#pragma once
// The engine side of script compilation (script_compile.h): an owned
// QuickJS-ng runtime and context, the compile-only evaluation and the
// description of an engine exception. Only the journey library and its tests
// include this header; everything else goes through script_compile.h.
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

// A runtime with the memory limit and one full context on it; the context is
// released before the runtime.
class ScriptEngine {
 public:
  // Throws core::Error "cannot create the JavaScript runtime" or "… context".
  ScriptEngine();

  JSContext* context() const { return context_.get(); }
  JSRuntime* runtime() const { return runtime_.get(); }

 private:
  std::unique_ptr<JSRuntime, RuntimeRelease> runtime_;
  std::unique_ptr<JSContext, ContextRelease> context_;
};

// Compiles (never runs) the NUL-free script under kScriptFileName as global,
// non-strict code. Nothing when it compiles; else the pending exception,
// described and released.
std::optional<ScriptError> compile_journey_script(JSContext* context, std::string_view script);

// The ScriptError of an exception value (script_compile.h says how). Does
// not take ownership of the value.
ScriptError describe_js_exception(JSContext* context, JSValueConst value);

}  // namespace qm::journey
