/*
 * Reads and writes the metadata table through a single field table, so that reading and writing
 * share the same field names and rules.
 */
#include "spec/metadata.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

// name and owner are required, and labels are left out of the output when the map is empty.
constexpr RecordTable kMetadata{"Metadata",
                                std::array{
                                    record_field<&Metadata::name>("name", kRequired),
                                    record_field<&Metadata::owner>("owner", kRequired),
                                    record_field<&Metadata::description>("description"),
                                    record_field<&Metadata::labels>("labels", kOptional, WriteRule::NonEmpty),
                                }};

}  // namespace

void read_into(core::ValueReader& reader, Metadata& out) { read_record(kMetadata, reader, out); }

// A ReadError is turned into core::Error that carries only the reader's message, without the error
// path.
Metadata read_metadata(const Json& value) {
  try {
    return read_typed<Metadata>(value);
  } catch (const ReadError& e) {
    throw core::Error(e.reader_message());
  }
}

Json serialize_metadata(const Metadata& metadata) { return write_record(kMetadata, metadata); }

}  // namespace qm::spec
