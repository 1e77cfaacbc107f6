// The version reader against real ELF files: our own executables, and copies
// of a system program given hand-made blocks with objcopy.
#include "core/versioninfo.h"
#include "core/versionblock.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace glyphora;

namespace {

// Builds a string table for one language and code page pair, converting each key and value to
// UTF-16 with ToU16.
VersionStringTable Table(std::uint16_t lang, std::uint16_t cp,
                         std::vector<std::pair<const char*, const char*>> strings) {
  VersionStringTable t;
  t.language = lang;
  t.codePage = cp;
  for (auto [k, v] : strings) t.strings.emplace_back(ToU16(k), ToU16(v));
  return t;
}

// Copies /bin/true and adds the block as our version section.
QString MakeExecutableWithBlock(const QTemporaryDir& dir, const std::vector<std::uint8_t>& block) {
  // The block is written to a file so that objcopy can add it to a copy of /bin/true as the
  // kVersionSectionName section. A failed objcopy marks the test as failed but still returns the
  // path.
  const QString blockPath = dir.filePath(QStringLiteral("block.bin"));
  testutil::WriteFile(blockPath,
                      QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
  const QString exe = dir.filePath(QStringLiteral("fixture"));
  const auto r =
      testutil::Run(QStringLiteral("objcopy"), {QStringLiteral("--add-section"),
                                                QString::fromLatin1(kVersionSectionName) + QLatin1Char('=') + blockPath,
                                                QStringLiteral("/bin/true"), exe});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return exe;
}

}  // namespace

TEST(VersionInfo, OwnExecutablesNameThemselves) {
  for (const char* name : {"glyphora", "glyphora-cli"}) {
    const QString exe = testutil::BinDir() + QLatin1Char('/') + QLatin1String(name);
    // ReadExeVersionData fills a copy of the struct it is given; an empty struct means anything
    // not found stays empty.
    const ExeVersionData d = ReadExeVersionData({}, exe);
    EXPECT_EQ(d.CompanyName, QStringLiteral("KESTRIX")) << name;
    EXPECT_EQ(d.ProductName, QStringLiteral("Glyphora"));
    EXPECT_EQ(d.FileVersion, QStringLiteral("1.0.0.0"));
    EXPECT_EQ(ShortVersionOf(exe), QStringLiteral("1.0"));
  }
}

TEST(VersionInfo, FirstTranslationOnlyAndMissingEntriesStayEmpty) {
  VersionBlockDescription d;
  d.fileVersion[0] = 3;
  d.fileVersion[1] = 14;
  // The first translation pair chooses which table is read; the second pair and its table are
  // ignored.
  d.translations = {{0x0407, 0x04E4}, {0x0409, 0x04B0}};
  // The second table holds more entries; only the first translation counts.
  d.tables = {
      Table(0x0407, 0x04E4,
            {{"CompanyName", "Firma"},
             {"FileDescription", "Beschreibung"},
             {"FileVersion", "3.14"},
             {"InternalName", "intern"},
             {"LegalCopyright", "(c)"},
             {"LegalTrademarks", "TM"},
             {"OriginalFileName", "orig"},
             {"ProductName", "Produkt"},
             {"ProductVersion", "3.14"}}),
      Table(0x0409, 0x04B0,
            {{"CompanyName", "Company"}, {"Comments", "english only"}, {"PrivateBuild", "p"}, {"SpecialBuild", "s"}})};
  QTemporaryDir dir;
  const QString exe = MakeExecutableWithBlock(dir, BuildVersionBlock(d));
  ExeVersionData in;
  in.Comments = QStringLiteral("caller's");
  // Entries found in the chosen table overwrite the passed struct. Comments exists only in the
  // ignored table, so the caller's value survives.
  const ExeVersionData r = ReadExeVersionData(in, exe);
  EXPECT_EQ(r.CompanyName, QStringLiteral("Firma"));
  EXPECT_EQ(r.OriginalFileName, QStringLiteral("orig"));
  EXPECT_EQ(r.ProductName, QStringLiteral("Produkt"));
  EXPECT_EQ(r.Comments, QStringLiteral("caller's"));  // missing entry: left as passed
  EXPECT_TRUE(r.PrivateBuild.isEmpty());
  EXPECT_TRUE(r.SpecialBuild.isEmpty());
  // fileVersion[0] = 3 and fileVersion[1] = 14 give "3.14".
  EXPECT_EQ(ShortVersionOf(exe), QStringLiteral("3.14"));
}

TEST(VersionInfo, KeyIsUpperCaseHexLanguageThenCodePage) {
  VersionBlockDescription d;
  // The lookup key is the language then the code page, each as four upper-case hex digits: 0x0c0a
  // and 0x04b0 give "0C0A04B0", even though they are written in lower case here.
  d.translations = {{0x0c0a, 0x04b0}};
  d.tables = {Table(0x0c0a, 0x04b0, {{"ProductName", "Hex"}})};
  const auto block = BuildVersionBlock(d);
  EXPECT_TRUE(QueryVersionValue(block.data(), block.size(), u"\\StringFileInfo\\0C0A04B0\\ProductName"));
  QTemporaryDir dir;
  EXPECT_EQ(ReadExeVersionData({}, MakeExecutableWithBlock(dir, block)).ProductName, QStringLiteral("Hex"));
}

TEST(VersionInfo, FilesWithoutBlockFailWithSystemError) {
  QTemporaryDir dir;
  const QString notElf = dir.filePath(QStringLiteral("text"));
  testutil::WriteFile(notElf, "just text");
  VersionBlockDescription noTranslation;  // a block, but no \VarFileInfo\Translation entry
  noTranslation.tables = {Table(0x0409, 0x04B0, {{"ProductName", "X"}})};
  auto block = BuildVersionBlock(noTranslation);
  const QString exeNoTranslation = MakeExecutableWithBlock(dir, block);

  struct Case {
    QString path;
    int code;
    const char* shortVersion;
  } cases[] = {
      {QStringLiteral("/bin/true"), ENODATA, "65535.65535"},
      {dir.filePath(QStringLiteral("missing")), ENOENT, "65535.65535"},
      {notElf, ENOEXEC, "65535.65535"},
      {exeNoTranslation, ENODATA, "0.0"},  // the fixed version is there, the strings are not
  };
  // Each failure is a std::system_error whose code is the errno value from the table and whose
  // message is not empty. ShortVersionOf never throws and returns the table's fallback instead.
  for (const auto& c : cases) {
    ExeVersionData in;
    in.ProductName = QStringLiteral("untouched");
    try {
      ReadExeVersionData(in, c.path);
      ADD_FAILURE() << "no error for " << c.path.toStdString();
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.code) << c.path.toStdString();
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    // With a block but no Translation entry, the fixed version fields, left at zero, still give
    // "0.0".
    EXPECT_EQ(ShortVersionOf(c.path), QString::fromLatin1(c.shortVersion));
  }
}

TEST(VersionInfo, CliVersionIsReadFromTheExecutable) {
  // --version prints the product name and the short version read from the running executable's own
  // block.
  const auto r = testutil::Run(testutil::BinDir() + QStringLiteral("/glyphora-cli"), {QStringLiteral("--version")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, QByteArray("Glyphora 1.0\n"));

  // A copy whose block says 2.5 reports 2.5: nothing comes from a constant.
  VersionBlockDescription d;
  d.fileVersion[0] = 2;
  d.fileVersion[1] = 5;
  d.translations = {{0x0409, 0x04B0}};
  d.tables = {Table(0x0409, 0x04B0, {{"ProductName", "Renamed"}})};
  QTemporaryDir dir;
  const QString blockPath = dir.filePath(QStringLiteral("b.bin"));
  const auto block = BuildVersionBlock(d);
  testutil::WriteFile(blockPath, QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())));
  const QString copy = dir.filePath(QStringLiteral("glyphora-cli"));
  // --update-section replaces the existing version section in a copy of the real CLI, so the copy
  // must report the new block's name and version.
  const auto oc =
      testutil::Run(QStringLiteral("objcopy"), {QStringLiteral("--update-section"),
                                                QString::fromLatin1(kVersionSectionName) + QLatin1Char('=') + blockPath,
                                                testutil::BinDir() + QStringLiteral("/glyphora-cli"), copy});
  ASSERT_EQ(oc.exitCode, 0) << oc.err.constData();
  const auto r2 = testutil::Run(copy, {QStringLiteral("--version")});
  EXPECT_EQ(r2.out, QByteArray("Renamed 2.5\n"));
}
