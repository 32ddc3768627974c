#include "mib/mib_set.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>

#include "mib/clauses.h"
#include "mib/resolver.h"
#include "mib/roots.h"
#include "mib/text.h"

namespace qm::mib {

namespace {

using detail::Arcs;

std::string arcs_text(const Arcs& arcs) {
  std::string text;
  for (std::uint32_t arc : arcs) {
    if (!text.empty()) text += '.';
    text += std::to_string(arc);
  }
  return text;
}

MibObjectKind kind_of(const MibDefinition& def, const MibClauses& clauses) {
  const std::string_view macro = def.macro;
  if (macro == "OBJECT-TYPE") {
    if (clauses.syntax && clauses.syntax->starts_with("SEQUENCE OF")) return MibObjectKind::Table;
    if (!clauses.index.empty() || !clauses.augments.empty()) return MibObjectKind::Row;
    return MibObjectKind::Scalar;
  }
  if (macro == "NOTIFICATION-TYPE" || macro == "TRAP-TYPE") return MibObjectKind::Notification;
  if (macro == "OBJECT-GROUP" || macro == "NOTIFICATION-GROUP" || macro == "MODULE-COMPLIANCE" ||
      macro == "AGENT-CAPABILITIES")
    return MibObjectKind::Conformance;
  return MibObjectKind::Node;
}

// The object as its definition's body gives it, before its OID is known;
// the row its AUGMENTS clause names goes to `augmented`.
MibObject object_of(const MibDefinition& def, MibDescriptions descriptions, std::optional<std::string>& augmented) {
  MibClauses clauses = read_mib_clauses(def.body, descriptions);
  MibObject object;
  object.kind = kind_of(def, clauses);
  object.name = def.name;
  object.module = def.module;
  object.index = std::move(clauses.index);
  object.syntax = std::move(clauses.syntax);
  object.access = std::move(clauses.access);
  object.units = std::move(clauses.units);
  object.description = std::move(clauses.description);
  if (!clauses.augments.empty()) augmented = std::move(clauses.augments.front());
  return object;
}

// Rows get their index lists (through AUGMENTS where given); objects of
// plain scalar kind directly below a row become columns. `parents` holds
// each object's parent name.
void assign_rows_and_columns(std::vector<MibObject>& objects,
                             const std::vector<const std::optional<std::string>*>& parents,
                             const std::map<std::string, std::string>& augments) {
  std::unordered_map<std::string, std::vector<std::string>> index_map;
  for (const MibObject& object : objects) {
    if (object.kind == MibObjectKind::Row) index_map[object.name] = object.index;
  }
  for (const auto& [row, augmented] : augments) {
    auto it = index_map.find(augmented);
    std::vector<std::string> index = it == index_map.end() ? std::vector<std::string>{} : it->second;
    index_map.insert_or_assign(row, std::move(index));
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    MibObject& object = objects[i];
    if (object.kind == MibObjectKind::Scalar && *parents[i] && index_map.contains(**parents[i])) {
      object.kind = MibObjectKind::Column;
    } else if (object.kind == MibObjectKind::Row) {
      object.index = index_map[object.name];
    }
  }
}

// Moves objects[order[k]] to position k for every k, following the cycles
// of the permutation so that no second list of objects is needed.
void apply_order(std::vector<MibObject>& objects, std::vector<std::size_t> order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    MibObject held = std::move(objects[start]);
    std::size_t k = start;
    while (order[k] != start) {
      const std::size_t from = order[k];
      objects[k] = std::move(objects[from]);
      order[k] = k;
      k = from;
    }
    objects[k] = std::move(held);
    order[k] = k;
  }
}

}  // namespace

std::string_view kind_name(MibObjectKind kind) {
  switch (kind) {
    case MibObjectKind::Node: return "node";
    case MibObjectKind::Scalar: return "scalar";
    case MibObjectKind::Table: return "table";
    case MibObjectKind::Row: return "row";
    case MibObjectKind::Column: return "column";
    case MibObjectKind::Notification: return "notification";
    case MibObjectKind::Conformance: return "conformance";
  }
  return "node";
}

