#include "journey/script_compile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/unicode.h"
#include "journey/quickjs_engine.h"

namespace qm::journey {
namespace {

// Drops the exception that a failed property read or conversion left
// pending: such an item simply counts as missing.
void clear_pending_exception(JSContext* context) { JS_FreeValue(context, JS_GetException(context)); }

// A value owned for the length of a scope.
class OwnedValue {
 public:
  OwnedValue(JSContext* context, JSValue value) : context_(context), value_(value) {}
  OwnedValue(const OwnedValue&) = delete;
  OwnedValue& operator=(const OwnedValue&) = delete;
  ~OwnedValue() { JS_FreeValue(context_, value_); }

  JSValueConst get() const { return value_; }

 private:
  JSContext* context_;
  JSValue value_;
};

// The engine's string conversion of a value, as UTF-8 (a lone surrogate
// becomes U+FFFD); nothing when the conversion throws.
std::optional<std::string> to_text(JSContext* context, JSValueConst value) {
  std::size_t length = 0;
  const char* chars = JS_ToCStringLen(context, &length, value);
  if (chars == nullptr) {
    clear_pending_exception(context);
    return std::nullopt;
  }
  std::string text = core::utf8_lossy(std::string_view(chars, length));
  JS_FreeCString(context, chars);
  return text;
}

OwnedValue property(JSContext* context, JSValueConst object, const char* name) {
  JSValue value = JS_GetPropertyStr(context, object, name);
  if (JS_IsException(value)) {
    clear_pending_exception(context);
    value = JS_UNDEFINED;
  }
  return OwnedValue(context, value);
}

bool is_absent(JSValueConst value) { return JS_IsUndefined(value) || JS_IsNull(value); }

// The names of "uncaught {}" by the kind of the thrown value.
std::string_view type_name(JSContext* context, JSValueConst value) {
  switch (JS_VALUE_GET_NORM_TAG(value)) {
    case JS_TAG_UNINITIALIZED: return "uninitialized";
    case JS_TAG_UNDEFINED: return "undefined";
    case JS_TAG_NULL: return "null";
    case JS_TAG_BOOL: return "bool";
    case JS_TAG_INT: return "int";
    case JS_TAG_FLOAT64: return "float";
    case JS_TAG_STRING:
    case JS_TAG_STRING_ROPE: return "string";
    case JS_TAG_SYMBOL: return "symbol";
    case JS_TAG_EXCEPTION: return "exception";
    case JS_TAG_MODULE: return "module";
    case JS_TAG_BIG_INT:
    case JS_TAG_SHORT_BIG_INT: return "big_int";
    case JS_TAG_OBJECT:
      if (JS_IsArray(value)) return "array";
      if (JS_IsConstructor(context, value)) return "constructor";
      if (JS_IsFunction(context, value)) return "function";
      if (JS_IsPromise(value)) return "promise";
      if (JS_IsError(value)) return "exception";
      if (JS_IsProxy(value)) return "proxy";
      return "object";
    default: return "Unknown type";
  }
}

// The engine's own errors for its limits: the parser's stack check, the
// regular-expression compiler's, and an allocation that failed.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> kEngineLimitErrors[] = {
    {"RangeError",    "Maximum call stack size exceeded"},
    {"SyntaxError",   "stack overflow"},
    {"InternalError", "out of memory"},
};
// clang-format on

bool is_engine_limit_error(std::string_view name, std::string_view message) {
  for (const auto& [limit_name, limit_message] : kEngineLimitErrors) {
    if (name == limit_name && message == limit_message) return true;
  }
  return false;
}

// The engine's allocator: each block carries its size in a header of its
// own (as wide as the strictest alignment, so the engine's blocks keep it)
// and is charged to the runtime's EngineMemory, header included.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

unsigned char* block_of(void* pointer) { return static_cast<unsigned char*>(pointer) - kBlockHeader; }

std::size_t size_of(const void* pointer) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const unsigned char*>(pointer) - kBlockHeader, sizeof size);
  return size;
}

// Whether `more` bytes still fit the limit; a refusal is remembered.
bool admit(EngineMemory& memory, std::size_t more) {
  if (more > kScriptMemoryLimit - memory.used) {
    memory.refused = true;
    return false;
  }
  return true;
}

