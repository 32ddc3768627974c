// Arbitrary bytes as a glob pattern of a selector expression. A pattern
// either compiles or fails with one of its three messages (the same one,
// framed, from compile_glob_values). A compiled pattern keeps its text, holds
// Unicode scalar values only, never two "*" tokens in a row and no empty or
// reversed class, and writing its tokens back as a pattern (every character
// escaped) compiles to the same tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"
#include "core/glob.h"
#include "core/selector.h"
#include "core/unicode.h"

namespace {

using namespace qm::core;

bool is_scalar(char32_t ch) { return ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF); }

void append_escaped(std::string& out, char32_t ch) {
  out += '\\';
  append_utf8(out, ch);
}

// The pattern's tokens as a pattern text.
std::string pattern_text(const GlobPattern& pattern) {
  std::string out;
  for (const GlobToken& token : pattern.tokens) {
    if (const auto* literal = std::get_if<GlobLiteral>(&token)) {
      append_escaped(out, literal->ch);
    } else if (std::holds_alternative<GlobAnyOne>(token)) {
      out += '?';
    } else if (std::holds_alternative<GlobAnyRun>(token)) {
      out += '*';
    } else {
      const auto& cls = std::get<GlobClass>(token);
      out += cls.negated ? "[!" : "[";
      for (const GlobRange& range : cls.ranges) {
        append_escaped(out, range.low);
        if (range.high != range.low) {
          out += '-';
          append_escaped(out, range.high);
        }
      }
      out += ']';
    }
  }
  return out;
}

void check_tokens(const GlobPattern& pattern) {
  bool after_run = false;
  for (const GlobToken& token : pattern.tokens) {
    const bool run = std::holds_alternative<GlobAnyRun>(token);
    if (run && after_run) std::abort();
    after_run = run;
    if (const auto* literal = std::get_if<GlobLiteral>(&token); literal && !is_scalar(literal->ch)) std::abort();
    if (const auto* cls = std::get_if<GlobClass>(&token)) {
      if (cls->ranges.empty()) std::abort();
      for (const GlobRange& range : cls->ranges) {
        if (range.high < range.low || !is_scalar(range.low) || !is_scalar(range.high)) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GlobPattern pattern;
  try {
    pattern = compile_glob(text);
  } catch (const Error& error) {
    const std::string& message = error.message();
    if (message != "unterminated [" && message != "trailing backslash" && !message.starts_with("reversed range ")) {
      std::abort();
    }
    try {
      (void)compile_glob_values({text});
    } catch (const SelectorError& framed) {
      if (framed.message() != "glob " + text + ": " + message) std::abort();
      return 0;
    }
    std::abort();
  }
  if (pattern.text != text) std::abort();
  check_tokens(pattern);
  GlobPattern again;
  try {
    again = compile_glob(pattern_text(pattern));
  } catch (const Error&) {
    std::abort();
  }
  if (again.tokens != pattern.tokens) std::abort();
  return 0;
}
