// glyphora-cli vectorize with picture names that are not UTF-8, run as a real
// process: the tracer gets each name as its bytes, and two names that differ
// only in such bytes give two drawings, each of its own picture.
#include "byte_process.h"
#include "fake_tracer_util.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/platform.h"

namespace {

const QByteArray kRedName = "caf\xe9";  // both read "caf\uFFFD" where bytes are replaced
const QByteArray kBlueName = "caf\xe8";

QByteArray ReadBytes(const QByteArray& path) {
  return platform::ReadRegularFile(platform::DecodeFileName(path), 1 << 24).bytes;
}

void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
  ASSERT_TRUE(platform::WriteWholeFile(platform::DecodeFileName(path), bytes).isEmpty()) << path.constData();
}

QByteArray SolidPng(QRgb colour) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The argument after "-i" as the stand-in tracer recorded it, as bytes.
QByteArray RecordedInput(const QByteArray& svg) {
  QList<QByteArray> args;
  static const QRegularExpression re(QStringLiteral("<!-- arg:([0-9a-f]*) -->"));
  auto it = re.globalMatch(QString::fromLatin1(svg));
  while (it.hasNext()) args << QByteArray::fromHex(it.next().captured(1).toLatin1());
  const qsizetype i = args.indexOf("-i");
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : QByteArray();
}

class CliVectorizeBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = QFile::encodeName(dir.path());
    in = root + "/in";
    ASSERT_TRUE(platform::MakeFolders(platform::DecodeFileName(in)));
  }
  void TearDown() override { testutil::RemoveTree(root); }

  testutil::ProcessResult Cli(const QList<QByteArray>& args, const QByteArray& workingFolder = {}) {
    testutil::ByteRun run;
    run.program = QFile::encodeName(testutil::BinDir()) + "/glyphora-cli";
    run.args = QList<QByteArray>{"vectorize"} + args;
    run.workingFolder = workingFolder;
    return testutil::RunBytes(run);
  }
  QTemporaryDir dir;
  QByteArray root, in;
};

}  // namespace

// Relative names, run from their folder: the tracer gets each absolute name
// with the very bytes of the file, and each drawing lands under its own name.
TEST_F(CliVectorizeBytesTest, TracerGetsTheNamesBytes) {
  WriteBytes(in + "/" + kRedName + ".png", "picture\n");
  WriteBytes(in + "/" + kBlueName + ".png", "picture\n");
  const QByteArray dest = root + "/out";
  const auto r = Cli({"--tracer-folder", QFile::encodeName(faketracer::Folder()), "--dest", dest, kRedName + ".png",
                      kBlueName + ".png"},
                     in);
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, dest + "/caf\\xe9.svg\n" + dest + "/caf\\xe8.svg\n");
  EXPECT_EQ(RecordedInput(ReadBytes(dest + "/" + kRedName + ".svg")), in + "/" + kRedName + ".png");
  EXPECT_EQ(RecordedInput(ReadBytes(dest + "/" + kBlueName + ".svg")), in + "/" + kBlueName + ".png");
}

// With the real tracer: a red and a blue picture give a red and a blue drawing.
TEST_F(CliVectorizeBytesTest, RealTracerDrawsEachPicture) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  WriteBytes(in + "/" + kRedName + ".png", SolidPng(qRgb(255, 0, 0)));
  WriteBytes(in + "/" + kBlueName + ".png", SolidPng(qRgb(0, 0, 255)));
  const auto r = Cli({"--preset", "poster", in + "/" + kRedName + ".png", in + "/" + kBlueName + ".png"});
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(r.out, in + "/caf\\xe9.svg\n" + in + "/caf\\xe8.svg\n");
  const QByteArray red = ReadBytes(in + "/" + kRedName + ".svg");
  const QByteArray blue = ReadBytes(in + "/" + kBlueName + ".svg");
  EXPECT_TRUE(red.contains("fill=\"#f00\"") && !red.contains("#00f")) << red.constData();
  EXPECT_TRUE(blue.contains("fill=\"#00f\"") && !blue.contains("#f00")) << blue.constData();
}
