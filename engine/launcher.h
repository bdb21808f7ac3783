// The launcher for file managers and binfmt_misc (`basrt-launch FILE`):
// a file carrying a program image runs through the engine; any other
// Windows executable goes to Wine when it is installed; anything else is
// refused. Registering ours therefore never breaks other executables.
#pragma once
#include <string>

namespace bas {

// The name the engine answers to as the launcher (a link to basrt).
inline constexpr const char* kLauncherName = "basrt-launch";

enum class Launch { Image, Wine, Refuse };

// What the launcher does with `path`, given whether `wine` is installed.
Launch launchDecision(const std::string& path, bool wineInstalled);

// True when a program named `name` is found on PATH.
bool onPath(const std::string& name);

}  // namespace bas
