// Output names that never overwrite anything: the free-name rule, exclusive
// creation of temporary files, and the exclusive commit of a finished file.
#pragma once

#include <QString>

// The longest file name (in bytes) the file systems we write to take.
inline constexpr int kMaxFileNameBytes = 255;

// Path itself when no file of that name exists, else the first of
// "name (2).ext", "name (3).ext", ... that names no file. A folder of the
// name does not make a path taken. The parts always come from Path.
QString UniqueFileName(const QString& path);

// The N-th candidate of UniqueFileName (1: the path itself). A name longer
// than kMaxFileNameBytes has its stem shortened (whole characters, from the
// end) so that the stem, " (N)" and the extension fit.
QString NumberedFileName(const QString& path, int n);

// Folder (a trailing "/" is added when missing) + the input's file name
// without its last extension + "." + the format in lower case.
QString OutputFileName(const QString& folder, const QString& inputPath, const QString& format);

// Creates the first free candidate of Path (as UniqueFileName numbers them)
// with O_CREAT|O_EXCL, so two processes can never get the same file. On
// success the file exists, empty, and its path is returned; on failure the
// result is empty and *error says why.
QString CreateExclusiveFile(const QString& path, QString* error = nullptr);

struct CommitResult {
  bool ok = false;
  QString path;            // the name the output got
  QString error;           // why it failed
  bool shortened = false;  // the wanted stem did not fit kMaxFileNameBytes
};

// Moves the finished file TempPath to the first free candidate of WantedPath.
// The name is taken exclusively (a hard link, else an O_EXCL copy); when
// another process takes it first, the next number is tried. Nothing is ever
// overwritten. TempPath is removed in every case.
CommitResult CommitExclusive(const QString& tempPath, const QString& wantedPath);
