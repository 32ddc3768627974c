#pragma once
// Helpers shared by the translator's tests.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mib/definitions.h"

namespace qm::mib::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A fixture of testdata/mib/ as a source named after the file.
inline MibSource fixture_source(const std::string& name) {
  return {name, read_file(std::string(QM_TESTDATA_DIR) + "/mib/" + name)};
}

}  // namespace qm::mib::testing