void* engine_malloc(void* opaque, std::size_t size) {
  auto& memory = *static_cast<EngineMemory*>(opaque);
  const std::size_t with_header = size > SIZE_MAX - kBlockHeader ? SIZE_MAX : size + kBlockHeader;
  if (!admit(memory, with_header)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(with_header));
  if (block == nullptr) {
    memory.refused = true;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  memory.used += with_header;
  return block + kBlockHeader;
}

void* engine_calloc(void* opaque, std::size_t count, std::size_t size) {
  const std::size_t total = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
  void* pointer = engine_malloc(opaque, total);
  if (pointer != nullptr) std::memset(pointer, 0, total);
  return pointer;
}

void engine_free(void* opaque, void* pointer) {
  if (pointer == nullptr) return;
  static_cast<EngineMemory*>(opaque)->used -= size_of(pointer) + kBlockHeader;
  std::free(block_of(pointer));
}

void* engine_realloc(void* opaque, void* pointer, std::size_t size) {
  if (pointer == nullptr) return engine_malloc(opaque, size);
  auto& memory = *static_cast<EngineMemory*>(opaque);
  const std::size_t old_size = size_of(pointer);
  if (size > old_size && !admit(memory, size - old_size)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::realloc(block_of(pointer), size + kBlockHeader));
  if (block == nullptr) {
    memory.refused = true;
    return nullptr;  // the old block stays the engine's
  }
  std::memcpy(block, &size, sizeof size);
  memory.used = memory.used - old_size + size;
  return block + kBlockHeader;
}

std::size_t engine_usable_size(const void* pointer) { return pointer == nullptr ? 0 : size_of(pointer); }

constexpr JSMallocFunctions kEngineAllocator = {engine_calloc, engine_malloc, engine_free, engine_realloc,
                                                engine_usable_size};

std::optional<std::uint32_t> line_of_error(JSContext* context, JSValueConst error) {
  OwnedValue stack = property(context, error, "stack");
  if (!is_absent(stack.get())) {
    if (std::optional<std::string> text = to_text(context, stack.get())) {
      if (std::optional<std::uint32_t> line = parse_error_line_number(*text)) return line;
    }
  }
  OwnedValue line_number = property(context, error, "lineNumber");
  double number = 0;
  if (JS_IsNumber(line_number.get()) && JS_ToFloat64(context, &number, line_number.get()) == 0 && number >= 0 &&
      number <= 4294967295.0) {
    return static_cast<std::uint32_t>(std::trunc(number));
  }
  return std::nullopt;
}

}  // namespace

ScriptEngine::ScriptEngine() : runtime_(JS_NewRuntime2(&kEngineAllocator, &memory_)) {
  if (!runtime_) throw core::Error("cannot create the JavaScript runtime");
  // The memory limit is the allocator's (EngineMemory), not the engine's.
  // The engine's default stack check stays in force: its own stack-size
  // setting is deliberately not called, so deep nesting is refused by the
  // engine with an error of its own.
  context_.reset(JS_NewContext(runtime_.get()));
  if (!context_) throw core::Error("cannot create the JavaScript context");
}

std::optional<ScriptError> compile_journey_script(const ScriptEngine& engine, std::string_view script) {
  JSContext* context = engine.context();
  const std::string source(script);  // the engine reads a NUL-terminated copy
  JSValue compiled = JS_Eval(context, source.c_str(), source.size(), kScriptFileName.data(),
                             JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  const bool failed = JS_IsException(compiled);
  JS_FreeValue(context, compiled);
  if (!failed) return std::nullopt;
  OwnedValue exception(context, JS_GetException(context));
  ScriptError error = describe_js_exception(context, exception.get());
  if (engine.ran_out_of_memory()) {
    error.kind = ScriptErrorKind::EngineLimit;
    error.line = std::nullopt;
  }
  return error;
}

ScriptError describe_js_exception(JSContext* context, JSValueConst value) {
  if (JS_IsError(value)) {
    ScriptError error;
    OwnedValue message = property(context, value, "message");
    if (!is_absent(message.get())) error.message = to_text(context, message.get()).value_or("");
    OwnedValue name = property(context, value, "name");
    std::string name_text;
    if (JS_IsString(name.get())) name_text = to_text(context, name.get()).value_or("");
    if (is_engine_limit_error(name_text, error.message)) {
      error.kind = ScriptErrorKind::EngineLimit;
    } else {
      error.line = line_of_error(context, value);
    }
    if (!name_text.empty() && name_text != "Error") error.message = name_text + ": " + error.message;
    return error;
  }
  if (JS_IsString(value)) return ScriptError{std::nullopt, to_text(context, value).value_or("")};
  return ScriptError{std::nullopt, "uncaught " + std::string(type_name(context, value))};
}

std::optional<ScriptError> compile_in_fresh_engine(std::string_view script) {
  try {
    ScriptEngine engine;
    return compile_journey_script(engine, script);
  } catch (const core::Error& error) {
    return ScriptError{std::nullopt, error.message()};
  }
}

std::optional<std::uint32_t> parse_error_line_number(std::string_view stack) {
  const std::string marker = std::string(kScriptFileName) + ":";
  std::size_t at = stack.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = at + marker.size();
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; pos < stack.size() && stack[pos] >= '0' && stack[pos] <= '9'; ++pos, ++digits) {
    value = value * 10 + static_cast<std::uint64_t>(stack[pos] - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace qm::journey
