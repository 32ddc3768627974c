// The spec files under testdata/spec: every one reads, and every record in it
// reads, writes and reads again to the same record.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "spec/kinds.h"
#include "spec/metadata.h"
#include "spec/policy_records.h"
#include "spec/secret_journey_records.h"
#include "spec/settings_records.h"
#include "spec/spec_text.h"
#include "spec/template_records.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

namespace fs = std::filesystem;
using core::Json;

using testing::TreeFile;

// Collects every file in the spec directory under the configured test-data root.
std::vector<TreeFile> corpus_files() { return testing::tree_files(fs::path(QM_TESTDATA_DIR) / "spec"); }

// Reads the value as T, writes it, and reads the written value again.
template <class T>
void expect_round_trip(const Json& value, const std::string& where) {
  // The second check, on the JSON written from the re-read value, catches a writer whose output
  // changes on a second pass even though the typed values compare equal.
  T first = read_typed<T>(value);
  Json written = write_value(first);
  T second = read_typed<T>(written);
  EXPECT_EQ(first, second) << where;
  EXPECT_EQ(write_value(second), written) << where;
}

// A table missing `key` is skipped. Each entry is labelled by its key; for example, an entry cpu
// under uses in a.toml becomes "a.toml uses.cpu".
template <class T>
void expect_map_round_trip(const Json& spec, const char* key, const std::string& where) {
  if (!spec.contains(key)) return;
  for (auto it = spec[key].begin(); it != spec[key].end(); ++it) {
    expect_round_trip<T>(it.value(), where + " " + key + "." + it.key());
  }
}

// The name comes from the document's metadata. A name outside the seven records is counted as a
// failure, not skipped.
void check_settings(const std::string& name, const Json& spec, const std::string& where) {
  if (name == "telegraf") return expect_round_trip<TelegrafSettings>(spec, where);
  if (name == "elastic-agent") return expect_round_trip<ElasticSettings>(spec, where);
  if (name == "vector") return expect_round_trip<VectorSettings>(spec, where);
  if (name == "journeys") return expect_round_trip<JourneySettings>(spec, where);
  if (name == "retention") return expect_round_trip<RetentionSettings>(spec, where);
  if (name == "assistant") return expect_round_trip<AssistantSettings>(spec, where);
  if (name == "alerting") return expect_round_trip<AlertingSettings>(spec, where);
  ADD_FAILURE() << where << ": no settings object " << name;
}

TEST(SpecCorpusTest, EveryFileAndRecordReadsAndRoundTrips) {
  std::set<SpecKind> kinds;
  std::set<std::string> settings;
  std::vector<TreeFile> files = corpus_files();
  // A floor on the file count, so an empty or misplaced directory cannot pass with nothing
  // checked.
  ASSERT_GE(files.size(), 10u);
  for (const TreeFile& file : files) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(is_valid_spec_path(file.path));
    Json document;
    try {
      document = parse_spec_toml(file.text);
    } catch (const SpecTextError& e) {
      ADD_FAILURE() << e.message() << " line " << e.line().value_or(0);
      // A file that does not parse is reported and skipped, so the other files are still checked.
      continue;
    }
    EXPECT_EQ(document.value("apiVersion", ""), "v1alpha1");
    SpecKind kind = parse_spec_kind(document.at("kind").get<std::string>());
    kinds.insert(kind);
    expect_round_trip<Metadata>(document.at("metadata"), file.path);
    const Json& spec = document.at("spec");
    switch (kind) {
      case SpecKind::Secret: expect_round_trip<Secret>(spec, file.path); break;
      case SpecKind::Journey: expect_round_trip<Journey>(spec, file.path); break;
      case SpecKind::RolloutPolicy: expect_round_trip<RolloutPolicy>(spec, file.path); break;
      case SpecKind::ApprovalPolicy: expect_round_trip<ApprovalPolicy>(spec, file.path); break;
      case SpecKind::Placement: expect_round_trip<Placement>(spec, file.path); break;
      case SpecKind::Settings: {
        std::string name = document.at("metadata").at("name").get<std::string>();
        settings.insert(name);
        check_settings(name, spec, file.path);
        break;
      }
      // For layers, only the useDefaults and uses records have round-trip checks; the other fields
      // are not checked here.
      case SpecKind::Layer:
        if (spec.contains("useDefaults")) {
          expect_round_trip<UseDefaults>(spec["useDefaults"], file.path);
        }
        expect_map_round_trip<Use>(spec, "uses", file.path);
        break;
      case SpecKind::Template:
        expect_map_round_trip<Param>(spec, "params", file.path);
        expect_map_round_trip<Alert>(spec, "alerts", file.path);
        // Only the forEach tables of template instances are round-tripped, each labelled with its
        // instance key.
        if (spec.contains("instances")) {
          const Json& instances = spec["instances"];
          for (auto it = instances.begin(); it != instances.end(); ++it) {
            if (it.value().contains("forEach")) {
              expect_round_trip<ForEach>(it.value()["forEach"], file.path + " " + it.key());
            }
          }
        }
        break;
      case SpecKind::Bundle:
      // Bundle and Route bodies have no typed record to round-trip; they only add to the kinds
      // seen.
      case SpecKind::Route: break;
    }
  }
  // Requires at least one file of each kind, assuming kSpecKinds lists each kind once.
  EXPECT_EQ(kinds.size(), kSpecKinds.size());
  // The settings seen must be exactly the seven names, so a settings object without a file fails
  // too.
  EXPECT_EQ(settings, (std::set<std::string>{"telegraf", "elastic-agent", "vector", "journeys", "retention",
                                             "assistant", "alerting"}));
}

}  // namespace
}  // namespace qm::spec
