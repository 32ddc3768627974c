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
#include "mib/clauses.h"
#include "mib/definitions.h"
#include "mib/mib_set.h"
#include "mib/roots.h"
#include "mib/select.h"
#include "mib/telegraf.h"
#include "mib/tokenizer.h"
