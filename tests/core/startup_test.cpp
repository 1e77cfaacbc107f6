// Start-up decisions: the data folder, the recovery from a bad settings file,
// and what stored settings make the controls show.
#include "core/startup.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

// IsFolderWritable tests a folder by creating chk.tmp in it exclusively and then deleting it.
TEST(IsFolderWritable, ProbeIsExclusiveAndRemoved) {
  QTemporaryDir dir;
  EXPECT_TRUE(IsFolderWritable(dir.path()));
  // A trailing slash on the folder gives the same result.
  EXPECT_TRUE(IsFolderWritable(dir.path() + QLatin1Char('/')));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("chk.tmp"))));
  testutil::WriteFile(dir.filePath(QStringLiteral("chk.tmp")), "mine");
  // Because the probe is created exclusively, an existing chk.tmp makes the folder count as
  // unwritable and is never overwritten.
  EXPECT_FALSE(IsFolderWritable(dir.path()));
  EXPECT_EQ(testutil::ReadFile(dir.filePath(QStringLiteral("chk.tmp"))), QByteArray("mine"));
  // A missing folder counts as unwritable and is not created.
  EXPECT_FALSE(IsFolderWritable(dir.filePath(QStringLiteral("missing"))));
}

TEST(DataFolder, WritableProgramFolderIsUsedAndNothingIsCreatedElsewhere) {
  QTemporaryDir program, config;
  // A writable, non-installed program folder is returned with a trailing slash, and the config
  // folder is left empty.
  EXPECT_EQ(ChooseDataFolder(program.path(), config.path(), QStringLiteral("KESTRIX"), QStringLiteral("Glyphora")),
            program.path() + QLatin1Char('/'));
  EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// An installed program keeps its settings in the user's folder even where it
// could write beside itself (as root); a build folder of one's own keeps them
// beside the program. Rows that need root to set up are skipped without it.
TEST(DataFolder, InstalledProgramsKeepSettingsInTheUsersFolder) {
  // Some rows can only be set up as root, so they depend on the effective user id.
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    const char* parent;  // where the program folder is made; nullptr: a temporary folder
    bool otherOwner;     // the folder belongs to another user
    bool needsRoot;
    bool besideProgram;
  } rows[] = {
      {"build folder of one's own", nullptr, false, false, true},
      {"under /usr/lib, as root", "/usr/lib", false, true, false},
      {"under /opt, as root", "/opt", false, true, false},
      {"a folder of another user", nullptr, true, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.needsRoot && !root) continue;
    // The parent folder is created if needed so that QTemporaryDir can make the program folder
    // inside it.
    if (r.parent && !QFileInfo(QLatin1String(r.parent)).isDir()) QDir().mkpath(QLatin1String(r.parent));
    QTemporaryDir program(r.parent ? QLatin1String(r.parent) + QStringLiteral("/glyphora-test-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/glyphora-test-XXXXXX"));
    QTemporaryDir config;
    ASSERT_TRUE(program.isValid());
    if (r.otherOwner) {
      // Hands the program folder to user and group 65534, so it belongs to someone other than the
      // running user.
      ASSERT_EQ(::chown(QFile::encodeName(program.path()).constData(), 65534, 65534), 0);
    }
    // Root can still write to the folder, so a failed expectation below comes from
    // IsInstalledProgramFolder, not from the probe.
    ASSERT_TRUE(IsFolderWritable(program.path()));  // writable, and still not chosen when installed
    EXPECT_EQ(IsInstalledProgramFolder(program.path()), !r.besideProgram);
    const QString chosen =
        ChooseDataFolder(program.path(), config.path(), QStringLiteral("KESTRIX"), QStringLiteral("Glyphora"));
    // An installed program's data goes under config/company/product with a trailing slash, e.g.
    // config + "/KESTRIX/Glyphora/".
    EXPECT_EQ(chosen, r.besideProgram ? program.path() + QLatin1Char('/')
                                      : config.path() + QStringLiteral("/KESTRIX/Glyphora/"));
  }
  // A system binary folder counts as installed even without setting anything up.
  EXPECT_TRUE(IsInstalledProgramFolder(QStringLiteral("/usr/bin")));
}

