// Choosing and reading language files, and the confirmation dialog.
#include "i18n/language.h"
#include "test_util.h"
#include "ui/message_boxes.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

// gtest makes a new fixture for each test, so each test writes into its own temporary folder.
// TearDown unloads the language so one test's translations never reach the next test's
// TranslateText calls.
struct LanguageFixture : ::testing::Test {
  QTemporaryDir dir;
  QString folder() const { return dir.path(); }
  void Write(const char* name, const QByteArray& bytes) {
    testutil::WriteFile(dir.filePath(QLatin1String(name)), bytes);
  }
  void TearDown() override { UnloadLanguage(); }
};

}  // namespace

// Each tag maps to a fixed numeric id; the bare "C" locale is expected to give the same id as
// en-US.
TEST(LanguageId, TagsGoThroughIcu) {
  EXPECT_EQ(LanguageIdForTag(QStringLiteral("de-DE")), 1031u);
  EXPECT_EQ(LanguageIdForTag(QStringLiteral("de-CH")), 2055u);
  EXPECT_EQ(LanguageIdForTag(QStringLiteral("en-US")), 1033u);
  EXPECT_EQ(LanguageIdForTag(QStringLiteral("tr-TR")), 1055u);
  EXPECT_EQ(LanguageIdForTag(QStringLiteral("pt-BR")), 1046u);
  EXPECT_EQ(LanguageIdForTag(QStringLiteral("C")), 1033u);
}

// The table row " 1031 , german.LANG.TXT " is trimmed and matched regardless of ASCII case, yet
// CurrentLanguageFile reports the name as it is on disk. In the language file, the BOM is skipped
// and the first "{Yes}" line wins. An empty translation leaves the key as it is, an indented or
// differently cased key does not match, and trailing spaces in a translation are kept.
TEST_F(LanguageFixture, TableChoosesTheFileWithoutRegardToAsciiCase) {
  Write("German.lang.txt",
        "\xEF\xBB\xBF{Yes}Ja\r\n{Yes}Jawohl\r\n{No}\r\n {WARNING}x\r\n{warning}y\r\n{Keep}trail  \r\n");
  Write("LanguageCodes.csv", "LANGID,File\r\n 1031 , german.LANG.TXT \r\n01031,Other.lang.txt\r\n");
  LoadLanguageFrom(folder(), 1031);
  EXPECT_EQ(CurrentLanguageFile(), dir.filePath(QStringLiteral("German.lang.txt")));
  EXPECT_EQ(TranslateText(QStringLiteral("Yes")), QStringLiteral("Ja"));           // first line wins
  EXPECT_EQ(TranslateText(QStringLiteral("No")), QStringLiteral("No"));            // empty translation
  EXPECT_EQ(TranslateText(QStringLiteral("WARNING")), QStringLiteral("WARNING"));  // indented or other case
  EXPECT_EQ(TranslateText(QStringLiteral("Keep")), QStringLiteral("trail  "));
}

// Three ways to end up untranslated: no table, an id the table lacks, and a folder that does not
// exist. With an explicit id, 2055 does not fall back to the 1031 row, and TranslateText then
// returns its argument unchanged.
TEST_F(LanguageFixture, NothingLoadsWithoutAMatchingTableLine) {
  Write("German.lang.txt", "{Yes}Ja\n");
  LoadLanguageFrom(folder(), 1031);  // no LanguageCodes.csv
  EXPECT_TRUE(CurrentLanguageFile().isEmpty());
  Write("LanguageCodes.csv", "1031,German.lang.txt\n");
  LoadLanguageFrom(folder(), 2055);  // regional variant not listed
  EXPECT_EQ(TranslateText(QStringLiteral("Yes")), QStringLiteral("Yes"));
  LoadLanguageFrom(folder() + QStringLiteral("/missing"), 1031);
  EXPECT_EQ(TranslateText(QStringLiteral("Yes")), QStringLiteral("Yes"));
}

