/*
 * Checks a journey script and returns its findings as text. check_journey_script first compiles
 * the script in a fresh engine: an engine limit gives one message, and a compile error gives a
 * syntax finding plus an async/await hint. Only a script that compiles and tokenizes reaches
 * RuleScan. RuleScan records each name's first declaration in one pass, then walks identifiers in
 * order, flagging misused names and uses of app. Adjacent repeated findings are merged at the end.
 */
#include "journey/script_check.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "journey/script_compile.h"
#include "journey/script_tokenizer.h"

namespace qm::journey {
namespace {

// These go through fmt at run time: {} takes a line number or a name, and doubled braces print
// literal braces.
constexpr std::string_view kSynchronousApi =
    "line {}: the journey API is synchronous: no async or await (app.click(sel), not await "
    "page.click(sel); see /catalog/journey/api.d.ts)";
constexpr std::string_view kForeignObject =
    "line {}: {} is not defined: journey scripts use the journey API, app.* (app.click({{ role: "
    "\"button\", name: \"\u2026\" }}); see /catalog/journey/api.d.ts)";
constexpr std::string_view kNotSupported = "line {}: {} is not supported; the journey API is synchronous";
constexpr std::string_view kModules = "line {}: modules are not available in journey scripts";
constexpr std::string_view kConsoleMethod = "line {}: console.{} is not available; use console.log or print";
constexpr std::string_view kNotApiFunction = "line {}: app.{} is not part of the journey API";
constexpr std::string_view kLiteralAssert =
    "line {}: app.assert with a literal condition never fails; assert on a value, e.g. "
    "app.assert(app.find({{ text: \"monatlich\" }}), \"price missing\")";
constexpr std::string_view kDynamicApp = "line {}: dynamic access to app is not allowed";
constexpr std::string_view kUnavailable = "line {}: {} is not available in journey scripts";
constexpr std::string_view kBeyondEngineLimits = "the script is too large or too deeply nested to check";

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_declaration_keyword(std::string_view text) { return text == "const" || text == "let" || text == "var"; }

// The rule scan over the tokens of a script that compiled.
class RuleScan {
 public:
  // The tokens are held by reference, so they must outlive the scan; run() moves the findings out.
  explicit RuleScan(const std::vector<ScriptToken>& tokens) : tokens_(tokens) {}

