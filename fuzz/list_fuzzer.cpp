// libFuzzer harness: the --files-from list reader on any bytes, fed in pieces
// of sizes the input chooses. The entries must not depend on the pieces, hold
// no separator, never be empty nor pass 64 KB; a longer entry is refused. (One
// carriage return before a line break goes; a name may end with another.)
#include "batch/list_reader.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

namespace {

struct Split {
  QList<QByteArray> entries;
  bool ok = true;
};

Split Read(const QByteArray& bytes, bool nul, const QList<int>& pieces) {
  Split s;
  TListSplitter splitter(nul);
  const TListSplitter::EntryFn take = [&s](const QByteArray& e) { s.entries << e; };
  qsizetype at = 0;
  for (int i = 0; at < bytes.size() && s.ok; ++i) {
    const qsizetype n = pieces.isEmpty() ? bytes.size() : std::min<qsizetype>(pieces[i % pieces.size()], bytes.size() - at);
    s.ok = splitter.Feed(bytes.constData() + at, n, take);
    at += n;
  }
  if (s.ok) s.ok = splitter.Finish(take);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte: the separator and the piece sizes (1 to 128 bytes).
  const bool nul = data[0] & 1;
  QList<int> pieces;
  for (int i = 0; i < 4; ++i) pieces << 1 + ((data[0] >> 1) * (i + 3) + data[1] * i) % 128;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
  // An entry without a separator repeated reaches the limit with little
  // input (fed in larger pieces, to keep the runs quick).
  const bool longText = (data[1] & 0x80) && !bytes.contains(nul ? '\0' : '\n');
  const QByteArray text = longText ? bytes.repeated(1 + (64 * 1024) / std::max<qsizetype>(1, bytes.size())) : bytes;
  if (longText)
    for (int& piece : pieces) piece *= 97;
  const Split whole = Read(text, nul, {});
  const Split pieced = Read(text, nul, pieces);
  if (whole.ok != pieced.ok) __builtin_trap();
  if (whole.ok && whole.entries != pieced.entries) __builtin_trap();
  const char separator = nul ? '\0' : '\n';
  for (const QByteArray& e : whole.entries) {
    if (e.isEmpty() || e.size() > kMaxListEntryBytes || e.contains(separator)) __builtin_trap();
  }
  return 0;
}
