// Where a batch's outputs go and how a finished temporary file becomes one.
#pragma once

#include <QString>

// The checks a batch's destination text passes before any work starts.
enum class TDestinationCheck {
  Ok,           // SameFolderText, or a folder that exists (now) and takes new files
  EmptyText,    // "Unable to create directory"
  Missing,      // "Directory does not exist!": it could not be made
  NotWritable,  // "Unable to write to directory!" (also when it holds a "chk.tmp")
};
// A missing folder is created with its parents first; it stays even when the
// batch then writes nothing into it.
TDestinationCheck PrepareBatchDestination(const QString& destination);

// The wanted output path of one input: the destination folder (or, for the
// "Same Folder as Original" text, the input's own folder) + the input's name
// without its last extension + "." + extension.
QString WantedOutputPath(const QString& source, const QString& destination, const QString& extension);

// The n-th name tried for Wanted: n = 1 is Wanted itself, then
// "name (2).ext", "name (3).ext", ... always built from Wanted.
QString OutputNameCandidate(const QString& wanted, int n);

struct TCommitResult {
  bool ok = false;
  QString path;   // the name the output got
  QString error;  // why nothing was written
};

// Copies TempFile under the first free candidate of Wanted, creating that
// file exclusively so that an existing file (also one made at the same
// moment by another program) is never overwritten. A failed copy leaves no
// partial file. TempFile is deleted in every case.
TCommitResult CommitOutputFile(const QString& tempFile, const QString& wanted);
