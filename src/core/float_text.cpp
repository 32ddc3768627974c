/*
 * Formats finite doubles from the shortest round-trip digits that std::to_chars gives in
 * scientific form. It lays those digits out in plain or exponent notation, chosen by the decimal
 * exponent and a Layout for each target: JSON, messages or TOML. The JSON and message forms print
 * non-finite values as "null". The TOML form prints "nan", "inf" or "-inf".
 */
#include "core/float_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qm::core {
namespace {

// Shortest round-trip digits of a positive finite double: value =
// d1.d2d3… × 10^exponent.
struct Decimal {
  // A shortest round-trip double needs at most 17 significant digits, so 24 places are enough.
  std::array<char, 24> digits{};
  int count = 0;
  int exponent = 0;
};

// For example, 1234.5 prints as "1.2345e+03", which gives digits "12345", a count of 5 and an
// exponent of 3.
Decimal shortest_decimal(double value) {
  std::array<char, 40> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  Decimal decimal;
  const char* p = buffer.data();
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') decimal.digits[static_cast<std::size_t>(decimal.count++)] = *p;
  }
  // p at 'e': sign and decimal digits follow.
  ++p;
  bool negative = *p == '-';
  ++p;
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  decimal.exponent = negative ? -exponent : exponent;
  return decimal;
}

// Where plain notation stops, and how the exponent is written past it.
struct Layout {
  int min_plain_exponent;  // plain from 10^min up to below 10^16
  bool plus_sign;          // "1e+16" rather than "1e16"
};

// With -5, 0.00001 stays plain in JSON. TOML's -4 writes that value as "1e-5".
constexpr Layout kJsonLayout{-5, true};
constexpr Layout kMessageLayout{-5, false};
constexpr Layout kTomlLayout{-4, false};

// A finite value in the layout.
void append_layout(std::string& out, double value, Layout layout) {
  // std::signbit rather than a comparison, so -0.0 keeps its sign and prints "-0.0".
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out += "0.0";
    return;
  }
  Decimal d = shortest_decimal(std::fabs(value));
  const char* digits = d.digits.data();
  int count = d.count;
  int exponent = d.exponent;
  if (exponent >= layout.min_plain_exponent && exponent <= 15) {
    // Digits "15" with exponent 3 fill with zeros to "1500.0". With digits "12345" and exponent 3,
    // the next branch places the point to give "1234.5".
    if (exponent >= count - 1) {
      out.append(digits, static_cast<std::size_t>(count));
      out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
      out += ".0";
    } else if (exponent >= 0) {
      out.append(digits, static_cast<std::size_t>(exponent) + 1);
      out.push_back('.');
      out.append(digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
    } else {
      // Digits "15" with exponent -3 become "0.0015": two zeros after the point, then the digits.
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, static_cast<std::size_t>(count));
    }
    return;
  }
  // Exponent form: 1e16 gives "1e+16" under the JSON layout and "1e16" under the others, and
  // 1.5e-7 gives "1.5e-7" with no padding.
  out.push_back(digits[0]);
  if (count > 1) {
    out.push_back('.');
    out.append(digits + 1, static_cast<std::size_t>(count - 1));
  }
  out.push_back('e');
  if (exponent < 0) {
    out.push_back('-');
  } else if (layout.plus_sign) {
    out.push_back('+');
  }
  std::array<char, 8> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(exponent));
  out.append(buffer.data(), result.ptr);
}

}  // namespace

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_layout(out, value, kJsonLayout);
}

void append_double_bare_exponent(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_layout(out, value, kMessageLayout);
}

std::string format_toml_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  append_layout(out, value, kTomlLayout);
  return out;
}

}  // namespace qm::core
