// Vectorize output names: the name pattern and the existing-file choice, on
// the command line and from a saved profile.
#include "core/profile_store.h"
#include "fake_tracer_util.h"
#include "test_util.h"
#include "vector/vectorize_profile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs glyphora-cli as a separate process on files under one temporary folder.
class VectorizeNamingTest : public ::testing::Test {
 protected:
  QString Make(const QString& relative) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    testutil::WriteFile(path, "picture\n");
    return path;
  }
  // glyphora-cli with the stand-in tracer, and the test's own settings folder.
  testutil::ProcessResult Cli(QStringList args) {
    args << QStringLiteral("--tracer-folder") << faketracer::Folder() << QStringLiteral("--settings-folder")
         << dir.filePath(QStringLiteral("settings"));
    return testutil::Run(testutil::BinDir() + "/glyphora-cli", args, 120000);
  }
  QStringList Lines(const testutil::ProcessResult& r) {
    // Empty pieces are dropped, so the trailing newline adds no entry; the CLI prints each written
    // output path on its own line.
    return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
  }
  QTemporaryDir dir;
};

// Two pictures of the same stem, by the default and by a pattern with {ext}.
TEST_F(VectorizeNamingTest, SameStemByDefaultAndByPattern) {
  const QString gif = Make(QStringLiteral("in/astronaut.gif"));
  const QString png = Make(QStringLiteral("in/astronaut.png"));
  const QString out = dir.filePath(QStringLiteral("out"));
  struct Row {
    QStringList options;
    QStringList names;
  };
  // By default the second file of the same stem is numbered "(2)"; {ext} keeps them apart. A
  // pattern without ".svg" gets it added, {index} counts from 1 in input order, and a slash makes
  // a subfolder.
  const Row rows[] = {
      {{}, {"astronaut.svg", "astronaut (2).svg"}},
      {{"--name", "{name}.{ext}.svg"}, {"astronaut.gif.svg", "astronaut.png.svg"}},
      {{"--name", "{name}.{ext}"}, {"astronaut.gif.svg", "astronaut.png.svg"}},
      {{"--name", "{ext}/{index}-{name}"}, {"gif/1-astronaut.svg", "png/2-astronaut.svg"}},
  };
  int run = 0;
  for (const Row& row : rows) {
    // Each row writes to its own folder (out1, out2, ...) so files from earlier rows cause no
    // numbering.
    const QString dest = out + QString::number(++run);
    const auto r = Cli(QStringList{"vectorize", "--jobs", "2", "--dest", dest} + row.options + QStringList{gif, png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList want;
    for (const QString& name : row.names) want << dest + QLatin1Char('/') + name;
    // Even with two jobs the paths are expected in input order.
    EXPECT_EQ(Lines(r), want) << row.options.join(' ').toStdString();
  }
  // The trace of each input went to its own name.
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(out + "2/astronaut.png.svg")).mid(0, 2),
            (QStringList{"-i", png}));
}

TEST_F(VectorizeNamingTest, ExistingFileChoices) {
  const QString cat = Make(QStringLiteral("pics/cat.png"));
  const QString old = dir.filePath(QStringLiteral("pics/cat.svg"));
  testutil::WriteFile(old, "mine");
  // Without --dest the output goes next to the input, where cat.svg already exists.
  auto r = Cli({"vectorize", "--existing", "skip", cat});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  // A skip still exits 0 and prints nothing on stdout, only a note on stderr.
  EXPECT_TRUE(r.err.contains("exists, skipped")) << r.err.toStdString();
  EXPECT_EQ(testutil::ReadFile(old), "mine");
  r = Cli({"vectorize", "--existing", "number", cat});
  // Numbering picks a free name and leaves the old file as it was.
  EXPECT_EQ(Lines(r), QStringList{dir.filePath(QStringLiteral("pics/cat (2).svg"))});
  EXPECT_EQ(testutil::ReadFile(old), "mine");
  r = Cli({"vectorize", "--existing", "replace", cat});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(Lines(r), QStringList{old});
  EXPECT_TRUE(testutil::ReadFile(old).startsWith("<svg")) << testutil::ReadFile(old).constData();
  r = Cli({"vectorize", "--existing", "overwrite", cat});
  // An unknown choice exits 2 and lists the accepted ones.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains("--existing is number, skip or replace")) << r.err.toStdString();
  // A pattern climbing out of the destination is refused before any work.
  r = Cli({"vectorize", "--name", "../{name}", cat});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains("name pattern")) << r.err.toStdString();
}

