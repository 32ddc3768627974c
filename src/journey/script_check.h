#pragma once
// The local check of a journey script: does it compile in the embedded
// engine (script_compile.h), and does it keep to the journey API's rules?
// Journey scripts are synchronous JavaScript that drive a page or an app
// through the seventeen functions of the global `app`; the runners execute
// them, this program only checks them.
//
// The result is a list of findings, one text each, most of them beginning
// with "line {}: "; an empty list means the script passed. The check is a
// pure function of the text: it reads no file, prints nothing, never fails.
//
// A script that the engine cannot compile within its limits (the memory
// limit, the depth its stack allows) gives the one finding "the script is
// too large or too deeply nested to check", and nothing else is looked at.
// A script that does not compile gives "line {}: syntax error: {}" (or
// "syntax error: {}" when the engine names no line), followed by the
// synchronous-API finding when any identifier is `async` or `await`. A
// script with a NUL character is not compiled: "syntax error: script
// contains a NUL byte". A script that compiles but that the token scan
// (script_tokenizer.h) cannot read gives "line {}: {}" with the scan's error
// alone. Otherwise the rule scan below runs; consecutive equal findings are
// given once.
//
// The rule scan looks at each identifier that is not a member name (after
// "." or "?."):
//   cy page browser puppeteer playwright driver, followed by "." or "(",
//     unless a const/let/var right before an earlier mention declared it:
//     "line {}: {} is not defined: journey scripts use the journey API, app.*
//     (app.click({ role: "button", name: "…" }); see /catalog/journey/api.d.ts)"
//   async, await (object keys too): "line {}: {} is not supported; the
//     journey API is synchronous"
//   import, export (object keys too): "line {}: modules are not available in
//     journey scripts"
//   console.NAME with NAME not log: "line {}: console.{} is not available;
//     use console.log or print"
//   app.NAME with NAME not one of kJourneyApiFunctions: "line {}: app.{} is
//     not part of the journey API"; app[…]: "line {}: dynamic access to app is
//     not allowed"; app.assert whose first argument is a string, number or
//     template literal followed by "," or ")", or an object literal:
//     "line {}: app.assert with a literal condition never fails; assert on a
//     value, e.g. app.assert(app.find({ text: "monatlich" }), "price missing")"
//   one of kUnavailableGlobals, not as an object key: "line {}: {} is not
//     available in journey scripts"
// Each finding carries the line of the identifier its rule started from.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qm::journey {

// The functions of `app` a script may call (names compared exactly).
// clang-format off
inline constexpr std::array<std::string_view, 17> kJourneyApiFunctions = {
    "step",   "find",    "fill",    "drag",     "wait",     "click",    "clear",
    "press",  "assert",  "secret",  "waitFor",  "clickAt",  "typeText", "snapshot",
    "readText", "navigate", "screenshot"};
// clang-format on

// The usual objects of other browser-automation tools.
// clang-format off
inline constexpr std::array<std::string_view, 6> kForeignAutomationObjects = {
    "cy", "page", "browser", "puppeteer", "playwright", "driver"};
// clang-format on

// Globals that journey scripts do not have.
// clang-format off
inline constexpr std::array<std::string_view, 23> kUnavailableGlobals = {
    "fetch",        "XMLHttpRequest", "WebSocket",      "EventSource",      "Worker",
    "setTimeout",   "setInterval",    "setImmediate",   "clearTimeout",     "clearInterval",
    "queueMicrotask", "eval",         "Function",       "require",          "process",
    "globalThis",   "os",             "std",            "Deno",             "Bun",
    "WebAssembly",  "Atomics",        "SharedArrayBuffer"};
// clang-format on

std::vector<std::string> check_journey_script(std::string_view script);

}  // namespace qm::journey
