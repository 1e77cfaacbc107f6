// Saved profiles: one file per profile in profiles/, names that can never
// leave the folder, atomic saves, and read-only built-in profiles.
#include "core/profile_store.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

Profile Vectorize(const QString& name, const QString& pattern) {
  return Profile{name, QString::fromLatin1(kProfilePageVectorize),
                  {{QStringLiteral("TracePreset"), QStringLiteral("2")},
                   {QStringLiteral("VectorNamePattern"), pattern}},
                  false,
                  {}};
}

// The built-in profile is handed to the store's constructor with its fourth field false, yet
// List() reports it as built-in, so the store sets that flag itself. The store keeps its files in
// a "profiles" subfolder of the folder it is given.
TEST(TProfileStore, WriteListReadReplaceDelete) {
  QTemporaryDir dir;
  Profile builtIn{QStringLiteral("Website favicons"), QString::fromLatin1(kProfilePageRasterize),
                   {{QStringLiteral("AssetSet"), QStringLiteral("favicon")}}, false, QStringLiteral("icons")};
  const TProfileStore store(dir.path(), {builtIn});
  EXPECT_EQ(store.Folder(), dir.filePath(QStringLiteral("profiles")));
  // No folder yet: only the built-in one.
  ASSERT_EQ(store.List().size(), 1);
  EXPECT_TRUE(store.List()[0].builtIn);

  QString error;
  ASSERT_TRUE(store.Write(Vectorize(QStringLiteral("Zebra logos"), QStringLiteral("{name}")), &error))
      << error.toStdString();
  ASSERT_TRUE(store.Write(Vectorize(QStringLiteral("astronauts"), QStringLiteral("{name}.{ext}")), &error));
  // Built-in profiles come first, then saved ones in case-insensitive order: "astronauts" comes
  // before "Zebra logos" even though 'Z' sorts before 'a' in plain code order.
  QStringList names;
  for (const Profile& p : store.List()) names << p.name;
  EXPECT_EQ(names, (QStringList{QStringLiteral("Website favicons"), QStringLiteral("astronauts"),
                                QStringLiteral("Zebra logos")}));

  const std::optional<Profile> read = store.Read(QStringLiteral("astronauts"), &error);
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->page, QLatin1String(kProfilePageVectorize));
  // Value() finds keys regardless of case, so "vectornamepattern" matches the "VectorNamePattern"
  // that was written.
  EXPECT_EQ(read->Value(QStringLiteral("vectornamepattern")), QStringLiteral("{name}.{ext}"));  // keys as in settings.ini
  // Only the two page values count here; the name and page are stored in the file but are not
  // entries of values.
  EXPECT_EQ(read->values.size(), 2);

  // Saving again replaces the profile; nothing else is left in the folder.
  ASSERT_TRUE(store.Write(Vectorize(QStringLiteral("astronauts"), QStringLiteral("{index}")), &error));
  EXPECT_EQ(store.Read(QStringLiteral("astronauts"))->Value(QStringLiteral("VectorNamePattern")),
            QStringLiteral("{index}"));
  // Hidden files are listed too, so a temporary file left behind by a save would show up and break
  // the expected two-file list.
  QStringList files = QDir(store.Folder()).entryList(QDir::Files | QDir::Hidden);
  files.sort();
  EXPECT_EQ(files, (QStringList{QStringLiteral("Zebra logos.ini"), QStringLiteral("astronauts.ini")}));
  // The file is a settings file: BOM, CR LF, the display name inside.
  const QByteArray bytes = testutil::ReadFile(store.Folder() + QStringLiteral("/astronauts.ini"));
  // The header is written first and in a fixed order (Name, then Page), using the same BOM and CR
  // LF layout as settings.ini.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Profile]\r\nName=astronauts\r\nPage=Vectorize\r\n")) << bytes.constData();

  ASSERT_TRUE(store.Remove(QStringLiteral("astronauts"), &error)) << error.toStdString();
  EXPECT_FALSE(store.Read(QStringLiteral("astronauts"), &error));
  // Reading a removed profile fails, and the error says that no profile has that name.
  EXPECT_TRUE(error.contains(QStringLiteral("no profile"))) << error.toStdString();
  // A second Remove of the same name returns false instead of succeeding silently.
  EXPECT_FALSE(store.Remove(QStringLiteral("astronauts")));

  // Built-in profiles are read, never written or deleted.
  EXPECT_EQ(store.Read(QStringLiteral("website favicons"))->Value(QStringLiteral("AssetSet")), QStringLiteral("favicon"));
  // Writing a profile with a built-in's name is refused with an error that mentions "built-in";
  // Remove refuses it the same way.
  EXPECT_FALSE(store.Write(Vectorize(QStringLiteral("Website favicons"), QStringLiteral("x")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("built-in"))) << error.toStdString();
  EXPECT_FALSE(store.Remove(QStringLiteral("Website favicons"), &error));
}

