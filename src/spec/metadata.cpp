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

Json serialize_metadata(const Metadata& metadata) { return write_record(kMetadata, &metadata); }

}  // namespace qm::spec
