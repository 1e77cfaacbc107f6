// MachineIdentifier: one identifier per computer, the same for every user
// and run, as a GUID text of 36 characters (8-4-4-4-12 hex digits).
#pragma once

#include <QString>

struct MachineIdResult {
  QString id;  // empty when the computer has none (also an empty or "uninitialized" file) or it could not be read
  bool failed = false;  // the identifier exists but could not be read or is malformed
};

// Reads the system's machine id (32 hex digits in MachineIdFile). The raw id
// is kept private to the machine: what leaves it is an application-specific
// identifier derived from it with a keyed hash, so it cannot be correlated
// with other programs' identifiers or turned back into the machine id.
MachineIdResult MachineIdentifier(const QString& MachineIdFile = QStringLiteral("/etc/machine-id"));