TEST(TProfileStore, NamesNeverLeaveTheFolder) {
  QTemporaryDir dir;
  const TProfileStore store(dir.path());
  struct Row {
    const char* name;
    const char* file;  // nullptr: refused
  };
  // Dots, slashes, backslashes, '%' and non-ASCII letters are percent-escaped, e.g. "../settings"
  // becomes "%2E%2E%2Fsettings.ini". Escaping '%' itself as %25 keeps "50%" from colliding with an
  // escaped name. Names that are blank, have leading or trailing spaces, or contain tabs or line
  // breaks are refused.
  const Row rows[] = {
      {"web icons", "web icons.ini"},
      {"../settings", "%2E%2E%2Fsettings.ini"},
      {"..", "%2E%2E.ini"},
      {"a/b\\c", "a%2Fb%5Cc.ini"},
      {".hidden", "%2Ehidden.ini"},
      {" lead", nullptr},
      {"trail ", nullptr},
      {"50%", "50%25.ini"},
      {"Ünïcode", "%C3%9Cn%C3%AFcode.ini"},
      {"", nullptr},
      {"   ", nullptr},
      {"tab\there", nullptr},
      {"line\nbreak", nullptr},
  };
  for (const Row& r : rows) {
    const QString name = QString::fromUtf8(r.name);
    QString error;
    const bool saved = store.Write(Vectorize(name, QStringLiteral("{name}")), &error);
    EXPECT_EQ(saved, r.file != nullptr) << r.name << ": " << error.toStdString();
    if (!r.file) continue;
    // FileNameFor is static, so the mapping from name to file name does not depend on which store
    // is used.
    EXPECT_EQ(TProfileStore::FileNameFor(name), QString::fromUtf8(r.file));
    EXPECT_TRUE(QFile::exists(store.Folder() + QLatin1Char('/') + QString::fromUtf8(r.file))) << r.name;
    ASSERT_TRUE(store.Read(name)) << r.name;
    // The original display name comes back from the Name entry inside the file, so the escaped
    // file name never has to be decoded.
    EXPECT_EQ(store.Read(name)->name, name);
  }
  // Nothing was written outside the profiles folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("profiles")});
  // A name one character longer than kMaxProfileNameLength is refused.
  EXPECT_FALSE(store.Write(Vectorize(QString(kMaxProfileNameLength + 1, QLatin1Char('x')), QStringLiteral("{name}"))));
}

TEST(TProfileStore, BrokenFilesAreReportedNotFatal) {
  QTemporaryDir dir;
  const TProfileStore store(dir.path());
  ASSERT_TRUE(store.Write(Vectorize(QStringLiteral("good"), QStringLiteral("{name}"))));
  // A file without a [Profile] section is listed as a problem, while a directory named folder.ini
  // is skipped without one; that is why exactly one problem is expected.
  testutil::WriteFile(store.Folder() + QStringLiteral("/stray.ini"), "[Other]\r\nKey=1\r\n");
  QDir().mkpath(store.Folder() + QStringLiteral("/folder.ini"));
  QStringList problems;
  const QList<Profile> list = store.List(&problems);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].name, QStringLiteral("good"));
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("stray.ini"))) << problems[0].toStdString();
  // A file saved under another profile's name is not taken for it.
  QFile::copy(store.Folder() + QStringLiteral("/good.ini"), store.Folder() + QStringLiteral("/other.ini"));
  QString error;
  // Read checks the Name entry inside the file against the name asked for, so other.ini, a copy of
  // good.ini, is refused instead of being returned as "good".
  EXPECT_FALSE(store.Read(QStringLiteral("other"), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("not \"other\""))) << error.toStdString();
}

}  // namespace
