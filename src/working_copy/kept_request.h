#pragma once
// The request that makes a change set, kept in `.quillmesh/submit.json`
// from before it is first sent until the change set it makes is recorded.
//
// The server makes a change set once per idempotency key: a create sent
// again with the key of the first answers the change set that one made.
// So `changeset submit` keeps its create request (key and body) before it
// sends it, and drops it once the base record names the change set made,
// or once the server refuses it as it stands at its very first sending: a
// 4xx reply other than 408 and 429 to that says that nothing was made (and
// that the same request would be refused again). A run that fails or is killed in between (the reply
// lost, any other error reply, the record not written, kill -9) leaves it
// behind, and the next submit sends it again, unchanged, rather than make
// a second change set. Other error replies prove nothing: a 500 may come
// after the change set was made, a gateway's 502 or 504 while the server
// goes on with the request, and a 503, 408 or 429 may be a proxy's, or
// answer an attempt after an earlier one made the change set and lost its
// reply.
//
//   {
//     "body": {
//       "base_revision": 12,
//       "changes": [
//         {
//           "content": "apiVersion = \"v1alpha1\"\n…",
//           "path": "layers/web.toml"
//         }
//       ],
//       "external_ref": null,
//       "title": "Raise the interval"
//     },
//     "idempotency_key": "0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5f6",
//     "recorded_change_set": null,
//     "version": 1
//   }
//
// The body is sent as the compact text of that value, which is the text
// the first request carried: the writer puts members in name order and
// numbers and strings in one form, read or made.
//
// "recorded_change_set" is the id of the change set the base record named
// when the request was kept (null when it named none): once the record
// names another, the request has been answered and recorded (a run killed
// after the record and before the drop), and the kept request is stale.
// It is never sent again then: servers forget idempotency keys after a
// while, and the change set is known already.
//
// The file is written whole (a temporary file renamed over it, synced),
// behind the link guard of the base; settle_base removes the temporary
// files of an interrupted write and leaves the kept request alone. It is
// checked whole when it is read: at most kMaxKeptRequestBytes, no field
// unknown or missing, the key in the form the program makes, the body an
// object. Anything else fails with "reading {path}: {why}" and a line
// that says what the user can do.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "platform/files.h"

namespace qm::working_copy {

// The name of the kept request, in `.quillmesh`.
inline constexpr std::string_view kKeptRequestName = "submit.json";

// `<root>/.quillmesh/submit.json`.
std::filesystem::path kept_request_path(const std::filesystem::path& root);

// The largest kept request that is written and read. The body holds the
// text of every changed file; a change set far beyond a spec's size fails
// before it is sent ("writing {path}: larger than {limit} bytes").
inline constexpr std::size_t kMaxKeptRequestBytes = std::size_t{256} * 1024 * 1024;

struct KeptRequest {
  // A UUID version 4 in its hyphenated lower-case form.
  std::string idempotency_key;
  // The JSON body of the create request: an object.
  core::Json body;
  // The id of the change set the base record named when the request was
  // kept; nothing when it named none.
  std::optional<std::string> recorded_change_set;

  bool operator==(const KeptRequest&) const = default;
};

// Writes the request whole, replacing a kept one ("writing {path}: …").
void keep_request(platform::FileSystem& files, const std::filesystem::path& root, const KeptRequest& request);

// The kept request below `root` as written and checked, or nothing when
// there is none.
std::optional<KeptRequest> read_kept_request(platform::FileSystem& files, const std::filesystem::path& root);

// Removes the kept request ("removing {path}: …"); none there is fine.
void drop_kept_request(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace qm::working_copy
