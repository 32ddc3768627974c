/*
 * Declares the in-memory records for Secret and Journey documents, with their text enums. Each
 * record is filled by a read_into overload from a core::ValueReader and turned back into Json by
 * its serialize_* function. The write_value overloads let generic writing code reach the right
 * serializer from the type alone, as happens for nested records. The defaulted equality on every
 * record lets tests check that reading what was written yields an equal record.
 */
#pragma once
// Bodies of Secret and Journey documents.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/selector.h"
#include "spec/record_io.h"

namespace qm::spec {

// The EnumNames specializations below give each enumerator its text name, in enumerator order.
// Matching is case-sensitive, so "High" is rejected as an unknown variant.
enum class Assurance { Low, High };
enum class Charset { Any, Printable };

}  // namespace qm::spec

namespace qm::core {

template <>
struct EnumNames<spec::Assurance> {
  // Only these lowercase texts read; any other text fails with an error that lists both names.
  static constexpr std::array<std::string_view, 2> names = {"low", "high"};
};

template <>
struct EnumNames<spec::Charset> {
  static constexpr std::array<std::string_view, 2> names = {"any", "printable"};
};

}  // namespace qm::core

namespace qm::spec {

// Where a secret's value comes from.
struct SecretSource {
  std::string connection;
  std::string path;
  // Optional: the positional form ["conn", "path"] reads with no key, and writing then leaves key
  // out.
  std::optional<std::string> key;

  bool operator==(const SecretSource&) const = default;
};

// Rules for a secret's value.
struct SecretConstraints {
  Charset charset = Charset::Any;
  // Held as u32, so 4294967295 reads but 4294967296 fails with an expected u32 error.
  std::optional<std::uint32_t> max_length;

  bool operator==(const SecretConstraints&) const = default;
};

// A secret declared without its value.
struct Secret {
  // The default Low is still written, so a bare body writes back with "minAssurance": "low".
  Assurance min_assurance = Assurance::Low;
  core::LabelSelector grant;
  std::optional<SecretConstraints> constraints;
  std::optional<SecretSource> source;

  bool operator==(const Secret&) const = default;
};

struct Viewport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const Viewport&) const = default;
};

struct Browser {
  std::string start_url;
  // Written as an empty list even when the input gave none.
  std::vector<std::string> allow_hosts;
  std::optional<Viewport> viewport;

  bool operator==(const Browser&) const = default;
};

struct Desktop {
  std::string app;

  bool operator==(const Desktop&) const = default;
};

// A journey's reference to a Secret object by name.
struct SecretRef {
  std::string secret_ref;

  bool operator==(const SecretRef&) const = default;
};

// A scripted check run on a schedule.
struct Journey {
  std::string interval;
  std::string timeout;
  core::LabelSelector selector;
  std::optional<Browser> browser;
  std::optional<Desktop> desktop;
  // Left out of the written Json when empty.
  std::map<std::string, SecretRef> secrets;  // keyed by the name the script uses
  std::string script;
  // Defaults to true and is written out even at that value.
  bool evidence = true;

  bool operator==(const Journey&) const = default;
};

void read_into(core::ValueReader& reader, SecretSource& out);
void read_into(core::ValueReader& reader, SecretConstraints& out);
void read_into(core::ValueReader& reader, Secret& out);
void read_into(core::ValueReader& reader, Viewport& out);
void read_into(core::ValueReader& reader, Browser& out);
void read_into(core::ValueReader& reader, Desktop& out);
void read_into(core::ValueReader& reader, SecretRef& out);
void read_into(core::ValueReader& reader, Journey& out);

Json serialize_secret_source(const SecretSource& source);
Json serialize_secret_constraints(const SecretConstraints& constraints);
Json serialize_secret(const Secret& secret);
Json serialize_viewport(const Viewport& viewport);
Json serialize_browser(const Browser& browser);
Json serialize_desktop(const Desktop& desktop);
Json serialize_secret_ref(const SecretRef& ref);
Json serialize_journey(const Journey& journey);

// Overloads on the record type so table-driven writing code can serialize a nested record without
// naming its serializer.
inline Json write_value(const SecretSource& v) { return serialize_secret_source(v); }
inline Json write_value(const SecretConstraints& v) { return serialize_secret_constraints(v); }
inline Json write_value(const Secret& v) { return serialize_secret(v); }
inline Json write_value(const Viewport& v) { return serialize_viewport(v); }
inline Json write_value(const Browser& v) { return serialize_browser(v); }
inline Json write_value(const Desktop& v) { return serialize_desktop(v); }
inline Json write_value(const SecretRef& v) { return serialize_secret_ref(v); }
inline Json write_value(const Journey& v) { return serialize_journey(v); }

}  // namespace qm::spec
