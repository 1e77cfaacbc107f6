// The sub-commands of glyphora-cli. Each lives in its own file and is listed
// in cli_commands.cpp.
#pragma once

#include <QStringList>
#include <vector>

struct CliCommand {
  const char* name;
  int (*run)(const QStringList& args);  // returns the exit status
};

const std::vector<CliCommand>& CliCommands();

int RunAssetsCommand(const QStringList& args);
int RunProfilesCommand(const QStringList& args);
int RunRasterizeCommand(const QStringList& args);
int RunReportCommand(const QStringList& args);
int RunSizeCommand(const QStringList& args);
int RunSizeProbeCommand(const QStringList& args);
int RunSplitListCommand(const QStringList& args);
int RunVectorizeCommand(const QStringList& args);
int RunWorkerCommand(const QStringList& args);
