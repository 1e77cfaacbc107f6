// Saved profiles on the command line: where they are, and the options a
// command adds to use one.
#pragma once

#include "core/profile_store.h"

#include <QString>
#include <optional>

class TCliCommandLine;

// Adds --profile NAME and --settings-folder DIR to the command line.
void AddProfileOptions(TCliCommandLine& cli);

// The profiles of the settings folder (--settings-folder, else the window's:
// beside the program when it is not installed and can be written, else the
// per-user configuration folder), with the asset sets as built-in profiles.
TProfileStore CliProfileStore(TCliCommandLine& cli);

// The profile named by --profile: none when the option is not given, else
// the profile of Page, or a usage error printed (*failed set).
std::optional<Profile> CliChosenProfile(TCliCommandLine& cli, const QString& page, bool* failed);
