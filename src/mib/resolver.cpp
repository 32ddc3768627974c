/*
 * Computes each definition's OID arcs by following its parent name up to a built-in root or a
 * value with no parent, memoizing every result so that each definition is walked once. lookup
 * chooses the definition a parent name means, and resolve_at keeps the current walk so it can find
 * cycles of parents and cut walks deeper than kMaxMibParentDepth. A definition left without arcs
 * keeps its cause in its memo; unresolved turns that into an UnresolvedObject, and
 * format_unresolved turns that into the user's line.
 */
#include "mib/resolver.h"

#include <algorithm>

#include <fmt/format.h>

namespace qm::mib {

namespace detail {

// Later entries overwrite earlier ones, so by_name_ holds the last definition of each name in the
// whole set, and by_module_ holds the last one within each module.
Resolver::Resolver(const std::vector<MibDefinition>& definitions, const std::vector<MibImport>& imports)
    : definitions_(definitions), memo_(definitions.size()) {
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    by_module_[definitions[i].module][definitions[i].name] = i;
    by_name_[definitions[i].name] = i;
  }
  for (const MibImport& import : imports) imported_from_[import.module][import.name] = import.from;
  // resolve_definition stops a walk once it holds more than kMaxMibParentDepth entries, so it
  // never grows past kMaxMibParentDepth + 1.
  walk_.reserve(kMaxMibParentDepth + 1);
}

std::optional<std::size_t> Resolver::find_in(const std::unordered_map<std::string_view, NameMap>& map,
                                             std::string_view module, std::string_view name) {
  const auto in_module = map.find(module);
  if (in_module == map.end()) return std::nullopt;
  const auto it = in_module->second.find(name);
  if (it == in_module->second.end()) return std::nullopt;
  return it->second;
}

// A module's own definition comes first, then that of the module the name is imported from, then a
// built-in root, then the last definition anywhere; an empty Target means the name is undefined.
Resolver::Target Resolver::lookup(std::string_view module, std::string_view name) const {
  if (auto own = find_in(by_module_, module, name)) return {own, nullptr};
  if (auto from = imported_from_.find(module); from != imported_from_.end()) {
    if (auto it = from->second.find(name); it != from->second.end()) {
      if (auto imported = find_in(by_module_, it->second, name)) return {imported, nullptr};
    }
  }
  if (const MibRoot* root = find_mib_root(name)) return {std::nullopt, root};
  if (auto it = by_name_.find(name); it != by_name_.end()) return {it->second, nullptr};
  return {};
}

// Memos go from Open to Walking to Done, so each definition is resolved once and later callers get
// the stored result.
const Resolver::Memo& Resolver::resolve_at(std::size_t index) {
  Memo& memo = memo_[index];
  if (memo.state == Memo::State::Walking) {
    // Met again on its own walk: every definition from it to the last one
    // reached lies on a cycle of parents. Each parent name leads to one
    // definition only, so nothing else can bring a walk back.
    const auto from = std::find(walk_.begin(), walk_.end(), index);
    for (auto it = from; it != walk_.end(); ++it) memo_[*it].on_cycle = true;
  }
  if (memo.state != Memo::State::Open) return memo;
  memo.state = Memo::State::Walking;
  walk_.push_back(index);
  resolve_definition(index, memo);
  walk_.pop_back();
  memo.state = Memo::State::Done;
  return memo;
}

void Resolver::resolve_definition(std::size_t index, Memo& memo) {
  const MibDefinition& def = definitions_[index];
  // Checked before depth and parent, so an out-of-range arc is reported even when the parent is
  // missing.
  if (!def.bad_sub_id.empty()) {
    memo.cause = UnresolvedCause::SubIdOutOfRange;
    return;
  }
  // The definition is then 64 parents above where the walk began. The cause is memoized, so it
  // stays unresolved even for walks that would start closer to it.
  if (walk_.size() > kMaxMibParentDepth) {
    memo.cause = UnresolvedCause::ChainTooDeep;
    return;
  }
  Arcs arcs;
  if (def.parent) {
    const Target target = lookup(def.module, *def.parent);
    if (target.root) {
      arcs = oid_arcs(target.root->oid);
    } else if (target.definition) {
      const Memo& base = resolve_at(*target.definition);
      if (!base.arcs) {
        if (memo.on_cycle) {
          memo.cause = UnresolvedCause::ParentCycle;
        } else {
          memo.cause = UnresolvedCause::UnderUnresolved;
          // Skipping past ancestors that are themselves UnderUnresolved keeps the one that failed
          // for a cause of its own, so everything below a break names it.
          memo.ancestor = base.cause == UnresolvedCause::UnderUnresolved ? base.ancestor : *target.definition;
        }
        return;
      }
      arcs = *base.arcs;
    } else {
      memo.cause = UnresolvedCause::UndefinedParent;
      return;
    }
  }
  // With no parent, arcs is empty and the value's own sub-identifiers form the whole OID.
  if (arcs.size() + def.sub_ids.size() > kMaxOidArcs) {
    memo.cause = UnresolvedCause::TooManyArcs;
    memo.arcs_wanted = arcs.size() + def.sub_ids.size();
    return;
  }
  arcs.insert(arcs.end(), def.sub_ids.begin(), def.sub_ids.end());
  memo.arcs = std::move(arcs);
}

UnresolvedObject Resolver::unresolved(std::size_t index) const {
  const MibDefinition& def = definitions_[index];
  const Memo& memo = memo_[index];
  UnresolvedObject entry{def.name, def.module, def.parent.value_or(""), memo.cause};
  switch (memo.cause) {
    case UnresolvedCause::SubIdOutOfRange: entry.sub_id = def.bad_sub_id; break;
    case UnresolvedCause::TooManyArcs: entry.arcs = memo.arcs_wanted; break;
    case UnresolvedCause::UnderUnresolved: entry.ancestor = definitions_[memo.ancestor].name; break;
    default: break;
  }
  return entry;
}

}  // namespace detail

std::string format_unresolved(const UnresolvedObject& u) {
  switch (u.cause) {
    case UnresolvedCause::UndefinedParent:
      return fmt::format("unresolved: {} ({}) is under {}, which no given file defines", u.name, u.module, u.parent);
    case UnresolvedCause::SubIdOutOfRange:
      return fmt::format("unresolved: {} ({}) has the sub-identifier {}, outside 0..4294967295", u.name, u.module,
                         u.sub_id);
    case UnresolvedCause::TooManyArcs:
      return fmt::format("unresolved: {} ({}) would have an OID of {} sub-identifiers, more than {}", u.name, u.module,
                         u.arcs, kMaxOidArcs);
    case UnresolvedCause::ParentCycle:
      return fmt::format("unresolved: {} ({}) is under {}, on a cycle of parents", u.name, u.module, u.parent);
    case UnresolvedCause::ChainTooDeep:
      return fmt::format("unresolved: {} ({}) is under {}, in a chain of parents more than {} deep", u.name, u.module,
                         u.parent, kMaxMibParentDepth);
    case UnresolvedCause::UnderUnresolved:
      if (u.ancestor == u.parent) {
        return fmt::format("unresolved: {} ({}) is under {}, which could not be resolved", u.name, u.module, u.parent);
      }
      return fmt::format("unresolved: {} ({}) is under {}, below {}, which could not be resolved", u.name, u.module,
                         u.parent, u.ancestor);
  }
  return {};
}

}  // namespace qm::mib
