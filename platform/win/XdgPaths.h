#pragma once

// Where this system keeps per-user files, following the XDG base folders as the
// environment gives them at the time of the call.

#include <string>

namespace pixvane::xdg {

// $XDG_CONFIG_HOME (or ~/.config) + "/Talvex/Pixvane": the registry store and
// the data-protection key.
std::string ProfileFolder();

// $XDG_DATA_HOME (or ~/.local/share): the user's local application data.
std::string LocalDataFolder();

// The folder of the running executable, ending in '/'.
std::string ModuleFolder();

}  // namespace pixvane::xdg
