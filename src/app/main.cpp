// Entry of the windowed program: its command line, then the main window.
#include "app/main_window.h"
#include "core/appinfo.h"
#include "i18n/language.h"
#include "platform/platform.h"
#include "ui/contrast.h"
#include "ui/focus_ring.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

const QString kModeOption = QStringLiteral("mode");
const QString kStateReportOption = QStringLiteral("state-report");

void DescribeCommandLine(QCommandLineParser& p) {
  p.setApplicationDescription(
      QStringLiteral("Glyphora converts SVG drawings into pictures (Rasterize) and pictures into SVG drawings "
                     "(Vectorize), in batches."));
  p.addHelpOption();
  p.addVersionOption();
  p.addOption({kModeOption,
               QStringLiteral("Start in MODE: rasterize (SVG to Image) or vectorize (Image to SVG). Without it "
                              "Glyphora opens in the mode used last. The choice is not remembered."),
               QStringLiteral("MODE")});
  // For tests of an installed program, which cannot look into an offscreen window.
  QCommandLineOption report(kStateReportOption,
                            QStringLiteral("Write what the window shows once the files are listed to FILE, then quit."),
                            QStringLiteral("FILE"));
  report.setFlags(QCommandLineOption::HiddenFromHelp);
  p.addOption(report);
  p.addPositionalArgument(QStringLiteral("files"),
                          QStringLiteral("Files and folders to add to the list: SVG drawings open in Rasterize, "
                                         "pictures in Vectorize. After \"--\" every word is a FILE, even one "
                                         "that begins with \"-\"."),
                          QStringLiteral("[--] [FILE...]"));
}

// Help and version must work without a display (over ssh, in a package
// check), and a QApplication cannot start without one.
bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "-h" || a == "-?" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") return true;
  }
  return false;
}

void NameTheApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("Glyphora"));
  InitAppIdentity(platform::ExecutablePath());
  QCoreApplication::setApplicationVersion(AppShortVersion);
}

// What the window shows once the command line's files are listed: the mode,
// the caption and rows of the shown list, the language file and the data
// folder, as JSON. False when the file cannot be written.
bool WriteStateReport(const TAppForm& form, const QString& path) {
  const bool vectorize = form.IsVectorizeMode();
  const QAbstractItemModel* rows = (vectorize ? form.ListView3 : form.ListView1)->model();
  QJsonArray shown;
  for (int r = 0; r < rows->rowCount(); ++r) shown.append(rows->index(r, 0).data().toString());
  const QJsonObject state{
      {QStringLiteral("mode"), vectorize ? QStringLiteral("vectorize") : QStringLiteral("rasterize")},
      {QStringLiteral("listCaption"), (vectorize ? form.PageControlV : form.PageControlR)->tabText(0)},
      {QStringLiteral("rows"), shown},
      {QStringLiteral("languageFile"), CurrentLanguageFile()},
      {QStringLiteral("dataFolder"), DataFolder},
      {QStringLiteral("title"), form.windowTitle()},
  };
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(state).toJson()) < 0 || !f.commit()) {
    std::fprintf(stderr, "glyphora: cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  if (AsksForHelpOrVersion(argc, argv)) {
    QCoreApplication app(argc, argv);
    NameTheApplication();
    parser.process(app);  // prints the help or the version and exits
    return 0;
  }

  // "--" ends the options: the words after it are paths, even those that
  // begin with "-", and Qt never sees them (it would take "-reverse").
  int qtArgc = argc;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") {
      qtArgc = i;
      break;
    }
  }
  QStringList paths;
  for (int i = qtArgc + 1; i < argc; ++i) paths << platform::DecodeFileName(argv[i]);
  QApplication app(qtArgc, argv);
  NameTheApplication();
  // Desktops match the window to its desktop entry and icon by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(GLYPHORA_APP_ID));
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral(GLYPHORA_APP_ID), QIcon(QStringLiteral(":/online/appicon.svg"))));
  // Qt's own options (-platform, -style, ...) are gone by now.
  parser.process(QCoreApplication::arguments());
  // Text that reads (4.5:1) and a focus ring that shows (2 pixels, 3:1), on
  // the desktop's palette.
  QApplication::setPalette(WithReadableContrast(QApplication::palette()));
  new TFocusRing(&app);

  AppFormOptions options;
  options.arguments = parser.positionalArguments() + paths;
  if (parser.isSet(kModeOption)) {
    const QString mode = parser.value(kModeOption);
    if (mode == QLatin1String("rasterize")) {
      options.mode = TAppMode::Rasterize;
    } else if (mode == QLatin1String("vectorize")) {
      options.mode = TAppMode::Vectorize;
    } else {
      std::fprintf(stderr, "glyphora: --mode is rasterize or vectorize, not '%s'\n", qPrintable(mode));
      return 1;
    }
  }
  const QString reportPath = parser.value(kStateReportOption);
  if (!reportPath.isEmpty()) options.startUpdateCheck = false;  // a probe run never asks the vendor's service

  TAppForm form(nullptr, options);
  if (!reportPath.isEmpty()) {
    // Connected after the window's own handler, so this runs once the files are in.
    QObject::connect(
        form.TimerParam, &QTimer::timeout, &form,
        [&form, reportPath] { QCoreApplication::exit(WriteStateReport(form, reportPath) ? 0 : 1); },
        Qt::SingleShotConnection);
  }
  form.show();
  return app.exec();
}