TEST(DataFolder, StaleProbeFileSendsDataToThePerUserFolder) {
  QTemporaryDir program, config;
  // An existing probe file makes the program folder look unwritable, so the per-user folder is
  // chosen and created.
  testutil::WriteFile(program.filePath(QStringLiteral("chk.tmp")), "");
  const QString chosen =
      ChooseDataFolder(program.path(), config.path(), QStringLiteral("KESTRIX"), QStringLiteral("Glyphora"));
  EXPECT_EQ(chosen, config.path() + QStringLiteral("/KESTRIX/Glyphora/"));
  EXPECT_TRUE(QFileInfo(chosen).isDir());
}

// An account that never ran a desktop program has no ~/.config yet.
TEST(DataFolder, MissingConfigFolderIsMadePrivateWithTheProductFolders) {
  QTemporaryDir base;
  // The probe file in the program folder forces the per-user path, and config points at a .config
  // folder that does not exist yet.
  QDir().mkpath(base.filePath(QStringLiteral("program")));
  testutil::WriteFile(base.filePath(QStringLiteral("program/chk.tmp")), "");
  const QString config = base.filePath(QStringLiteral("home/.config"));
  const QString chosen = ChooseDataFolder(base.filePath(QStringLiteral("program")), config, QStringLiteral("KESTRIX"),
                                          QStringLiteral("Glyphora"));
  EXPECT_EQ(chosen, config + QStringLiteral("/KESTRIX/Glyphora/"));
  EXPECT_TRUE(QFileInfo(chosen).isDir());
  // The newly made config folder gets no read permission for group or others.
  EXPECT_EQ(QFileInfo(config).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
}

// Root writes anywhere, so a read-only program folder is shown by a child
// process that gives up root before it looks.
TEST(DataFolder, ReadOnlyProgramFolderAsUnprivilegedUser) {
  QTemporaryDir base;
  const QString program = base.filePath(QStringLiteral("program"));
  const QString config = base.filePath(QStringLiteral("config"));
  QDir().mkpath(program);
  QDir().mkpath(config);
  // Others can enter base and read it, so the unprivileged child can reach program and config,
  // while program itself gets no write bits.
  QFile::setPermissions(base.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
  QFile::setPermissions(
      program, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    // When the test runs as root, config is given to the unprivileged user so that the child can
    // create the product folders in it.
    ASSERT_EQ(::chown(QFile::encodeName(config).constData(), nobody, nobody), 0);
  }

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The child computes the result and sends it to the parent through the pipe. It drops the group
  // before the user, because after setuid it could no longer change the group, and exits with 3 if
  // either call fails.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
    // The child ends with _exit, so the parent's test framework never runs cleanup in the forked
    // copy.
    const QByteArray r =
        ChooseDataFolder(program, config, QStringLiteral("KESTRIX"), QStringLiteral("Glyphora")).toLocal8Bit();
    (void)!::write(fds[1], r.constData(), static_cast<size_t>(r.size()));
    ::_exit(0);
  }
  ::close(fds[1]);
  char buf[4096];
  // A single read is enough because the child writes one short path and exits.
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exit status 0 shows that the child really dropped root before choosing the folder.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(QString::fromLocal8Bit(buf, n), config + QStringLiteral("/KESTRIX/Glyphora/"));
  EXPECT_TRUE(QFileInfo(config + QStringLiteral("/KESTRIX")).isDir());
  EXPECT_TRUE(QFileInfo(config + QStringLiteral("/KESTRIX/Glyphora")).isDir());
  // The probe never succeeded in the read-only program folder, so no chk.tmp is left there.
  EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/chk.tmp")));
}

TEST(SettingsOpen, BadFilesAreReplacedByAnEmptyStore) {
  const struct {
    const char* name;
    QByteArray bytes;
  } rows[] = {{"latin1", QByteArray("[Settings]\r\nLastTab=Rasterize\r\nDestination=caf\xE9\r\n")},
              {"truncated utf-8", QByteArray("[Settings]\r\nLastTab=Rasterize\xC3")}};
  for (const auto& r : rows) {
    QTemporaryDir dir;
    testutil::WriteFile(dir.filePath(QStringLiteral("settings.ini")), r.bytes);
    TSettingsStore store;
    // OpenSettingsStore takes the data folder with its trailing slash, deletes the bad file, and
    // leaves the store empty.
    EXPECT_EQ(OpenSettingsStore(store, dir.path() + QLatin1Char('/')), SettingsOpenOutcome::RecreatedAfterError)
        << r.name;
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("settings.ini")))) << r.name;
    // The "-" default shows that nothing from the bad file, not even the valid LastTab line, was
    // kept.
    EXPECT_EQ(store.ReadString(QStringLiteral("Settings"), QStringLiteral("LastTab"), QStringLiteral("-")),
              QStringLiteral("-"));
  }
}

