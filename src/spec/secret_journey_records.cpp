#include "spec/secret_journey_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;

const RecordTable kSecretSource{"SecretSource",
                                {
                                    field<&SecretSource::connection>("connection", kRequired),
                                    field<&SecretSource::path>("path", kRequired),
                                    field<&SecretSource::key>("key"),
                                }};

const RecordTable kSecretConstraints{"SecretConstraints",
                                     {
                                         field<&SecretConstraints::charset>("charset"),
                                         field<&SecretConstraints::max_length>("maxLength"),
                                     }};

const RecordTable kSecret{"Secret",
                          {
                              field<&Secret::min_assurance>("minAssurance"),
                              field<&Secret::grant>("grant", kRequired),
                              field<&Secret::constraints>("constraints"),
                              field<&Secret::source>("source"),
                          }};

const RecordTable kViewport{"Viewport",
                            {
                                field<&Viewport::width>("width", kRequired),
                                field<&Viewport::height>("height", kRequired),
                            }};

const RecordTable kBrowser{"Browser",
                           {
                               field<&Browser::start_url>("startUrl", kRequired),
                               field<&Browser::allow_hosts>("allowHosts"),
                               field<&Browser::viewport>("viewport"),
                           }};

const RecordTable kDesktop{"Desktop", {field<&Desktop::app>("app", kRequired)}};

const RecordTable kSecretRef{"SecretRef", {field<&SecretRef::secret_ref>("secretRef", kRequired)}};

const RecordTable kJourney{"Journey",
                           {
                               field<&Journey::interval>("interval", kRequired),
                               field<&Journey::timeout>("timeout", kRequired),
                               field<&Journey::selector>("selector", kRequired),
                               field<&Journey::browser>("browser"),
                               field<&Journey::desktop>("desktop"),
                               field<&Journey::secrets>("secrets", kOptional, kNonEmpty),
                               field<&Journey::script>("script", kRequired),
                               field<&Journey::evidence>("evidence"),
                           }};

}  // namespace

void read_value(const Json& value, ReadPath& path, SecretSource& out) {
  read_record(kSecretSource, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, SecretConstraints& out) {
  read_record(kSecretConstraints, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Secret& out) {
  read_record(kSecret, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Viewport& out) {
  read_record(kViewport, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Browser& out) {
  read_record(kBrowser, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Desktop& out) {
  read_record(kDesktop, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, SecretRef& out) {
  read_record(kSecretRef, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Journey& out) {
  read_record(kJourney, value, path, &out);
}

Json serialize_secret_source(const SecretSource& v) { return write_record(kSecretSource, &v); }
Json serialize_secret_constraints(const SecretConstraints& v) {
  return write_record(kSecretConstraints, &v);
}
Json serialize_secret(const Secret& v) { return write_record(kSecret, &v); }
Json serialize_viewport(const Viewport& v) { return write_record(kViewport, &v); }
Json serialize_browser(const Browser& v) { return write_record(kBrowser, &v); }
Json serialize_desktop(const Desktop& v) { return write_record(kDesktop, &v); }
Json serialize_secret_ref(const SecretRef& v) { return write_record(kSecretRef, &v); }
Json serialize_journey(const Journey& v) { return write_record(kJourney, &v); }

}  // namespace qm::spec
