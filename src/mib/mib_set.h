#pragma once
// Reading MIB modules into objects with numeric OIDs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mib/clauses.h"
#include "mib/definitions.h"

namespace qm::mib {

enum class MibObjectKind { Node, Scalar, Table, Row, Column, Notification, Conformance };

// "node", "scalar", "table", "row", "column", "notification", "conformance".
std::string_view kind_name(MibObjectKind kind);

struct MibObject {
  std::string name;
  std::string module;
  std::string oid;  // dotted decimal arcs; empty for a value with no arcs
  std::vector<std::string> index;
  std::optional<std::string> syntax;
  std::optional<std::string> access;
  std::optional<std::string> units;
  std::optional<std::string> description;
  MibObjectKind kind = MibObjectKind::Node;
};

// Why a definition has no OID.
enum class UnresolvedCause {
  UndefinedParent,  // its parent is neither defined in the given sources nor a built-in root
  SubIdOutOfRange,  // an arc of its value is negative or beyond 32 bits (`sub_id`)
  TooManyArcs,      // its OID would hold more than kMaxOidArcs arcs (`arcs`)
  ParentCycle,      // its parent chain leads back to itself
  ChainTooDeep,     // it was met kMaxMibParentDepth or more parents above a definition being resolved
  UnderUnresolved,  // an ancestor has no OID (`ancestor`, the one unresolved for a cause of its own)
};

// A definition whose OID cannot be computed, and why.
// `parent` is the definition's own parent name; empty when its value
// starts with a number.
struct UnresolvedObject {
  std::string name;
  std::string module;
  std::string parent;
  UnresolvedCause cause = UnresolvedCause::UndefinedParent;
  std::string sub_id;    // SubIdOutOfRange: the arc as written ("-1", "4294967296")
  std::size_t arcs = 0;  // TooManyArcs: how many arcs the OID would hold
  std::string ancestor;  // UnderUnresolved: the nearest ancestor unresolved for a cause of its own
  bool operator==(const UnresolvedObject&) const = default;
};

// The line that reports `unresolved` to the user (mib.h lists them all).
std::string format_unresolved(const UnresolvedObject& unresolved);

struct MibSet {
  std::vector<std::string> modules;          // DEFINITIONS names, in order, repeats kept
  std::vector<MibObject> objects;            // sorted by OID, then name
  std::vector<UnresolvedObject> unresolved;  // in definition order
};

// Parent chains deeper than this make a definition unresolvable.
inline constexpr int kMaxMibParentDepth = 64;
// SNMP allows at most 128 sub-identifiers in an OID; a longer one is
// treated as unresolvable.
inline constexpr std::size_t kMaxOidArcs = 128;

// Reads every source, in order, and resolves the definitions against each
// other and the built-in roots. Never fails: text it cannot use yields no
// definitions, and definitions it cannot place are listed as unresolved.
// With MibDescriptions::Dropped no object has a description.
MibSet parse_mib_files(const std::vector<MibSource>& sources, MibDescriptions descriptions = MibDescriptions::Kept);

// Reads sources one at a time, so that a caller need not hold every text at
// once, then resolves them together: adding sources in order and finishing
// gives what parse_mib_files gives for them.
class MibSetBuilder {
 public:
  // `expected_bytes`, the sum of the texts' sizes when known beforehand,
  // lets the lists be allocated once.
  explicit MibSetBuilder(MibDescriptions descriptions = MibDescriptions::Kept, std::size_t expected_bytes = 0);

  // Nothing refers to `source` afterwards: it may be released once added.
  void add(const MibSource& source);
  MibSet finish() &&;

 private:
  void make_room(std::size_t text_bytes);

  MibDescriptions descriptions_;
  MibScan scan_;
  MibSet set_;                                                   // its objects: one per definition until finish()
  std::vector<std::pair<std::size_t, std::string>> augmenting_;  // definition, row it augments
  std::vector<MibToken> tokens_;                                 // the last source's
  std::string repaired_;                                         // the last source's text when it is not valid UTF-8
};

// Orders OIDs arc by arc as numbers; a proper prefix comes first.
bool oid_less(std::string_view a, std::string_view b);

// True when `oid` equals `base` or lies below it ("base." prefix).
bool oid_within(std::string_view oid, std::string_view base);

}  // namespace qm::mib