// A profile saved (as the window saves it) and used from the command line;
// options given on the command line change it.
TEST_F(VectorizeNamingTest, ProfileSavedAndUsed) {
  const QString gif = Make(QStringLiteral("in/astronaut.gif"));
  const QString png = Make(QStringLiteral("in/astronaut.png"));
  VectorizeSettings settings;
  // Position 1 of the preset box, which the switch tests show as bw.
  settings.tracer.Preset = 1;  // Black and White
  settings.tracer.Colors = 4;
  settings.naming.namePattern = QStringLiteral("traced/{name}-{ext}");
  settings.naming.existing = ExistingFiles::Number;
  // Same settings folder the CLI is given, so the CLI can find the profile.
  const TProfileStore store(dir.filePath(QStringLiteral("settings")));
  QString error;
  ASSERT_TRUE(store.Write({QStringLiteral("Space art"), QString::fromLatin1(kProfilePageVectorize),
                           VectorizeSettingsValues(settings), false, {}},
                          &error))
      << error.toStdString();
  // The values read back are the ones saved.
  const VectorizeSettings back = VectorizeSettingsFrom(
      [&](const QString& key) { return store.Read(QStringLiteral("Space art"))->Value(key); });
  EXPECT_EQ(back.tracer, settings.tracer);
  EXPECT_EQ(back.naming.namePattern, settings.naming.namePattern);

  const QString out = dir.filePath(QStringLiteral("out"));
  // Both spellings: an option of the command, and before the command.
  auto r = Cli({"vectorize", "--profile", "Space art", "--dest", out, gif, png});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(Lines(r), (QStringList{out + "/traced/astronaut-gif.svg", out + "/traced/astronaut-png.svg"}));
  const QStringList args = faketracer::RecordedArguments(testutil::ReadFile(out + "/traced/astronaut-gif.svg"));
  EXPECT_TRUE(args.join(' ').contains("--preset bw")) << args.join(' ').toStdString();
  EXPECT_TRUE(args.join(' ').contains("--colors 4")) << args.join(' ').toStdString();

  // Profile given before the command; --name on the command line overrides the profile's pattern.
  r = testutil::Run(testutil::BinDir() + "/glyphora-cli",
                    {"--profile", "Space art", "vectorize", "--tracer-folder", faketracer::Folder(),
                     "--settings-folder", dir.filePath(QStringLiteral("settings")), "--name", "{name}", "--dest", out,
                     gif},
                    120000);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(Lines(r), QStringList{out + "/astronaut.svg"});

  // An unknown profile, and one of the other page, stop before any work.
  r = Cli({"vectorize", "--profile", "nope", "--dest", out, gif});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains("no profile \"nope\"")) << r.err.toStdString();
  // A built-in profile of the Rasterize page is refused for vectorize.
  r = Cli({"vectorize", "--profile", "Website favicons", "--dest", out, gif});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains("Rasterize options")) << r.err.toStdString();

  // The list: the built-in sets, then the saved profile.
  r = testutil::Run(testutil::BinDir() + "/glyphora-cli",
                    {"profiles", "--settings-folder", dir.filePath(QStringLiteral("settings"))}, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = Lines(r);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.last(), QStringLiteral("Vectorize\tSpace art"));
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Rasterize\tAndroid drawables\tbuilt-in: "))) << lines.first().toStdString();
}

}  // namespace
