#include "spec/metadata.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

const RecordTable kMetadata{"Metadata",
                            {
                                field<&Metadata::name>("name", kRequired),
                                field<&Metadata::owner>("owner", kRequired),
                                field<&Metadata::description>("description"),
                                field<&Metadata::labels>("labels", kOptional, WriteRule::NonEmpty),
                            }};

}  // namespace

void read_value(const Json& value, ReadPath& path, Metadata& out) {
  read_record(kMetadata, value, path, &out);
}

Metadata read_metadata(const Json& value) {
  try {
    return read_typed<Metadata>(value);
  } catch (const ReadError& e) {
    throw core::Error(e.reader_message());
  }
}

Json serialize_metadata(const Metadata& metadata) { return write_record(kMetadata, &metadata); }

}  // namespace qm::spec