// CR alone still ends a line, and a line without braces is ignored. The table may start with a BOM
// and lack a final newline. The key ends at the first '}', so "{A}b}c" gives key A with text
// "b}c", and "b}c" is no key itself.
TEST_F(LanguageFixture, OddFilesStillWork) {
  Write("French.lang.txt", "no bom line\r{Yes}Oui\r{A}b}c\r");  // CR-only line ends
  Write("LanguageCodes.csv",
        "\xEF\xBB\xBF"
        "1036,French.lang.txt");
  LoadLanguageFrom(folder(), 1036);
  EXPECT_EQ(TranslateText(QStringLiteral("Yes")), QStringLiteral("Oui"));
  EXPECT_EQ(TranslateText(QStringLiteral("A")), QStringLiteral("b}c"));
  EXPECT_EQ(TranslateText(QStringLiteral("b}c")), QStringLiteral("b}c"));
}

// Uses the Languages folder next to the binary. Ids 1031 and 3079 both have to pick
// German.lang.txt, and messages.txt holds one message per line.
TEST(ShippedLanguages, EveryFileTranslatesEveryMessage) {
  const QString folder = testutil::BinDir() + QStringLiteral("/Languages");
  const QStringList messages =
      QString::fromUtf8(testutil::ReadFile(testutil::SourceDir() + QStringLiteral("/tests/i18n/messages.txt")))
          .split(QStringLiteral("\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(messages.isEmpty());
  const struct {
    unsigned id;
    const char* file;
  } languages[] = {{1031, "German.lang.txt"},  {3079, "German.lang.txt"},  {1036, "French.lang.txt"},
                   {3082, "Spanish.lang.txt"}, {1040, "Italian.lang.txt"}, {1046, "Portuguese (Brazil).lang.txt"},
                   {1055, "Turkish.lang.txt"}};
  for (const auto& l : languages) {
    LoadLanguageFrom(folder, l.id);
    // ASSERT stops at the first id that picks another file, because the checks below read
    // CurrentLanguageFile.
    ASSERT_EQ(CurrentLanguageFile(), folder + QLatin1Char('/') + QLatin1String(l.file)) << l.id;
    // Some words are the same in both languages ("OK"), so look for the line itself.
    const QStringList lines =
        QString::fromUtf8(testutil::ReadFile(CurrentLanguageFile())).split(QStringLiteral("\r\n"));
    for (const QString& m : messages) {
      const QString prefix = QLatin1Char('{') + m + QLatin1Char('}');
      const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        // Text has to follow the brace, because "{OK}" with nothing after it counts as
        // untranslated even where the translation would equal the key.
        return line.startsWith(prefix) && line.size() > prefix.size();
      });
      EXPECT_TRUE(found) << l.file << ": " << m.toStdString();
    }
    EXPECT_EQ(TranslateText(QStringLiteral("WARNING")).isEmpty(), false);
  }
  // This test has no fixture TearDown, so it unloads the last shipped language itself.
  UnloadLanguage();
}

// The zero-delay timer fires inside the modal loop of ShowConfirmDialog. It reads both button
// captions, then closes the dialog with Return, which is expected to choose Yes (result 6), or by
// clicking No (result 7).
TEST(ConfirmDialog, CaptionsInOrderAndOnlyYesGivesSix) {
  const struct {
    bool pressEnter;
    int expected;
  } rows[] = {{true, 6}, {false, 7}};
  for (const auto& r : rows) {
    QString yesText, noText;
    // Capturing by reference works because ShowConfirmDialog blocks until this lambda closes the
    // dialog; the ASSERT only leaves the lambda.
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      auto* box = qobject_cast<QMessageBox*>(w);
      yesText = box->button(QMessageBox::Yes)->text();
      noText = box->button(QMessageBox::No)->text();
      if (r.pressEnter)
        QTest::keyClick(w, Qt::Key_Return);
      else
        box->button(QMessageBox::No)->click();
    });
    const int result = ShowConfirmDialog(nullptr, QStringLiteral("Restart Application?"), QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No,
                                         {QStringLiteral("Ja"), QStringLiteral("Nein")}, QStringLiteral("Bestätigung"));
    EXPECT_EQ(result, r.expected);
    EXPECT_EQ(yesText, QStringLiteral("Ja"));
    EXPECT_EQ(noText, QStringLiteral("Nein"));
  }
}

