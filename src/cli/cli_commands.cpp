#include "cli_commands.h"

#include "cli_raster.h"

int RunVectorizeCommand(const QStringList& args);
int RunWorkerCommand(const QStringList& args);

const std::vector<CliCommand>& CliCommands() {
  static const std::vector<CliCommand> commands = {
      {"rasterize", RunRasterizeCommand},
      {"size", RunSizeCommand},
      {"vectorize", RunVectorizeCommand},
      // Hidden: the batch runner's worker processes.
      {"worker", RunWorkerCommand},
  };
  return commands;
}
