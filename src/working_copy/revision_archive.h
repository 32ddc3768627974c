#pragma once
// A revision archive (a gzip-compressed tar archive of one revision's spec
// files, as the server sends it) turned into a spec tree in memory. Nothing
// is written: the tree goes to the working copy's writers afterwards.
#include <string_view>

#include "archive/archive.h"
#include "working_copy/spec_tree.h"

namespace qm::working_copy {

// The regular files of the archive by name; other entries are skipped
// without a look at their names. Every name must pass the spec path rule
// as it stands ("./a.toml" fails): else "archive contains an invalid path
// {name}" (a name with control characters shown in its quoted form). A
// content that is not UTF-8 fails with "archive entry {name} is not valid
// UTF-8"; a later entry of the same name replaces an earlier one. The
// limits bound the decompressed size, the entries and each entry's size.
// The first failure ends the unpacking; no partial tree comes back.
SpecTree unpack_spec_archive(std::string_view bytes, const archive::Limits& limits = {});

}  // namespace qm::working_copy
