// Reads an executable's own version block (see versionblock.h) into the
// twelve version strings, the way the program names itself at start.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <system_error>

struct ExeVersionData {
  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString InternalName;
  QString LegalCopyright;
  QString LegalTrademarks;
  QString OriginalFileName;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  QString PrivateBuild;
  QString SpecialBuild;
};

// Fills Data from the file's version block through its first translation.
// A file without a block, unreadable, or without "\VarFileInfo\Translation"
// throws std::system_error carrying the errno-style code and its message;
// Data is then left exactly as it was passed. Missing entries stay unchanged.
ExeVersionData ReadExeVersionData(ExeVersionData Data, const QString& FileName);

// The most significant 32-bit word of the fixed file version, or nothing
// when the file has no readable version block.
std::optional<std::uint32_t> ReadExeFileVersionMS(const QString& FileName);

// "%d.%d" of the file version's major and minor parts; "65535.65535" when
// the version cannot be read.
QString ShortVersionOf(const QString& FileName);
