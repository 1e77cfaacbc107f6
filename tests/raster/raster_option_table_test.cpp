// The Rasterize options table: settings.ini round trips and old files, the
// command line's words and ranges, the worker's job.
#include "raster/raster_option_table.h"
#include "core/settings_store.h"
#include "raster/raster_job.h"

#include <gtest/gtest.h>
#include <QSet>

namespace {

// The section every test here writes and reads its rows under, matching the "[Settings]" header in
// the expected file text and in the texts handed to ReadFromText.
const QString kSection = QStringLiteral("Settings");

// Looks up a row by its command-line word, and records a test failure naming the word when the
// table has none.
const RasterOptionRow& Row(const char* word) {
  const RasterOptionRow* row = FindRasterOption(QLatin1String(word));
  EXPECT_NE(row, nullptr) << word;
  return *row;
}

// Reads the rows from text into a fresh RasterOptions, so any key the text lacks keeps its default
// value.
RasterOptions ReadFromText(const QString& text) {
  TSettingsStore store;
  store.LoadFromText(text);
  RasterOptions o;
  ReadRasterSettings(store, o, kSection);
  return o;
}

// A value of every row other than its default.
RasterOptions Changed() {
  // Every field differs from a fresh RasterOptions, so a round trip that wrote one and read into
  // the other must overwrite every row; quality 37 is also the mark the settings test uses to tell
  // this value from a fresh one.
  RasterOptions o;
  o.namePattern = QStringLiteral("{name}-{width}x{height} é");
  o.existing = ExistingFiles::Replace;
  o.encode.quality = 37;
  o.encode.lossless = true;
  o.encode.background = QStringLiteral("#102030");
  o.encode.page = PdfPage::Picture;
  o.fit = FitMode::Dpi;
  o.scale = 2.5;
  o.encode.dpi = 300;
  o.encode.trim = true;
  return o;
}

// Compares the two options only through each row's get text, so fields that no row exposes are not
// checked.
void ExpectSameRows(const RasterOptions& a, const RasterOptions& b) {
  for (const RasterOptionRow& row : RasterOptionTable()) EXPECT_EQ(row.get(a), row.get(b)) << row.cliWord;
}

}  // namespace

TEST(RasterOptionTable, EveryRowIsWholeAndItsOwn) {
  QSet<QString> words, keys;
  for (const RasterOptionRow& row : RasterOptionTable()) {
    SCOPED_TRACE(row.cliWord);
    EXPECT_FALSE(words.contains(QLatin1String(row.cliWord)));
    // Keys are compared lower-cased because the settings file matches keys in any letter case, as
    // "namepattern=" in the next tests shows.
    EXPECT_FALSE(keys.contains(QString::fromLatin1(row.settingsKey).toLower()));  // keys ignore letter case
    words.insert(QLatin1String(row.cliWord));
    keys.insert(QString::fromLatin1(row.settingsKey).toLower());
    EXPECT_TRUE(row.get && row.set);
    EXPECT_FALSE(RasterOptionHelp(row).contains(QLatin1Char('%')));
    EXPECT_EQ(row.valueName == nullptr, row.kind == RasterOptionKind::Flag);
    // A fresh start's value is one the row accepts as it is.
    EXPECT_EQ(ParseRasterOptionText(row, RasterOptionDefault(row), RasterOptionSource::Settings, {}),
              RasterOptionDefault(row));
    // For a word row the first listed word is the default, e.g. existing lists "number, skip or
    // replace" and starts as "number".
    if (row.kind == RasterOptionKind::Word) {
      EXPECT_EQ(row.words().value(0), RasterOptionDefault(row));
    }
  }
  EXPECT_EQ(RasterOptionHelp(Row("quality")), QStringLiteral("JPG, WEBP and AVIF quality, 1 to 100, and the least quality of png-palette (else full colour); default: 80."));
}

TEST(RasterOptionTable, SettingsRoundTripInTheFileOrderOfToday) {
  for (const RasterOptions& written : {RasterOptions{}, Changed()}) {
    TSettingsStore store;
    WriteRasterSettings(store, written, kSection);
    RasterOptions back = Changed();
    // Writing Changed() (quality 37) reads back into a fresh value; writing a fresh value reads
    // back into Changed(), so nothing passes by being left over.
    if (written.encode.quality == 37) back = RasterOptions{};
    ReadRasterSettings(store, back, kSection);
    ExpectSameRows(back, written);
  }
  // The keys and words a settings.ini of today has, in its order.
  TSettingsStore store;
  // The expected bytes fix the UTF-8 byte order mark, CRLF line ends, ON/OFF for flags, an empty
  // Background and the key order of a fresh start.
  WriteRasterSettings(store, RasterOptions{}, kSection);
  EXPECT_EQ(store.Serialize(),
            QByteArray("\xEF\xBB\xBF[Settings]\r\nNamePattern={name}\r\nExistingFiles=number\r\nQuality=80\r\n"
                       "WebpLossless=OFF\r\nBackground=\r\nPdfPage=a4\r\nFitMode=box\r\nScale=1\r\nDpi=0\r\n"
                       "Trim=OFF\r\n\r\n"));
}

