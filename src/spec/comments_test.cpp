/*
 * Checks collect_document_comments on whole texts. It covers the entry path each comment above a
 * key or header is stored under, the comment after a value, and the trailing lines. It also checks
 * that CRLF line ends give the same result, that every form of value is skipped far enough to find
 * its comment, and that text the collector cannot follow gives an empty collection.
 */
#include <gtest/gtest.h>

#include "spec/comments.h"

namespace qm::spec {
namespace {

using Lines = std::vector<std::string>;

TEST(CollectComments, Placement) {
  // Several things are not kept: the comment on the [spec] header line, # inside the array, the
  // line inside the multi-line string, and the blanks after owner's value. #  note is trimmed only
  // at its ends. # one and # two attach to spec across the blank line, and [spec.stages.selector]
  // belongs to stage 1, the latest element.
  const std::string text =
      "# top\napiVersion = \"v1alpha1\"\n"
      "[metadata]\n  #  note  \nname = \"a\" # keep\nowner = \"o\"    \n"
      "# one\n\n# two\n[spec] # header comment\n# first key\nx = [\n  # inside\n  1,\n]  # after array\n"
      "y = { a = 1 } # after inline\n"
      "\"quoted.key\" = 'v' # q\n"
      "s = \"\"\"\n# not a comment\n\"\"\"\n"
      "# stage 0\n[[spec.stages]]\nname = \"a\"\n# stage 1\n[[spec.stages]]\n# key of stage 1\n"
      "name = \"b\"\n[spec.stages.selector]\n# label\nk = \"v\"\n"
      "# end\n";
  DocumentComments comments = collect_document_comments(text);
  EXPECT_EQ(comments.before, (std::map<EntryPath, Lines>{
                                 {{"apiVersion"}, {"# top"}},
                                 {{"metadata", "name"}, {"#  note"}},
                                 {{"spec"}, {"# one", "# two"}},
                                 {{"spec", "x"}, {"# first key"}},
                                 {{"spec", "stages", "0"}, {"# stage 0"}},
                                 {{"spec", "stages", "1"}, {"# stage 1"}},
                                 {{"spec", "stages", "1", "name"}, {"# key of stage 1"}},
                                 {{"spec", "stages", "1", "selector", "k"}, {"# label"}},
                             }));
  EXPECT_EQ(comments.after, (std::map<EntryPath, std::string>{
                                {{"metadata", "name"}, "# keep"},
                                {{"spec", "x"}, "# after array"},
                                {{"spec", "y"}, "# after inline"},
                                {{"spec", "quoted.key"}, "# q"},
                            }));
  EXPECT_EQ(comments.trailing, Lines{"# end"});
}

TEST(CollectComments, CrLfGivesTheSameLines) {
  const std::string lf = "# a\nk = 1 # b\n[t]\n# c\nv = 2\n# d\n";
  std::string crlf;
  for (char c : lf) {
    // Puts a carriage return before each line feed.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(collect_document_comments(crlf), collect_document_comments(lf));
  // Guards against both sides being empty, which would let the equality above pass without
  // checking anything.
  EXPECT_FALSE(collect_document_comments(lf).empty());
}

TEST(CollectComments, CommentAfterTheLastKeyIsTrailing) {
  // # last is followed by no key or header, so it is trailing rather than a before comment.
  DocumentComments comments = collect_document_comments("[t]\nk = 1\n# last\n");
  EXPECT_EQ(comments.trailing, Lines{"# last"});
  EXPECT_TRUE(comments.before.empty());
}

// The comment after a value is found whatever the value's form, a
// date-time with a blank between date and time included.
TEST(CollectComments, CommentAfterEveryFormOfValue) {
  const std::vector<std::string> values = {
      "1",
      "-1_000",
      "1.5e3",
      "inf",
      "true",
      "'lit'",
      "\"a#b\"",
      "'''\nx\n'''",
      "[1, [2]]",
      "{ a = { b = 1 } }",
      "1979-05-27T07:32:00Z",
      "1979-05-27 07:32:00Z",
      "1979-05-27 07:32:00.5+01:00",
      "1979-05-27",
      "07:32:00",
  };
  for (const std::string& value : values) {
    // z = 1 follows, so a comment left unattached to k would show up as a before comment of z.
    DocumentComments comments = collect_document_comments("k = " + value + "  # c\nz = 1\n");
    EXPECT_EQ(comments.after, (std::map<EntryPath, std::string>{{{"k"}, "# c"}})) << value;
    EXPECT_TRUE(comments.before.empty()) << value;
  }
}

TEST(CollectComments, UnfollowableTextGivesNothing) {
  // Each text's # c was already collected when the failure came, yet the result is empty.
  EXPECT_TRUE(collect_document_comments("# c\nk = \"unterminated\n").empty());
  EXPECT_TRUE(collect_document_comments("# c\n= 1\n").empty());
}

}  // namespace
}  // namespace qm::spec
