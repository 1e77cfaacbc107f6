/*
 * Builds and reserves output file names and commits finished temporary files under them.
 * NumberedFileName adds " (n)" before the extension and shortens the base to fit
 * kMaxFileNameBytes; UniqueFileName, CreateExclusiveFile and CommitExclusive walk n = 1, 2, ...
 * until a name is free. CommitExclusive hard-links the temporary file to a free name, copying when
 * linking fails, while CommitReplacing moves it into a hidden staging file beside the target and
 * renames that over the target. The pattern helpers expand {field} names and check that the result
 * stays a relative path inside the destination.
 */
#include "batch/output_naming.h"

#include "batch/batch_runner.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace {

// Safety net for the numbering: a folder cannot hold this many variants.
constexpr int kMaxCandidates = 1000000;

bool FileTaken(const QString& path) { return OutputNameTaken(path); }

// The longest file name (bytes) the usual Linux file systems take.
constexpr int kMaxNameBytes = 255;

// Loops over short writes and retries EINTR; on failure errno is left as write set it, which
// CopyExclusive then reads.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies Src into a new file Dst created with O_EXCL. Returns 0, or an errno
// (EEXIST when the name is taken).
int CopyExclusive(const QString& src, const QString& dst) {
  const int in = ::open(platform::EncodeFileName(src).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // Created with O_EXCL, so the copy never writes into an existing file; a taken name comes back
  // as EEXIST.
  const int out = platform::CreateExclusive(dst, 0666);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  char buf[1 << 16];
  int err = 0;
  for (;;) {
    const ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = errno;
      break;
    }
    if (r == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(r))) {
      err = errno;
      break;
    }
  }
  ::close(in);
  // An error from close is kept only when the copy itself went well, so the first reason is the
  // one returned.
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(platform::EncodeFileName(dst).constData());  // our own partial file
  return err;
}

}  // namespace

