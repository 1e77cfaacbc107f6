// glyphora-cli profiles: the saved profiles and the built-in asset sets.
#include "cli/cli_profiles.h"

#include "cli/cli_commands.h"
#include "cli/cli_common.h"

#include "core/appinfo.h"
#include "core/startup.h"
#include "platform/platform.h"
#include "raster/asset_sets.h"

#include <cstdio>

// The command line must call this before parsing, because CliProfileStore and CliChosenProfile
// read both options back from the parser. RunProfilesCommand adds only --settings-folder itself.
void AddProfileOptions(TCliCommandLine& cli) {
  cli.parser().addOptions({
      {QStringLiteral("profile"),
       QStringLiteral("Start from the options of a saved profile (glyphora-cli profiles lists them); the options "
                      "given here change them."),
       QStringLiteral("NAME")},
      {QStringLiteral("settings-folder"),
       QStringLiteral("Folder of settings.ini, whose profiles/ subfolder holds the profiles; default: the window's."),
       QStringLiteral("DIR")},
  });
}

TProfileStore CliProfileStore(TCliCommandLine& cli) {
  QString folder = cli.parser().value(QStringLiteral("settings-folder"));
  // An absent or empty --settings-folder falls back to the folder the window would use.
  // InitAppIdentity runs first, before AppCompanyName and AppProductName are read for
  // ChooseDataFolder.
  if (folder.isEmpty()) {
    InitAppIdentity(platform::ExecutablePath());
    folder = ChooseDataFolder(platform::ExecutableDir(), platform::UserConfigFolder(), AppCompanyName, AppProductName);
  }
  // The asset sets go in as built-in profiles, so they list and read like saved ones.
  return TProfileStore(folder, AssetSetProfiles());
}

std::optional<Profile> CliChosenProfile(TCliCommandLine& cli, const QString& page, bool* failed) {
  *failed = false;
  if (!cli.parser().isSet(QStringLiteral("profile"))) return std::nullopt;
  const QString name = cli.parser().value(QStringLiteral("profile"));
  QString error;
  std::optional<Profile> profile = CliProfileStore(cli).Read(name, &error);
  if (!profile) {
    // Read's message, for example for an unknown name, is printed as a usage error.
    cli.UsageError(error);
    *failed = true;
    return std::nullopt;
  }
  // Each profile belongs to one page. A profile of another page is refused rather than applied
  // with keys the caller does not read.
  if (profile->page != page) {
    cli.UsageError(QStringLiteral("the profile \"%1\" holds %2 options, not %3 options").arg(name, profile->page, page));
    *failed = true;
    return std::nullopt;
  }
  return profile;
}

int RunProfilesCommand(const QStringList& args) {
  TCliCommandLine cli(QStringLiteral("profiles"));
  cli.parser().addOption({QStringLiteral("settings-folder"),
                          QStringLiteral("Folder of settings.ini, whose profiles/ subfolder holds the profiles; "
                                         "default: the window's."),
                          QStringLiteral("DIR")});
  if (!cli.Parse(args)) return kExitUsage;
  if (!cli.parser().positionalArguments().isEmpty())
    return cli.UsageError(QStringLiteral("profiles takes no PATH"));
  QStringList problems;
  const TProfileStore store = CliProfileStore(cli);
  // One profile a line: page, name, and "built-in" with what it writes.
  for (const Profile& profile : store.List(&problems)) {
    QString line = profile.page + QLatin1Char('\t') + profile.name;
    if (profile.builtIn) line += QStringLiteral("\tbuilt-in: ") + profile.description;
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  }
  // Problems come after the whole list, and any problem makes the exit code kExitFailed.
  for (const QString& problem : problems) cli.PrintError(problem);
  return problems.isEmpty() ? kExitOk : kExitFailed;
}
