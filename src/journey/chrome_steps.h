#pragma once
// The step walk of the Chrome Recorder import (chrome_import.h): each
// recorded step becomes script lines, notes, or a TODO line, while the start
// URL, the hosts and the viewport are collected.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json.h"
#include "journey/script_builder.h"

namespace qm::journey {

struct RecordedViewport {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct ConvertedSteps {
  ScriptBuilder builder;
  std::optional<std::string> start_url;  // the url of the first navigate step
  std::set<std::string> hosts;           // byte order, no duplicates
  std::optional<RecordedViewport> viewport;
};

// The words that mark a password field in a step's recorded selectors,
// looked for in their lower-cased compact JSON.
inline constexpr std::array<std::string_view, 7> kPasswordFieldWords = {
    "password", "passwort", "passwd", "pwd", "kennwort", "mot de passe", "contrase\u00f1a"};

// The keys of a waitForElement condition, in the order they are reported.
inline constexpr std::array<std::string_view, 4> kWaitConditionKeys = {"operator", "count", "attributes", "properties"};

// Walks the `steps` array in order; `builder` already holds the header line.
void convert_recorded_steps(const core::Json& steps, ConvertedSteps& out);

}  // namespace qm::journey
