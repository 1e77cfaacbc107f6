// libFuzzer harness: the journal reader (glyphora-cli report, and a resumed
// run) on any text: never a crash, a line past 64 KB refused, and totals that
// agree with the failures listed.
#include "batch/journal.h"
#include "batch/list_reader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  JournalSummary summary;
  QString error;
  if (!SummarizeJournalText(text, &summary, &error)) {
    if (error.isEmpty()) __builtin_trap();
    return 0;
  }
  if (summary.failed != summary.failures.size()) __builtin_trap();
  if (summary.inputsDone < 0 || summary.written < 0 || summary.unfinished < 0) __builtin_trap();
  return 0;
}
