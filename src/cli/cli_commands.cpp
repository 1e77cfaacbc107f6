#include "cli/cli_commands.h"

const std::vector<CliCommand>& CliCommands() {
  static const std::vector<CliCommand> commands = {
      {"assets", RunAssetsCommand},
      {"profiles", RunProfilesCommand},
      {"rasterize", RunRasterizeCommand},
      {"report", RunReportCommand},
      {"size", RunSizeCommand},
      {"split-list", RunSplitListCommand},
      {"vectorize", RunVectorizeCommand},
      // Hidden: the batch runner's worker processes.
      {"worker", RunWorkerCommand},
      // Hidden: the parse behind "size", in a process of its own.
      {"size-probe", RunSizeProbeCommand},
  };
  return commands;
}
