#pragma once
// The test modules (testdata/wasm, built into <build>/wasm-modules) and a
// helper that catches the SandboxError of a call.
#include <filesystem>
#include <functional>
#include <string>

#include "wasm/sandbox_error.h"

namespace qm::wasm::testing {

// The bytes of a built test module: "scripted", "no_start", ...
std::string test_module(const std::string& name);
std::filesystem::path test_module_path(const std::string& name);

// The SandboxError that `fn` throws; a test failure (and a Response error
// saying so) when it throws none or another error.
SandboxError sandbox_error_of(const std::function<void()>& fn);

}  // namespace qm::wasm::testing