bool OutputNameTaken(const QString& path) {
  struct stat st {};
  // Any lstat failure counts as free. A symbolic link counts as taken even when it dangles; a
  // folder counts as free, and the exclusive create or link then fails with EEXIST, so callers
  // move on to the next number.
  if (::lstat(platform::EncodeFileName(path).constData(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

QString NumberedFileName(const QString& path, int n) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString base = dot < 0 ? name : name.left(dot);
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  // n = 1 adds nothing ("photo.png"); n = 3 adds " (3)", giving "photo (3).png".
  const QString number = n <= 1 ? QString() : QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
  // Room is counted in encoded bytes, not characters, and the extension is never cut.
  const qsizetype room = kMaxFileNameBytes - platform::EncodeFileName(number + ext).size();
  // An unnumbered name that already fits comes back unchanged, folder included.
  if (n <= 1 && platform::EncodeFileName(name).size() <= kMaxFileNameBytes) return path;
  while (!base.isEmpty() && platform::EncodeFileName(base).size() > room) {
    // A surrogate pair is chopped whole, so no lone half is left at the end of the base; a base
    // longer than the room is cut from its end, e.g. for n = 2 and ".png" the number and extension
    // take 8 bytes.
    base.chop(base.size() >= 2 && base.back().isLowSurrogate() && base[base.size() - 2].isHighSurrogate() ? 2 : 1);
  }
  return folder + base + number + ext;
}

QString UniqueFileName(const QString& path, const QSet<QString>& alsoTaken) {
  // Starts at 1, so the unnumbered name is tried first; AlsoTaken holds names already chosen but
  // not yet on disk.
  for (int n = 1; n < kMaxCandidates; ++n) {
    const QString candidate = NumberedFileName(path, n);
    if (!alsoTaken.contains(candidate) && !FileTaken(candidate)) return candidate;
  }
  return NumberedFileName(path, kMaxCandidates);
}

QString OutputFileName(const QString& folder, const QString& inputPath, const QString& format) {
  QString out = folder;
  if (!out.endsWith(QLatin1Char('/'))) out += QLatin1Char('/');
  // The format is lower-cased: "PNG" gives "photo.png".
  return out + OutputBaseName(inputPath) + QLatin1Char('.') + format.toLower();
}

QString OutputBaseName(const QString& inputPath) {
  const QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only the last extension is dropped: "a.tar.gz" gives "a.tar", and ".hidden" gives an empty
  // base.
  return dot < 0 ? name : name.left(dot);
}

QString CreateExclusiveFile(const QString& path, QString* error) {
  for (int n = 1; n < kMaxCandidates; ++n) {
    const QString candidate = NumberedFileName(path, n);
    // The lstat check skips names that are visibly taken; the exclusive create below settles a
    // race with another process.
    if (FileTaken(candidate)) continue;
    const int fd = platform::CreateExclusive(candidate, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno == EEXIST) continue;  // taken meanwhile, or a folder of that name
    if (error) *error = QStringLiteral("cannot create %1: %2").arg(candidate, platform::ErrorText(errno));
    return {};
  }
  if (error) *error = QStringLiteral("no free name for %1").arg(path);
  return {};
}

CommitResult CommitExclusive(const QString& tempPath, const QString& wantedPath, const QString& firstTry) {
  CommitResult r;
  const QByteArray temp = platform::EncodeFileName(tempPath);
  // Shared across candidates: once link fails with anything but EEXIST, every later candidate is
  // copied instead.
  bool linkWorks = true;
  // 0, EEXIST when the name is taken, or another errno.
  const auto take = [&](const QString& candidate) {
    if (linkWorks) {
      // link() never replaces an existing name: an atomic exclusive commit.
      if (::link(temp.constData(), platform::EncodeFileName(candidate).constData()) == 0) return 0;
      const int err = errno;
      if (err == EEXIST) return err;
      linkWorks = false;  // another file system, or no hard links there
    }
    return CopyExclusive(tempPath, candidate);
  };
  const auto tried = [&](const QString& candidate, int err) {
    // Success fills the whole result; EEXIST leaves it untouched, so the loop goes on; any other
    // errno sets the error and ends the loop.
    if (err == 0)
      r = {true, candidate, {}, false};
    else if (err != EEXIST)
      r.error = QStringLiteral("cannot write %1: %2").arg(candidate, platform::ErrorText(err));
  };
  // FirstTry is taken as given, neither numbered nor checked with FileTaken; when it is taken,
  // numbering starts from n = 1 on WantedPath.
  if (!firstTry.isEmpty()) tried(firstTry, take(firstTry));
  for (int n = 1; n < kMaxCandidates && !r.ok && r.error.isEmpty(); ++n) {
    const QString candidate = NumberedFileName(wantedPath, n);
    if (FileTaken(candidate)) continue;
    tried(candidate, take(candidate));
  }
  if (!r.ok && r.error.isEmpty()) r.error = QStringLiteral("no free name for %1").arg(wantedPath);
  if (r.ok) {
    const QString wantedName = wantedPath.mid(wantedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = wantedName.lastIndexOf(QLatin1Char('.'));
    // True when the committed name does not begin with the wanted base: "photo.png" committed as
    // "photo (2).png" still begins with "photo", so it is false.
    r.shortened = !r.path.mid(r.path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(wantedName.left(dot));
  }
  ::unlink(temp.constData());
  return r;
}

CommitResult CommitReplacing(const QString& tempPath, const QString& wantedPath) {
  CommitResult r;
  const QByteArray temp = platform::EncodeFileName(tempPath);
  const QByteArray wanted = platform::EncodeFileName(wantedPath);
  const qsizetype slash = wantedPath.lastIndexOf(QLatin1Char('/'));
  QString error;
  // Hidden, beside the target: the rename below stays on one file system.
  const QString staging = CreateExclusiveFile(
      wantedPath.left(slash + 1) + QLatin1Char('.') + wantedPath.mid(slash + 1) + QStringLiteral(".part"), &error);
  if (staging.isEmpty()) {
    ::unlink(temp.constData());
    r.error = error;
    return r;
  }
  const QByteArray stage = platform::EncodeFileName(staging);
  // Once renamed, the temporary name is no longer ours: another output of
  // the batch may be written under it next, so it is never removed then.
  bool tempMoved = false;
  int err = 0;
  // The rename replaces the empty staging file in one step.
  if (::rename(temp.constData(), stage.constData()) == 0) {
    tempMoved = true;
  } else {
    err = errno;
    if (err == EXDEV) {  // the batch's temporary folder is elsewhere: copy
      ::unlink(stage.constData());
      err = CopyExclusive(tempPath, staging);
    }
  }
  // The old file's permissions carry over, but never set-user-ID,
  // set-group-ID or sticky: a replaced file gains no rights.
  struct stat old {};
  // Only when the target exists as a regular file; a new target keeps the mode the staging file
  // was created with (0666 less the umask).
  if (err == 0 && ::stat(wanted.constData(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::chmod(stage.constData(), old.st_mode & 0777) != 0)
    err = errno;
  // rename replaces the target atomically: a reader sees the old file or the new one, never a
  // partial one.
  if (err == 0 && ::rename(stage.constData(), wanted.constData()) != 0) err = errno;
  if (err == 0) {
    r = {true, wantedPath, {}};
  } else {
    ::unlink(stage.constData());
    r.error = QStringLiteral("cannot write %1: %2").arg(wantedPath, platform::ErrorText(err));
  }
  if (!tempMoved) ::unlink(temp.constData());
  return r;
}

QString ExpandNamePattern(const QString& pattern, const NameFields& fields, QString* error) {
  QString out;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    // Text outside braces is copied as is, including a lone "}"; there is no escape for a literal
    // "{".
    if (pattern[i] != QLatin1Char('{')) {
      out += pattern[i];
      continue;
    }
    const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
    if (close < 0) {
      if (error) *error = QStringLiteral("the name pattern has a \"{\" without its \"}\"");
      return {};
    }
    // Taken literally, so "{ name }" is unknown; "{name}_{width}" with name "a" and width "640"
    // gives "a_640".
    const QString field = pattern.mid(i + 1, close - i - 1);
    if (field == QLatin1String("name"))
      out += fields.name;
    else if (field == QLatin1String("ext"))
      out += fields.ext;
    else if (field == QLatin1String("width"))
      out += fields.width;
    else if (field == QLatin1String("height"))
      out += fields.height;
    else if (field == QLatin1String("format"))
      out += fields.format;
    else if (field == QLatin1String("index"))
      out += QString::number(fields.index);
    else {
      if (error)
        *error = QStringLiteral(
                     "the name pattern has the unknown field {%1}; the fields are {name}, {ext}, {width}, "
                     "{height}, {format} and {index}")
                     .arg(field);
      return {};
    }
    // Jumps to the closing brace; the loop's ++i then moves past it.
    i = close;
  }
  return out;
}

QString NamePatternProblem(const QString& pattern, const NameFields& fields) {
  QString error;
  const QString name = ExpandNamePattern(pattern, fields, &error);
  if (!error.isEmpty()) return error;
  if (name.isEmpty()) return QStringLiteral("the name pattern gives an empty name for %1").arg(fields.name);
  // The name as written ("a/..") and as the file gets it ("a/...png").
  QString problem = RelativeOutputPathProblem(name);
  if (problem.isEmpty()) problem = RelativeOutputPathProblem(PatternFileName(name, fields.format));
  if (!problem.isEmpty()) return QStringLiteral("the name pattern gives \"%1\": %2").arg(name, problem);
  return {};
}

QString PatternFileName(const QString& name, const QString& extension) {
  const QString suffix = QLatin1Char('.') + extension;
  // Not added twice when the name already ends with it, case ignored: "x.PNG" with "png" stays; a
  // name that is only ".png" becomes ".png.png".
  if (!extension.isEmpty() && name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) return name;
  return name + suffix;
}

QString RelativeOutputPathProblem(const QString& relative) {
  if (relative.isEmpty()) return QStringLiteral("an empty name");
  if (relative.contains(QChar(0))) return QStringLiteral("a name cannot hold a NUL character");
  if (relative.startsWith(QLatin1Char('/')))
    return QStringLiteral("it begins with \"/\"; subfolders stay inside the destination");
  const QStringList parts = relative.split(QLatin1Char('/'));
  // Each component is checked on its own; an empty part means "//" inside the name or a trailing
  // "/", and the length limit is in encoded bytes.
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.isEmpty())
      return i + 1 == parts.size() ? QStringLiteral("it ends in a folder (\"/\" before the extension)")
                                   : QStringLiteral("it holds an empty folder name (\"//\")");
    if (part == QLatin1String(".") || part == QLatin1String(".."))
      return QStringLiteral("it holds \"%1\" as a folder; subfolders stay inside the destination").arg(part);
    if (platform::EncodeFileName(part).size() > kMaxNameBytes)
      return QStringLiteral("a name longer than the file system allows (%1 bytes): %2").arg(kMaxNameBytes).arg(part);
  }
  return {};
}

QString InputExtension(const QString& inputPath) {
  const QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The case is kept: "photo.JPG" gives "JPG", and a name without a dot gives an empty extension.
  return dot < 0 ? QString() : name.mid(dot + 1);
}

namespace {
const std::pair<ExistingFiles, QLatin1String> kExistingNames[] = {{ExistingFiles::Number, QLatin1String("number")},
                                                                  {ExistingFiles::Skip, QLatin1String("skip")},
                                                                  {ExistingFiles::Replace, QLatin1String("replace")}};
}  // namespace

QString ExistingFilesName(ExistingFiles existing) {
  for (const auto& [value, word] : kExistingNames)
    if (value == existing) return word;
  // The fallback for a value the table does not hold.
  return QStringLiteral("number");
}

std::optional<ExistingFiles> ExistingFilesFromName(const QString& word) {
  for (const auto& [value, name] : kExistingNames)
    if (word == name) return value;
  // Words match exactly and case-sensitively: "Skip" gives no value.
  return std::nullopt;
}
