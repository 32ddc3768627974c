/*
 * Declares the field tables of the secret and journey records, and gives each record a reader and
 * a serializer that forward to read_record and write_record with its table. A table's order is the
 * positional order for array input and the order in which keys are written; its keys are the JSON
 * names. A field given no presence is kOptional, and one given no rule is written with
 * WriteRule::Always, so in these tables only Journey's secrets has another rule.
 */
#include "spec/secret_journey_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

// In kSecretSource, connection and path are required and key is optional, so a positional ["c",
// "p"] reads while ["c"] fails; kViewport needs both width and height, as an object or as [width,
// height].
constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;

// clang-format off
constexpr RecordTable kSecretSource{"SecretSource", std::array{
    record_field<&SecretSource::connection>("connection", kRequired),
    record_field<&SecretSource::path>("path", kRequired),
    record_field<&SecretSource::key>("key"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kSecretConstraints{"SecretConstraints", std::array{
    record_field<&SecretConstraints::charset>("charset"),
    record_field<&SecretConstraints::max_length>("maxLength"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kSecret{"Secret", std::array{
    record_field<&Secret::min_assurance>("minAssurance"),
    record_field<&Secret::grant>("grant", kRequired),
    record_field<&Secret::constraints>("constraints"),
    record_field<&Secret::source>("source"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kViewport{"Viewport", std::array{
    record_field<&Viewport::width>("width", kRequired),
    record_field<&Viewport::height>("height", kRequired),
}};
// clang-format on

// clang-format off
constexpr RecordTable kBrowser{"Browser", std::array{
    record_field<&Browser::start_url>("startUrl", kRequired),
    record_field<&Browser::allow_hosts>("allowHosts"),
    record_field<&Browser::viewport>("viewport"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kDesktop{"Desktop", std::array{
    record_field<&Desktop::app>("app", kRequired),
}};
// clang-format on

// clang-format off
constexpr RecordTable kSecretRef{"SecretRef", std::array{
    record_field<&SecretRef::secret_ref>("secretRef", kRequired),
}};
// clang-format on

// clang-format off
constexpr RecordTable kJourney{"Journey", std::array{
    record_field<&Journey::interval>("interval", kRequired),
    record_field<&Journey::timeout>("timeout", kRequired),
    record_field<&Journey::selector>("selector", kRequired),
    record_field<&Journey::browser>("browser"),
    record_field<&Journey::desktop>("desktop"),
    record_field<&Journey::secrets>("secrets", kOptional, kNonEmpty),
    record_field<&Journey::script>("script", kRequired),
    record_field<&Journey::evidence>("evidence"),
}};
// clang-format on

}  // namespace

// out already holds the defaults that absent optional fields keep; a key not in the table is
// refused.
void read_into(core::ValueReader& reader, SecretSource& out) { read_record(kSecretSource, reader, out); }
void read_into(core::ValueReader& reader, SecretConstraints& out) { read_record(kSecretConstraints, reader, out); }
// Secret requires grant; minAssurance, constraints and source may be absent, and in the positional
// form they may be dropped only from the end.
void read_into(core::ValueReader& reader, Secret& out) { read_record(kSecret, reader, out); }
void read_into(core::ValueReader& reader, Viewport& out) { read_record(kViewport, reader, out); }
void read_into(core::ValueReader& reader, Browser& out) { read_record(kBrowser, reader, out); }
void read_into(core::ValueReader& reader, Desktop& out) { read_record(kDesktop, reader, out); }
void read_into(core::ValueReader& reader, SecretRef& out) { read_record(kSecretRef, reader, out); }
// Journey requires interval, timeout, selector and script. Because script follows the optional
// browser, desktop and secrets, a positional Journey needs at least seven elements.
void read_into(core::ValueReader& reader, Journey& out) { read_record(kJourney, reader, out); }

// The serializers build objects only; the positional form is read but never written.
Json serialize_secret_source(const SecretSource& v) { return write_record(kSecretSource, v); }
Json serialize_secret_constraints(const SecretConstraints& v) { return write_record(kSecretConstraints, v); }
Json serialize_secret(const Secret& v) { return write_record(kSecret, v); }
Json serialize_viewport(const Viewport& v) { return write_record(kViewport, v); }
Json serialize_browser(const Browser& v) { return write_record(kBrowser, v); }
Json serialize_desktop(const Desktop& v) { return write_record(kDesktop, v); }
Json serialize_secret_ref(const SecretRef& v) { return write_record(kSecretRef, v); }
// secrets is written only when it holds an entry, and evidence even when false.
Json serialize_journey(const Journey& v) { return write_record(kJourney, v); }

}  // namespace qm::spec
