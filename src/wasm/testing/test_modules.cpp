/*
 * Locates and reads the built test modules, and catches the SandboxError a test expects from a
 * call.
 */
#include "wasm/testing/test_modules.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace qm::wasm::testing {

std::filesystem::path test_module_path(const std::string& name) {
  // QM_BINARY_DIR is fixed when the tests are built, so modules are found in the build tree
  // whatever the working directory.
  return std::filesystem::path(QM_BINARY_DIR) / "wasm-modules" / (name + ".wasm");
}

std::string test_module(const std::string& name) {
  return platform::real_file_system().read_file(test_module_path(name), 16 << 20);
}

// After recording a failure, it still returns a Response error, so the caller's later checks on
// kind and text fail as well. Exceptions not derived from std::exception pass through.
SandboxError sandbox_error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const SandboxError& error) {
    return error;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "another error: " << error.what();
    return SandboxError::response(error.what());
  }
  ADD_FAILURE() << "no error";
  return SandboxError::response("no error");
}

}  // namespace qm::wasm::testing
