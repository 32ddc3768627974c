/*
 * Tests require_working_copy on an in-memory file system, both where no working copy is found and
 * where the search climbs to one.
 */
#include "commands/framework/working_copy_access.h"

#include <gtest/gtest.h>

#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using platform::testing::MemoryFileSystem;
using testing::error_of;

// Nothing above /nothing/here has a base record, which gives the plain error. From /w/layers the
// search climbs to /w and reads revision 12 from its base.json.
TEST(RequireWorkingCopy, FoundFromTheCurrentDirectoryOrAnError) {
  MemoryFileSystem files;
  files.add_directory("/nothing/here");
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 12})");
  files.add_directory("/w/layers");
  testing::TestContext t;
  t.ctx.system.files = &files;
  t.ctx.working_dir = "/nothing/here";
  EXPECT_EQ(error_of([&] { require_working_copy(t.ctx); }), "not in a working copy (run `quillctl spec pull` first)");

  t.ctx.working_dir = "/w/layers";
  const working_copy::WorkingCopy found = require_working_copy(t.ctx);
  EXPECT_EQ(found.root, "/w");
  EXPECT_EQ(found.base.revision, 12);
}

}  // namespace
}  // namespace qm::commands