TEST(RasterOptionTable, OldAndHandEditedSettingsReadAsBefore) {
  // No key at all: a fresh start.
  ExpectSameRows(ReadFromText(QStringLiteral("[Settings]\r\nLastTab=Rasterize\r\n")), RasterOptions{});
  struct Case {
    const char* line;
    const char* word;
    const char* value;  // the row's value read
  };
  // Reading the file is lenient: out-of-range integers are clamped (Quality=150 gives 100,
  // Dpi=99999 gives 65535), unreadable ones keep the default 80, flags are on only for exactly
  // "ON", unknown words and bad colours fall back, and colours are lower-cased to hex.
  for (const Case& c : {
           Case{"Quality=55", "quality", "55"},
           {"Quality=0x20", "quality", "32"},  // hexadecimal, as every integer of the file
           {"Quality=150", "quality", "100"},  // into the range
           {"Quality=0", "quality", "1"},
           {"Quality=-7", "quality", "1"},
           {"Quality=high", "quality", "80"},
           {"Quality=", "quality", "80"},
           {"WebpLossless=ON", "lossless", "ON"},
           {"WebpLossless=on", "lossless", "OFF"},  // exactly "ON"
           {"WebpLossless=1", "lossless", "OFF"},
           {"Background=#A0b1C2", "background", "#a0b1c2"},
           {"Background=White", "background", "#ffffff"},
           {"Background=#12345", "background", ""},  // not a colour: none
           {"Background=", "background", ""},
           {"PdfPage=LETTER", "page", "letter"},
           {"PdfPage=a3", "page", "a4"},
           {"ExistingFiles=Skip", "existing", "skip"},
           {"ExistingFiles=overwrite", "existing", "number"},
           {"NamePattern=", "name", ""},
           {"namepattern={index}-{name}", "name", "{index}-{name}"},  // keys ignore letter case
           {"FitMode=Width", "fit", "width"},
           {"FitMode=stretch", "fit", "box"},
           {"Scale=0.5", "scale", "0.5"},
           {"Scale=0", "scale", "1"},  // not above 0: the current value
           {"Scale=-2", "scale", "1"},
           {"Scale=big", "scale", "1"},
           {"Dpi=300", "dpi", "300"},
           {"Dpi=-1", "dpi", "0"},
           {"Dpi=99999", "dpi", "65535"},
           {"Trim=ON", "trim", "ON"},
       }) {
    // Each line is read into a fresh value, so "the current value" in these cases is the default,
    // e.g. Scale=0 reads as 1.
    const RasterOptions o =
        ReadFromText(QStringLiteral("[Settings]\r\n") + QLatin1String(c.line) + QStringLiteral("\r\n"));
    EXPECT_EQ(Row(c.word).get(o), QLatin1String(c.value)) << c.line;
  }
}

// Unlike the settings file, the command line refuses rather than clamps: quality 0 or 101 and
// hexadecimal "0x20" are all refused, while word rows take any letter case.
TEST(RasterOptionTable, CommandLineWordsTakeTheirRangeAndRefuseTheRest) {
  struct Case {
    const char* word;
    const char* text;
    const char* value;  // null: refused
  };
  for (const Case& c : {
           Case{"quality", "1", "1"},
           {"quality", "100", "100"},
           {"quality", "55", "55"},
           {"quality", "0", nullptr},
           {"quality", "101", nullptr},
           {"quality", "-5", nullptr},
           {"quality", "high", nullptr},
           {"quality", "0x20", nullptr},
           {"quality", "", nullptr},
           {"existing", "number", "number"},
           {"existing", "SKIP", "skip"},
           {"existing", "replace", "replace"},
           {"existing", "overwrite", nullptr},
           {"page", "a4", "a4"},
           {"page", "Letter", "letter"},
           {"page", "picture", "picture"},
           {"page", "a3", nullptr},
           {"background", "#102030", "#102030"},
           {"background", "white", "white"},
           {"background", "bluish", nullptr},
           {"background", "", nullptr},
           {"name", "{name}-{width}", "{name}-{width}"},
           {"lossless", "ON", "ON"},
       }) {
    const RasterOptionRow& row = Row(c.word);
    // Starting from Changed() makes a refusal visible, since the kept value (quality 37) differs
    // from the default the row would fall back to.
    RasterOptions o = Changed();
    const QString before = row.get(o);
    const bool taken = SetRasterOption(row, o, QLatin1String(c.text), RasterOptionSource::CommandLine);
    EXPECT_EQ(taken, c.value != nullptr) << c.word << " " << c.text;
    // A refused text must leave the row exactly as it was; a taken one shows its normalised form,
    // e.g. "SKIP" reads back as "skip".
    EXPECT_EQ(row.get(o), c.value ? QLatin1String(c.value) : before) << c.word << " " << c.text;
  }
  EXPECT_EQ(RasterOptionUsage(Row("quality"), QStringLiteral("0")),
            QStringLiteral("--quality is a whole number from 1 to 100"));
  EXPECT_EQ(RasterOptionUsage(Row("existing"), QStringLiteral("x")),
            QStringLiteral("--existing is number, skip or replace"));
  EXPECT_EQ(RasterOptionUsage(Row("page"), QStringLiteral("x")), QStringLiteral("--page is a4, letter or picture"));
}

TEST(RasterOptionTable, TheWorkersGetEveryRowAsGiven) {
  RasterOptions o = Changed();
  // The job carries the text as given, spaces and word colour included, not the hex form that
  // reading the settings file produces.
  o.encode.background = QStringLiteral(" White ");  // as the command line took it
  const RasterOptions back = RasterOptionsFromJson(RasterOptionsToJson(o));
  ExpectSameRows(back, o);
  // Numbers a job carries are still kept in range.
  QJsonObject job = RasterOptionsToJson(o);
  // A job's out-of-range quality is clamped like the settings file (250 gives 100), not refused
  // like the command line.
  job[QLatin1String(Row("quality").settingsKey)] = QStringLiteral("250");
  EXPECT_EQ(RasterOptionsFromJson(job).encode.quality, 100);
}
