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

// File names are bytes. Names that are UTF-8 convert as usual; every byte that is
// not part of valid UTF-8 becomes the lone surrogate U+DC80 + (byte - 0x80) and
// back, so any name found on disk opens again. Qt's own file classes replace such
// bytes: paths that came from a folder scan go through these two instead.
QString DecodeFileName(const QByteArray& name);
QByteArray EncodeFileName(const QString& name);

// The working folder, decoded as above; empty when it cannot be read.
QString CurrentFolder();
// Path made absolute against the working folder and cleaned as text ("." and
// ".." resolved, no trailing "/"), without asking the file system. Unlike
// QFileInfo's absolute paths, names that are not UTF-8 keep their bytes.
QString AbsolutePath(const QString& path);
// True when Path is a folder (or a link to one).
bool IsFolder(const QString& path);
// True when Path is a regular file (or a link to one).
bool IsRegularFile(const QString& path);
// Creates the folder Path and its missing parents. True when Path is a folder
// afterwards.
bool MakeFolders(const QString& path);

struct FileBytes {
  bool ok = false;
  QByteArray bytes;
  QString error;  // why not, when !ok
};
// Reads the whole file, which must be a regular file of at most MaxBytes. It is
// opened without waiting (a FIFO or a device is refused, never read).
FileBytes ReadRegularFile(const QString& path, qint64 maxBytes);

// Empty when Path is a regular file that can be opened for reading, else why
// not; a FIFO is checked without waiting for a writer.
QString RegularFileProblem(const QString& path);

// Creates or replaces Path with Bytes. On failure the partial file is removed and
// the result is "cannot write PATH: " + the system's reason (never "Unknown
// error": a short write goes on until the system names its error).
QString WriteWholeFile(const QString& path, const QByteArray& bytes);

// The same, with the failure in parts: where it failed and the system's reason.
struct WriteOutcome {
  enum class Stage { Done, Create, Write } stage = Stage::Done;
  QString systemError;
};
WriteOutcome WriteWholeFileOutcome(const QString& path, const QByteArray& bytes);

}  // namespace platform
