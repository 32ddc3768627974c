#pragma once
// The text forms of a double. Every form writes the shortest digits that
// read back as the same double; they differ only in where plain notation
// ends and in the sign of the exponent, each as its readers expect it.
//
//   value      JSON (format_double)   messages (bare exponent)   TOML (format_toml_float)
//   2.0        2.0                    2.0                        2.0
//   0.00001    0.00001                0.00001                    1e-5
//   1e16       1e+16                  1e16                       1e16
//   1.5e-7     1.5e-7                 1.5e-7                     1.5e-7
#include <string>

namespace qm::core {

// The JSON writer's form: plain notation for decimal exponents -5..15 with
// ".0" on whole values, else exponent form with its sign ("1e+16",
// "1.5e-7"). Zero is "0.0", negative zero "-0.0". Not-finite values (never
// produced by the parser) give "null".
std::string format_double(double value);
void append_double(std::string& out, double value);

// The form in which the record readers' messages name a floating point value
// ("floating point `1e20`"): the JSON form with a bare exponent ("1e16",
// "1e-7", "1.5e300").
void append_double_bare_exponent(std::string& out, double value);

// The canonical TOML float: plain notation from 1e-4 to below 1e16 (always
// with a digit after the point: "2.0", "0.0001", "1000000000000000.0"),
// exponent form otherwise with a bare exponent ("1e16", "1e-5", "2.5e-7").
// Not-finite values give TOML's "inf", "-inf" and "nan".
std::string format_toml_float(double value);

}  // namespace qm::core
