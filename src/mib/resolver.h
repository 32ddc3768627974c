#pragma once
// Resolution of definitions to numeric OIDs, and why a definition has none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mib/definitions.h"
#include "mib/mib_set.h"
#include "mib/roots.h"

namespace qm::mib::detail {

using Arcs = std::vector<std::uint32_t>;

// Resolves definitions to OID arcs, remembering every answer (unresolvable
// ones included). Module sets repeat names (UCD-SNMP-MIB and KEEPALIVED-MIB
// both define `version`), so a definition's parent name is looked up first
// among its own module's definitions, then in the module its IMPORTS name
// for it (when that module is given), then among the built-in roots, and
// only then among all definitions, the last of a name winning.
//
// A walk up the parents stops at kMaxMibParentDepth; a definition met that
// far up stays unresolvable for every later walk too.
class Resolver {
 public:
  Resolver(const std::vector<MibDefinition>& definitions, const std::vector<MibImport>& imports);

  // The OID of definitions_[index], or nothing.
  const std::optional<Arcs>& resolve(std::size_t index) { return resolve_at(index).arcs; }

  // Why definitions_[index] has no OID; only after resolve gave nothing.
  UnresolvedObject unresolved(std::size_t index) const;

 private:
  struct Memo {
    enum class State { Open, Walking, Done } state = State::Open;
    std::optional<Arcs> arcs;
    bool on_cycle = false;
    UnresolvedCause cause = UnresolvedCause::UndefinedParent;
    std::size_t arcs_wanted = 0;  // TooManyArcs
    std::size_t ancestor = 0;     // UnderUnresolved
  };

  // What `name` means inside `module`: a definition's index, a root, or neither.
  struct Target {
    std::optional<std::size_t> definition;
    const MibRoot* root = nullptr;
  };

  using NameMap = std::unordered_map<std::string_view, std::size_t>;

  static std::optional<std::size_t> find_in(const std::unordered_map<std::string_view, NameMap>& map,
                                            std::string_view module, std::string_view name);
  Target lookup(std::string_view module, std::string_view name) const;
  const Memo& resolve_at(std::size_t index);
  void resolve_definition(std::size_t index, Memo& memo);

  const std::vector<MibDefinition>& definitions_;
  std::unordered_map<std::string_view, NameMap> by_module_;
  NameMap by_name_;
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::string_view>> imported_from_;
  std::vector<Memo> memo_;
  std::vector<std::size_t> walk_;  // the definitions being resolved, nearest the start of the walk first
};

}  // namespace qm::mib::detail
