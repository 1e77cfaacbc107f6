// Operating-system services the rest of the program needs, behind one header.
// This file set is the Linux implementation; another platform supplies its own.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// Full path of the running executable (resolved through /proc/self/exe).
QString ExecutablePath();
// Folder of the running executable, without a trailing separator.
QString ExecutableDir();
// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. No trailing separator; empty when neither is known.
QString UserConfigFolder();
// Milliseconds of a steady clock, wrapping at 32 bits like a tick count.
std::uint32_t TickCount();
// Creates Path only if it does not exist (O_CREAT|O_EXCL). Returns an open
// descriptor, or -1 with errno set.
int CreateExclusive(const QString& path, int mode = 0644);
// The system's message for an errno value.
QString ErrorText(int err);

}  // namespace platform