// LC_ALL and LC_MESSAGES are cleared so that only LANGUAGE and LANG decide. LANGUAGE comes first:
// "fr_CH:de" with en_US gives 4108, from its first entry, while "C" and "C.UTF-8" give 1033.
TEST(LanguageId, UserLanguageComesFromTheEnvironment) {
  const struct {
    const char* language;
    const char* lang;
    unsigned expected;
  } rows[] = {{"", "de_DE.UTF-8", 1031}, {"fr_CH:de", "en_US.UTF-8", 4108}, {"", "C", 1033}, {"", "C.UTF-8", 1033}};
  const QByteArray savedLanguage = qgetenv("LANGUAGE"), savedLang = qgetenv("LANG"), savedAll = qgetenv("LC_ALL"),
                   savedMessages = qgetenv("LC_MESSAGES");
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  for (const auto& r : rows) {
    qputenv("LANGUAGE", r.language);
    qputenv("LANG", r.lang);
    EXPECT_EQ(UserUiLanguageId(), r.expected) << r.language << " " << r.lang;
  }
  qputenv("LANGUAGE", savedLanguage);
  qputenv("LANG", savedLang);
  // A variable is put back only if it held a non-empty value; otherwise it stays unset.
  if (!savedAll.isEmpty()) qputenv("LC_ALL", savedAll);
  if (!savedMessages.isEmpty()) qputenv("LC_MESSAGES", savedMessages);
}

// LANGUAGE lists languages in order; a bare language or a region without a
// line of its own takes the language's first file; English ends the search.
TEST(LanguageChoice, LanguageListsAndBareLanguagesFallBack) {
  // Here "pt_PT" has no row of its own and takes pt-BR's file, and "xx:it" skips the unknown xx.
  // "en:de" stops at English and loads nothing, and "fr_CH:de" keeps the fr-CH tag while loading
  // French.lang.txt.
  const struct {
    const char* language;
    const char* lang;
    const char* file;  // "" : English
    const char* tag;
  } rows[] = {
      {"de", "", "German.lang.txt", "de-DE"},
      {"", "de_DE.UTF-8", "German.lang.txt", "de-DE"},
      {"pt", "C", "Portuguese (Brazil).lang.txt", "pt-BR"},
      {"pt_PT", "", "Portuguese (Brazil).lang.txt", "pt-BR"},
      {"xx:it", "en_US.UTF-8", "Italian.lang.txt", "it-IT"},
      {"en:de", "", "", ""},
      {"", "tr_TR.UTF-8", "Turkish.lang.txt", "tr-TR"},
      {"fr_CH:de", "", "French.lang.txt", "fr-CH"},
      {"", "C", "", ""},
  };
  const QByteArray savedLanguage = qgetenv("LANGUAGE"), savedLang = qgetenv("LANG"), savedAll = qgetenv("LC_ALL"),
                   savedMessages = qgetenv("LC_MESSAGES");
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.language) + " / " + r.lang);
    qputenv("LANGUAGE", r.language);
    qputenv("LANG", r.lang);
    // Unlike LoadLanguageFrom, this reads the user's language from the environment set just above.
    LoadLanguageFromFolder(testutil::SourceDir() + QStringLiteral("/Languages"));
    EXPECT_EQ(QFileInfo(CurrentLanguageFile()).fileName(), QString::fromUtf8(r.file));
    EXPECT_EQ(CurrentLanguageTag(), QString::fromUtf8(r.tag));
  }
  UnloadLanguage();
  qputenv("LANGUAGE", savedLanguage);
  qputenv("LANG", savedLang);
  if (!savedAll.isEmpty()) qputenv("LC_ALL", savedAll);
  if (!savedMessages.isEmpty()) qputenv("LC_MESSAGES", savedMessages);
}
