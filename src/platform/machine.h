#pragma once
// What the program tells a server about the machine it runs on: its host
// name and the platform this build of the program is for.
#include <string>
#include <string_view>

namespace qm::platform {

// The machine's host name as the system reports it. Fails with the system's
// message when it cannot be read.
std::string machine_host_name();

// The operating system and processor this build runs on, in the words an
// agent enrollment uses: "linux", "macos", "windows"; "x86_64", "aarch64".
std::string_view build_os_name();
std::string_view build_arch_name();

}  // namespace qm::platform
