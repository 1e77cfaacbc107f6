// Output names: the name pattern, the free-name rule, exclusive creation of
// temporary files, and the two commits of a finished file (exclusive, or
// replacing an existing file in one rename).
#pragma once

#include <QSet>
#include <QString>
#include <optional>

enum class ExistingFiles;

// The longest file name (in bytes) the file systems we write to take.
inline constexpr int kMaxFileNameBytes = 255;

// Path itself when no file of that name exists, else the first of
// "name (2).ext", "name (3).ext", ... that names no file. A folder of the
// name does not make a path taken, names in AlsoTaken do. The parts always
// come from Path.
QString UniqueFileName(const QString& path, const QSet<QString>& alsoTaken = {});

// The N-th candidate of UniqueFileName (1: the path itself). A name longer
// than kMaxFileNameBytes has its stem shortened (whole characters, from the
// end) so that the stem, " (N)" and the extension fit.
QString NumberedFileName(const QString& path, int n);

// Folder (a trailing "/" is added when missing) + the input's file name
// without its last extension + "." + the format in lower case.
QString OutputFileName(const QString& folder, const QString& inputPath, const QString& format);

// The input's file name without its last extension: {name} of a pattern.
QString OutputBaseName(const QString& inputPath);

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
// overwritten. TempPath is removed in every case. FirstTry, when given, is
// the candidate just found free (UniqueFileName): it is taken without a
// second lookup, or, taken meanwhile, the candidates are tried as usual.
CommitResult CommitExclusive(const QString& tempPath, const QString& wantedPath, const QString& firstTry = {});

// Moves the finished file TempPath over WantedPath in one rename: it is first
// brought into a hidden temporary file in WantedPath's folder, so a reader
// sees the old file or the new one, never a half file; on any failure the
// old file stays as it was. An existing file's permissions carry over,
// without the set-user-ID, set-group-ID and sticky bits. TempPath is gone
// in every case; once it has been renamed away its name is never touched
// again (it may already name the batch's next temporary file).
CommitResult CommitReplacing(const QString& tempPath, const QString& wantedPath);

// True when a file (not a folder) of that name exists; a dangling link counts.
bool OutputNameTaken(const QString& path);

// ---- name patterns ----------------------------------------------------------
// A pattern is text with the fields {name} (the input's file name without its
// last extension), {ext} (the input's last extension, without the dot),
// {width}, {height}, {format} (the output's extension) and {index} (the
// input's position in the list, from 1). "{name}" names outputs as always.
// A "/" in a pattern makes subfolders inside the output folder: the name
// filled in is a relative path (see RelativeOutputPathProblem).
inline constexpr const char* kDefaultNamePattern = "{name}";

struct NameFields {
  QString name;
  QString ext;    // the input's extension, without the dot; empty when it has none
  QString width;  // empty when the output has no size
  QString height;
  QString format;
  int index = 1;
};

// The file name (or relative path) of an output whose pattern gave Name:
// Name + "." + Extension, unless Name ends in "." + Extension already (any
// letter case), which is not added twice ("{name}.{ext}.svg").
QString PatternFileName(const QString& name, const QString& extension);

// The pattern filled in; empty with *error set when it names an unknown
// field or leaves a brace open.
QString ExpandNamePattern(const QString& pattern, const NameFields& fields, QString* error = nullptr);

// Why Pattern cannot name the output (with its extension) of Fields: an
// unknown field, an empty name, a path that would leave the output folder
// (see RelativeOutputPathProblem). Empty when it can.
QString NamePatternProblem(const QString& pattern, const NameFields& fields);

// The key of an output's info (worker_protocol.h) that holds the output's
// path below its output folder, extension included: the runner names such an
// output by it instead of by the name pattern (an asset set's fixed tree).
inline const char* const kRelativePathInfoKey = "relativePath";

// Why Relative (an output's path below its output folder, with its
// extension) cannot name a file there: empty, absolute, a "." or ".."
// component, an empty component ("a//b", a "/" at the end), a NUL, or a
// component longer than kMaxFileNameBytes. Empty when it can.
QString RelativeOutputPathProblem(const QString& relative);

// The input's last extension without the dot ({ext}); empty when none.
QString InputExtension(const QString& inputPath);

// The words of the command line and of settings.ini for the existing-file
// choice: "number", "skip", "replace"; an unknown word gives nothing.
QString ExistingFilesName(ExistingFiles existing);
std::optional<ExistingFiles> ExistingFilesFromName(const QString& word);
