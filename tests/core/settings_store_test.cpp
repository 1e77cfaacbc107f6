// The settings file format, byte for byte, and its reading rules.
#include "core/settings_store.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QFile>
#include <QTemporaryDir>

namespace {
// The section name that every test here reads and writes.
const QString S = QStringLiteral("Settings");
}

TEST(TSettingsStore, FirstWriteHasBomCrLfSectionAndEmptyLine) {
  QTemporaryDir dir;
  TSettingsStore store;
  store.Open(dir.filePath(QStringLiteral("settings.ini")));
  store.WriteString(S, QStringLiteral("LastTab"), QStringLiteral("Rasterize"));
  store.WriteInteger(S, QStringLiteral("WidthPixels"), -3);
  // UpdateFile writes the values in the order they were set, with negative integers in plain
  // decimal, and ends the section with an empty line.
  ASSERT_TRUE(store.UpdateFile());
  EXPECT_EQ(testutil::ReadFile(dir.filePath(QStringLiteral("settings.ini"))),
            QByteArray("\xEF\xBB\xBF[Settings]\r\nLastTab=Rasterize\r\nWidthPixels=-3\r\n\r\n"));
}

TEST(TSettingsStore, ReadingIgnoresCaseAndSpacesAndKeepsForeignContent) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.ini"));
  // The input uses LF line endings and puts a foreign section before ours, with upper-case section
  // and key names and padded spacing, to show that lookups ignore case and surrounding spaces.
  testutil::WriteFile(path,
                      "; a comment\n[Other]\nkeep = me\n\n[SETTINGS]\n  lasttab  =  Rasterize  \n"
                      "Foreign=x=y\nno equals sign\nWidthPixels=abc\n");
  TSettingsStore store;
  store.Open(path);
  EXPECT_EQ(store.ReadString(S, QStringLiteral("LastTab"), {}), QStringLiteral("Rasterize"));
  // Only the first '=' splits key from value, so the value of "Foreign=x=y" is "x=y".
  EXPECT_EQ(store.ReadString(S, QStringLiteral("foreign"), {}), QStringLiteral("x=y"));
  // A value that is not a number gives the caller's default, here 512.
  EXPECT_EQ(store.ReadInteger(S, QStringLiteral("WidthPixels"), 512), 512);
  // The rewritten line keeps the file's key spelling "lasttab" but loses its padding. Lines that
  // were not written come back unchanged, with CR LF endings.
  store.WriteString(S, QStringLiteral("LASTTAB"), QStringLiteral("Vectorize"));
  ASSERT_TRUE(store.UpdateFile());
  // Lines this program did not change come back exactly as they were.
  EXPECT_EQ(testutil::ReadFile(path),
            QByteArray("\xEF\xBB\xBF[Other]\r\nkeep = me\r\n\r\n[SETTINGS]\r\nlasttab=Vectorize\r\n"
                       "Foreign=x=y\r\nno equals sign\r\nWidthPixels=abc\r\n\r\n"));
}

TEST(TSettingsStore, ForeignLineWithoutValueIsKeptAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.ini"));
  testutil::WriteFile(path, "[Settings]\r\nnovalue\r\n  spaced = out  \r\n");
  TSettingsStore store;
  store.Open(path);
  store.WriteString(S, QStringLiteral("LastTab"), QStringLiteral("Rasterize"));
  ASSERT_TRUE(store.UpdateFile());
  // A key that is not yet in the section is added after the section's existing lines. The
  // untouched "novalue" and padded "  spaced = out  " lines stay exactly as they were.
  EXPECT_EQ(testutil::ReadFile(path),
            QByteArray("\xEF\xBB\xBF[Settings]\r\nnovalue\r\n  spaced = out  \r\nLastTab=Rasterize\r\n\r\n"));
}

// A FIFO would block the start and a link to an endless device would fill the
// memory: both are refused at once, as unreadable files.
TEST(TSettingsStore, OnlyARegularFileOfSaneSizeIsRead) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString zero = dir.filePath(QStringLiteral("zero.ini"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  const QString big = dir.filePath(QStringLiteral("big.ini"));
  // "[Settings]" followed by 17 << 20 = 17,825,792 bytes is over the size the store will read.
  testutil::WriteFile(big, "[Settings]\r\n" + QByteArray(17 << 20, 'x'));
  for (const QString& path : {fifo, zero, big}) {
    TSettingsStore store;
    // Open throws TSettingsLoadError at once for each of the three paths, without blocking on the
    // FIFO or reading the endless device.
    EXPECT_THROW(store.Open(path), TSettingsLoadError) << path.toStdString();
  }
}

TEST(TSettingsStore, IntegerRule) {
  const struct {
    const char* text;
    int expected;
  } rows[] = {{"300", 300}, {"-7", -7}, {"0x1F", 31}, {"0X10", 16},        {"12px", 99},
              {"", 99},     {"0x", 99}, {"-", 99},    {"99999999999", 99}, {"1.5", 99}};
  for (const auto& r : rows) {
    EXPECT_EQ(TSettingsStore::ParseInteger(QString::fromLatin1(r.text), 99), r.expected) << r.text;
  }
}

TEST(TSettingsStore, InvalidInputsThrowForTheCallerToRecover) {
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("latin1.ini"));
  // The single byte 0xFC is not valid UTF-8 here, so the whole file is refused instead of being
  // read in part.
  testutil::WriteFile(bad, "[Settings]\r\nDestination=C:\\M\xFCnchen\r\n");
  TSettingsStore store;
  EXPECT_THROW(store.Open(bad), TSettingsLoadError);
  EXPECT_THROW(store.Open(dir.path()), TSettingsLoadError);  // a directory
  // A missing file is not an error; the store just starts empty.
  EXPECT_NO_THROW(store.Open(dir.filePath(QStringLiteral("absent.ini"))));
}

TEST(TSettingsStore, FailedWriteKeepsTheChangeForTheNextWrite) {
  QTemporaryDir dir;
  const QString sub = dir.filePath(QStringLiteral("gone"));
  TSettingsStore store;
  store.Open(sub + QStringLiteral("/settings.ini"));  // folder does not exist yet
  store.WriteString(S, QStringLiteral("A"), QStringLiteral("1"));
  QString error;
  // The folder does not exist, so writing fails with a message, but the pending A=1 is kept.
  EXPECT_FALSE(store.UpdateFile(&error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_TRUE(QDir().mkdir(sub));
  store.WriteString(S, QStringLiteral("B"), QStringLiteral("2"));
  ASSERT_TRUE(store.UpdateFile());
  // The next successful UpdateFile writes both the kept A and the new B.
  EXPECT_EQ(testutil::ReadFile(sub + QStringLiteral("/settings.ini")),
            QByteArray("\xEF\xBB\xBF[Settings]\r\nA=1\r\nB=2\r\n\r\n"));
}
