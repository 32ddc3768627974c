#pragma once
// `quillctl changeset submit`: publishes the working copy's local changes as
// a change set, has the server validate it, and submits it for review.
//
// The working copy remembers its change set in its base record, so that
// later submits update the same one: bring it onto the working copy's base
// revision, replace its files (a file the change set still holds but the
// working copy no longer changes is set back to its base text, or removed),
// update its title and reference, validate, submit. A recorded change set
// that the server reports as merged or closed, or no longer knows, is not
// reused: a new one is created and recorded instead.
//
// A create is kept in the working copy (`.quillmesh/submit.json`,
// working_copy/kept_request.h) with the idempotency key it is sent with,
// before it is first sent, and dropped once the base record names the
// change set it made. A run that stops in between (the reply lost on every
// attempt, an error reply that does not say nothing was made, a reply that
// does not read or is no change set, a record that cannot be written, a
// kill) leaves it behind, and the next submit sends it first, unchanged
// and with the same key: the server answers the change set it made (or
// makes it now), which is recorded, and the run goes on as for an open
// change set. So however often a submit fails, one change set is made.
//
// Only a reply that refuses the request as it stands (a 4xx other than 408
// and 429), answering the first attempt of its first sending, says that
// nothing was made: the request is dropped, and the error ends the run. A
// refusal of a retry, or of a later run's sending, may follow an attempt
// that made the change set: the request stays kept, and the line under the
// error says how to let it go. Any other error reply proves nothing: a 500 may come
// after the change set was made, a gateway's 502 or 504 while the server
// goes on with the request, and a 503, 408 or 429 may be a proxy's, or
// answer a request whose earlier attempt made the change set and lost its
// reply. Such a reply, no reply, and one that does not read keep the
// request, and the error says so on a line under it (after the server's
// diagnostics): "the create is kept in {root}/.quillmesh/submit.json: the
// next `quillctl changeset submit` sends it again, so that the server
// makes no second change set".
//
// A kept request that the record has moved past (a run killed after it
// recorded the change set, before it dropped the request) is dropped
// unsent.
//
// Requests, strictly one after another. A kept create first, when there is
// one. New: create, validate, (polls), fetch, submit. Open: lookup, rebase
// (when the bases differ), list files, update files (when there are
// changes), update title and reference (when they differ), fetch,
// validate, (polls), fetch, submit. --no-wait stops after validate. The
// base record is written once the change set is known (before validation)
// and again after the submit; a create, update or fetch reply that is not
// a change set (an object with a non-empty string id and an integer
// number) fails the command before that ("no change set in {reply}"),
// leaving the record as it was.
//
// Exit status 3 when the change set did not pass validation (nothing is
// submitted then). Failures: "nothing to submit: the working copy has no
// changes" and "nothing to submit: CS-{n} has no changes against r{rev}"
// (usage errors), "validation failed to run: {detail}", and, when the
// record cannot be written after the server made the change set, "CS-{n}
// was made on the server, but not recorded in the working copy: {why}"
// with the line "the next `quillctl changeset submit` records it".
#include "commands/framework/context.h"
#include "commands/workcopy/changeset_args.h"

namespace qm::commands {

// The title is the --message, the reference --ref.
int run_changeset_submit(const ChangesetSubmit& args, CommandContext& ctx);

}  // namespace qm::commands
