#pragma once
// A Journey spec file named on the command line (`journey try FILE`,
// `journey explore start --journey FILE`), read and checked locally before
// anything is sent.
//
// The spec path is the path under which the spec knows the file: inside a
// working copy, the file's path below the working-copy root (both paths
// normalised lexically, components joined with "/"); outside one, or for a
// file outside the root, "journeys/" and the file's last component as typed.
//
//   (root /w, current /w/journeys)  try login.toml      -> "journeys/login.toml"
//   (no working copy)               try /tmp/layer.toml  -> "journeys/layer.toml"
//
// Failures, all plain errors (exit status 1):
//   "{full path}: {system error}"          the file cannot be read, or is not UTF-8
//   the working copy's error               its base record cannot be read
//   "{FILE}: {message}; {message}"         the spec checks' findings, FILE as typed
//   "{FILE} is a {Kind}, not a Journey"    another kind of spec file
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "spec/secret_journey_records.h"

namespace qm::commands {

struct LoadedJourney {
  std::string spec_path;
  std::string text;  // exactly as read
  spec::Journey journey;
};

LoadedJourney load_journey_file(CommandContext& ctx, std::string_view file);

}  // namespace qm::commands