MibSet parse_mib_files(const std::vector<MibSource>& sources, MibDescriptions descriptions) {
  std::size_t bytes = 0;
  for (const MibSource& source : sources) bytes += source.text.size();
  MibSetBuilder builder(descriptions, bytes);
  for (const MibSource& source : sources) builder.add(source);
  return std::move(builder).finish();
}

MibSetBuilder::MibSetBuilder(MibDescriptions descriptions, std::size_t expected_bytes) : descriptions_(descriptions) {
  make_room(expected_bytes);
}

// Real modules hold about one definition in 700 bytes. Room for one in 128
// spares most copies of growing lists; room never written to takes address
// space only, not memory.
void MibSetBuilder::make_room(std::size_t text_bytes) {
  const std::size_t wanted = scan_.definitions.size() + text_bytes / 128;
  if (wanted <= scan_.definitions.capacity()) return;
  const std::size_t capacity = std::max(wanted, 2 * scan_.definitions.capacity());
  scan_.definitions.reserve(capacity);
  set_.objects.reserve(capacity);
}

void MibSetBuilder::add(const MibSource& source) {
  // Bodies view the tokens and tokens the text, so the bodies are read here,
  // before the next source is tokenized into the same list.
  make_room(source.text.size());
  tokenize_mib_text(detail::valid_utf8(source.text, repaired_), tokens_);
  const std::size_t first = scan_.definitions.size();
  scan_mib_tokens(source.name, tokens_, scan_);
  for (std::size_t i = first; i < scan_.definitions.size(); ++i) {
    std::optional<std::string> augmented;
    set_.objects.push_back(object_of(scan_.definitions[i], descriptions_, augmented));
    if (augmented) augmenting_.emplace_back(i, std::move(*augmented));
    scan_.definitions[i].body = {};
  }
}

MibSet MibSetBuilder::finish() && {
  set_.modules = std::move(scan_.modules);

  // set_.objects holds one object per definition; the resolved ones move to
  // the front, in definition order.
  detail::Resolver resolver(scan_.definitions, scan_.imports);
  std::vector<const Arcs*> arcs;
  std::vector<const std::optional<std::string>*> parents;
  std::vector<bool> resolved(scan_.definitions.size());
  for (std::size_t index = 0; index < scan_.definitions.size(); ++index) {
    const MibDefinition& def = scan_.definitions[index];
    const std::optional<Arcs>& oid = resolver.resolve(index);
    if (!oid) {
      set_.unresolved.push_back(resolver.unresolved(index));
      continue;
    }
    resolved[index] = true;
    MibObject& object = set_.objects[arcs.size()];
    if (arcs.size() != index) object = std::move(set_.objects[index]);
    object.oid = arcs_text(*oid);
    arcs.push_back(&*oid);
    parents.push_back(&def.parent);
  }
  set_.objects.resize(arcs.size());
  std::map<std::string, std::string> augments;
  for (auto& [index, row] : augmenting_) {
    if (resolved[index]) augments.insert_or_assign(scan_.definitions[index].name, std::move(row));
  }
  assign_rows_and_columns(set_.objects, parents, augments);

  std::vector<std::size_t> order(set_.objects.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (*arcs[a] != *arcs[b]) return *arcs[a] < *arcs[b];
    return set_.objects[a].name < set_.objects[b].name;
  });
  apply_order(set_.objects, std::move(order));
  return std::move(set_);
}

bool oid_less(std::string_view a, std::string_view b) { return oid_arcs(a) < oid_arcs(b); }

bool oid_within(std::string_view oid, std::string_view base) {
  if (oid == base) return true;
  return oid.size() > base.size() && oid.starts_with(base) && oid[base.size()] == '.';
}

}  // namespace qm::mib