TEST(SettingsOpen, UndeletableBadFileGivesAnInMemoryStoreAndAWarning) {
  QTemporaryDir dir;
  // settings.ini is a non-empty directory, so it can neither be read nor deleted.
  QDir().mkpath(dir.filePath(QStringLiteral("settings.ini/inside")));  // a non-empty directory
  TSettingsStore store;
  QString warning;
  EXPECT_EQ(OpenSettingsStore(store, dir.path() + QLatin1Char('/'), &warning), SettingsOpenOutcome::InMemoryOnly);
  EXPECT_FALSE(warning.isEmpty());
  store.WriteString(QStringLiteral("Settings"), QStringLiteral("LastTab"), QStringLiteral("Rasterize"));
  // In memory-only mode UpdateFile returns true without writing, and the directory is left in
  // place.
  EXPECT_TRUE(store.UpdateFile());  // never touches the disk
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("settings.ini"))).isDir());
}

TEST(SettingsOpen, EmptyFileAndGarbageAreReadable) {
  QTemporaryDir dir;
  // An empty file and arbitrary valid UTF-8 both load, because only encoding and file type make a
  // file bad.
  testutil::WriteFile(dir.filePath(QStringLiteral("settings.ini")), "");
  TSettingsStore store;
  EXPECT_EQ(OpenSettingsStore(store, dir.path() + QLatin1Char('/')), SettingsOpenOutcome::Loaded);
  testutil::WriteFile(dir.filePath(QStringLiteral("settings.ini")), "\x01\x02 garbage ]]] [[[\n=\n[x");
  EXPECT_EQ(OpenSettingsStore(store, dir.path() + QLatin1Char('/')), SettingsOpenOutcome::Loaded);
}

TEST(SettingsWriteThrough, FailuresAreReportedOncePerRunOfFailures) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("later"));
  // AppSettings is shared by the whole process, so the in-memory flag is reset in case an earlier
  // test set it.
  AppSettings().setInMemoryOnly(false);
  AppSettings().Open(folder + QStringLiteral("/settings.ini"));
  QStringList reports;
  SetSettingsWriteErrorReporter([&](const QString& t) { reports << t; });
  StoreSettingString(QStringLiteral("Destination"), QStringLiteral("/a"));
  StoreSettingString(QStringLiteral("Destination"), QStringLiteral("/ab"));
  // Two failures in a row produce one report; a new report would need a success first.
  EXPECT_EQ(reports.size(), 1);
  ASSERT_TRUE(QDir().mkdir(folder));
  StoreSettingString(QStringLiteral("Destination"), QStringLiteral("/abc"));
  // After the folder exists, the write succeeds and the file holds only the last value.
  EXPECT_EQ(testutil::ReadFile(folder + QStringLiteral("/settings.ini")),
            QByteArray("\xEF\xBB\xBF[Settings]\r\nDestination=/abc\r\n\r\n"));
  // The reporter is replaced because the old lambda captures the local reports list, which goes
  // out of scope with this test.
  SetSettingsWriteErrorReporter([](const QString&) {});
}
