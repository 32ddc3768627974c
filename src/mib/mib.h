#pragma once
// The MIB translator: reads SNMP MIB modules (SMIv1 and SMIv2) into objects
// with numeric OIDs, selects objects by name and renders Telegraf SNMP
// input options for them.
//
// A caller reads each file itself (as UTF-8, invalid bytes replaced; files
// above kMaxMibSourceBytes are best refused) and hands the texts over:
//
//   std::vector<MibSource> sources = {{"IF-MIB.txt", text}, ...};
//   MibSet set = parse_mib_files(sources);              // never fails
//   // or one source at a time, none of them kept:
//   MibSetBuilder builder(MibDescriptions::Dropped);    // no descriptions wanted
//   builder.add(source); ...; MibSet set = std::move(builder).finish();
//   for (const UnresolvedObject& u : set.unresolved) ... // name, module, parent
//   std::vector<const MibObject*> chosen = select_mib_objects(set, names);
//   std::string toml = render_telegraf_snmp_toml(set, names, "inputs.snmp");
//
// select_mib_objects and render_telegraf_snmp_toml throw UnknownObjects, a
// core::UsageError whose message is format_unknown_objects(names). The
// selected pointers refer into `set`. kind_name gives an object kind's text.
//
// Each unresolved definition is reported by format_unresolved, one line
// naming the definition, its module and why it has no OID:
//   unresolved: linkUp (IF-MIB) is under snmpTraps, which no given file defines
//   unresolved: bBig (B-MIB) has the sub-identifier 4294967296, outside 0..4294967295
//       (an arc of its value, as written, is negative or beyond 32 bits: "-1"
//       is refused, not read as 1)
//   unresolved: c122 (C-MIB) would have an OID of 129 sub-identifiers, more than 128
//   unresolved: a (A-MIB) is under b, on a cycle of parents
//   unresolved: c1 (C-MIB) is under system, in a chain of parents more than 64 deep
//       (it was met 64 parents above a definition being resolved, and then
//       stays unresolved for the whole set)
// and a definition below one of these, which has no OID for that reason only:
//   unresolved: bBigTable (B-MIB) is under bBig, which could not be resolved
//   unresolved: bBigCount (B-MIB) is under bBigTable, below bBig, which could not be resolved
//       (its parent, then the nearest ancestor that has a line of the kinds above)
#include "mib/clauses.h"
#include "mib/definitions.h"
#include "mib/mib_set.h"
#include "mib/roots.h"
#include "mib/select.h"
#include "mib/telegraf.h"
#include "mib/tokenizer.h"
