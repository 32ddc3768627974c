#pragma once
// The evidence of a journey try that the reply carries inline, written to a
// directory the user chose (`journey try --out DIR`).
//
// Each element of the reply's "evidence" array names its file with "part"
// and carries the content as "data" (standard base64, decoded strictly,
// strict_base64.h) and a readable rendering as "text":
//   {"part": "step-02.json", "data": "eyJ...", "text": "..."}
//     -> DIR/step-02.json (the decoded bytes) and DIR/step-02.txt (the text)
//   {"part": "a/b/shot.png", "data": "iVBO..."}  -> DIR/shot.png
// Then DIR/result.json: the reply with every written "data" and "text"
// removed (an absent "evidence" shown as null), pretty JSON and a line end.
//
// Every file lands directly inside DIR: a part name counts only by its last
// component ("/" and "\" both separate), and an element whose last
// component is empty, ".", ".." or holds a NUL character is skipped whole
// (nothing written, the element unchanged in result.json). Files are
// created or replaced whole; one that cannot be written ends the operation
// with the system's error, the files before it staying in place (result.json,
// written last, is then missing). A "data" that is not valid base64 fails
// with "evidence {part}: invalid base64: ...".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/files.h"

namespace qm::commands {

// The written paths, DIR/result.json first, the others in the order written.
// The reply must be a JSON object (else the error "the server's reply is not
// a JSON object"); it is not changed.
std::vector<std::filesystem::path> write_run_evidence(platform::FileSystem& files, const std::filesystem::path& dir,
                                                      const core::Json& reply);

// The file name of an evidence part: its last component, or nothing when
// that cannot name a file inside the directory.
std::optional<std::string> evidence_part_file_name(std::string_view part);

// A path as a JSON string; a path that is not UTF-8 fails with "path contains
// invalid UTF-8 characters".
std::string path_json_text(const std::filesystem::path& path);

// The error of a reply that must be a JSON object but is none.
core::Error reply_not_object_error();

}  // namespace qm::commands
