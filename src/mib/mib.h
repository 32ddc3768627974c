#pragma once
// The MIB translator: reads SNMP MIB modules (SMIv1 and SMIv2) into objects
// with numeric OIDs, selects objects by name and renders Telegraf SNMP
// input options for them.
//
//   MibSet set = parse_mib_files(sources);             // never fails
//   auto chosen = select_mib_objects(set, names);      // throws UnknownObjects
//   std::string toml = render_telegraf_snmp_toml(set, names, "inputs.snmp");
#include "mib/clauses.h"
#include "mib/definitions.h"
#include "mib/mib_set.h"
#include "mib/roots.h"
#include "mib/select.h"
#include "mib/telegraf.h"
#include "mib/tokenizer.h"