  std::vector<std::string> run() {
    find_declarations();
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].kind == ScriptTokenKind::Identifier) identifier(i);
    }
    return std::move(findings_);
  }

 private:
  const ScriptToken* token(std::size_t i) const { return i < tokens_.size() ? &tokens_[i] : nullptr; }

  bool is_punctuation(std::size_t i, std::string_view text) const {
    const ScriptToken* t = token(i);
    return t != nullptr && t->kind == ScriptTokenKind::Punctuation && t->text == text;
  }

  bool is_identifier(std::size_t i) const {
    const ScriptToken* t = token(i);
    return t != nullptr && t->kind == ScriptTokenKind::Identifier;
  }

  // Whether a const, let or var stands right before a mention of the name at
  // or before position i. Only the name right after the keyword counts.
  bool is_declared(std::size_t i) const {
    auto found = first_declared_.find(tokens_[i].text);
    // A name counts as declared only from its first declaration onwards, so a use before it is
    // still checked.
    return found != first_declared_.end() && found->second <= i;
  }

  // The position of the first declared mention of each name, found in one
  // pass so that a script full of foreign names is not rescanned per name.
  void find_declarations() {
    for (std::size_t k = 0; k + 1 < tokens_.size(); ++k) {
      // Only a keyword directly followed by an identifier counts, so destructuring declares
      // nothing here. emplace keeps the first position when a name is declared again.
      if (is_identifier(k) && is_declaration_keyword(tokens_[k].text) && is_identifier(k + 1)) {
        first_declared_.emplace(tokens_[k + 1].text, k + 1);
      }
    }
  }

  template <typename... Args>
  void add(std::string_view format, Args&&... args) {
    findings_.push_back(fmt::format(fmt::runtime(format), std::forward<Args>(args)...));
  }

  void identifier(std::size_t i) {
    // A name after "." or "?." is a property, not a global, and gets no check.
    if (i > 0 && (is_punctuation(i - 1, ".") || is_punctuation(i - 1, "?."))) return;
    // object_key exempts only the unavailable-globals check, so a listed name used as a key passes
    // that rule.
    const bool object_key =
        i > 0 && (is_punctuation(i - 1, "{") || is_punctuation(i - 1, ",")) && is_punctuation(i + 1, ":");
    const std::string& name = tokens_[i].text;
    const std::uint32_t line = tokens_[i].line;

    if (is_one_of(kForeignAutomationObjects, name)) {
      // A foreign object is flagged only when followed by "." or a call, and not once a variable
      // of that name is declared.
      if ((is_punctuation(i + 1, ".") || is_punctuation(i + 1, "(")) && !is_declared(i)) {
        add(kForeignObject, line, name);
      }
    } else if (name == "async" || name == "await") {
      add(kNotSupported, line, name);
    } else if (name == "import" || name == "export") {
      add(kModules, line);
    } else if (name == "console") {
      // console.log passes; any other member is named in the finding, and a bare console is not
      // flagged.
      if (is_punctuation(i + 1, ".") && is_identifier(i + 2) && tokens_[i + 2].text != "log") {
        add(kConsoleMethod, line, tokens_[i + 2].text);
      }
    } else if (name == "app") {
      app_use(i, line);
    } else if (!object_key && is_one_of(kUnavailableGlobals, name)) {
      add(kUnavailable, line, name);
    }
  }

  void app_use(std::size_t i, std::uint32_t line) {
    const ScriptToken* next = token(i + 1);
    // app followed by anything but punctuation, such as app passed as an argument, is not flagged.
    if (next == nullptr || next->kind != ScriptTokenKind::Punctuation) return;
    if (next->text == "." || next->text == "?.") {
      if (!is_identifier(i + 2)) return;
      const std::string& member = tokens_[i + 2].text;
      if (!is_one_of(kJourneyApiFunctions, member)) {
        add(kNotApiFunction, line, member);
      } else if (member == "assert" && has_literal_condition(i + 3)) {
        add(kLiteralAssert, line);
      }
    } else if (next->text == "[") {
      add(kDynamicApp, line);
    }
  }

  // The tokens after `assert`: "(" then a string or other literal followed
  // by "," or ")", or an object literal's "{".
  bool has_literal_condition(std::size_t i) const {
    // i is the token after assert. app.assert(true, "x") and app.assert("a") count as literal,
    // app.assert("a" + b) does not, and an object literal as the first argument always does.
    if (!is_punctuation(i, "(")) return false;
    const ScriptToken* first = token(i + 1);
    if (first == nullptr) return false;
    if (first->kind == ScriptTokenKind::StringLiteral || first->kind == ScriptTokenKind::OtherLiteral) {
      return is_punctuation(i + 2, ",") || is_punctuation(i + 2, ")");
    }
    return is_punctuation(i + 1, "{");
  }

  const std::vector<ScriptToken>& tokens_;
  std::unordered_map<std::string, std::size_t> first_declared_;
  std::vector<std::string> findings_;
};

void drop_repeats(std::vector<std::string>& findings) {
  // std::unique drops only adjacent equal findings, such as two awaits on one line.
  findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

}  // namespace

std::vector<std::string> check_journey_script(std::string_view script) {
  std::optional<ScriptError> error;
  // A NUL byte is reported without compiling the script.
  if (script.find('\0') != std::string_view::npos) {
    error = ScriptError{std::nullopt, "script contains a NUL byte"};
  } else {
    error = compile_in_fresh_engine(script);
  }

  std::vector<std::string> findings;
  // An engine limit replaces every other finding with one message that has no line.
  if (error && error->kind == ScriptErrorKind::EngineLimit) return {std::string(kBeyondEngineLimits)};
  if (error) {
    if (error->line) {
      findings.push_back(fmt::format("line {}: syntax error: {}", *error->line, error->message));
    } else {
      findings.push_back(fmt::format("syntax error: {}", error->message));
    }
    ScriptTokens scan = tokenize_journey_script(script);
    // When the tokenizer also fails, only the syntax error is reported; otherwise the first async
    // or await adds the synchronous-API hint.
    if (scan.error) return findings;
    auto first = std::find_if(scan.tokens.begin(), scan.tokens.end(), [](const ScriptToken& t) {
      return t.kind == ScriptTokenKind::Identifier && (t.text == "async" || t.text == "await");
    });
    if (first != scan.tokens.end()) findings.push_back(fmt::format(fmt::runtime(kSynchronousApi), first->line));
    return findings;
  }

  ScriptTokens scan = tokenize_journey_script(script);
  // A script that compiles but fails the tokenizer gets that one finding and no rule scan.
  if (scan.error) return {fmt::format("line {}: {}", scan.error->line, scan.error->message)};
  findings = RuleScan(scan.tokens).run();
  drop_repeats(findings);
  return findings;
}

}  // namespace qm::journey
