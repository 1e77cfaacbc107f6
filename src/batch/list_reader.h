// Input lists (--files-from): entries separated by line breaks (a carriage
// return before one dropped) or by NULs, read as a stream. Only one entry is
// held at a time, and none may pass kMaxListEntryBytes, so an endless list
// without separators costs no more memory than one entry.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The longest entry of a list, and the longest line of a journal.
inline constexpr qsizetype kMaxListEntryBytes = 64 * 1024;

class TListSplitter {
 public:
  using EntryFn = std::function<void(const QByteArray& entry)>;
  explicit TListSplitter(bool nulSeparated) : separator_(nulSeparated ? '\0' : '\n') {}

  // Feeds the next bytes; Entry gets each complete entry that is not empty,
  // as bytes. False (and nothing more is taken) once an entry is too long.
  bool Feed(const char* data, qsizetype size, const EntryFn& entry);
  // The list ended: Entry gets the last entry when no separator closed it.
  bool Finish(const EntryFn& entry);
  // The number of the entry being read (from 1, empty ones counted).
  qint64 entryNumber() const { return number_; }

 private:
  void Emit(const EntryFn& entry);
  char separator_;
  QByteArray pending_;
  qint64 number_ = 1;
  bool tooLong_ = false;
};

// Reads the list Path ("-": standard input) with Splitter's rule. Only a
// regular file is read (a FIFO or a device is refused without waiting for
// it); standard input may be anything. Stop is asked between reads (and at
// least every 100 ms while standard input has nothing to give): when it
// answers a signal number, reading ends and *StoppedBy holds it. False with
// *Error for a list that cannot be read or has an entry that is too long.
bool ReadInputList(const QString& path, bool nulSeparated, const std::function<int()>& stop,
                   const TListSplitter::EntryFn& entry, int* stoppedBy, QString* error);
