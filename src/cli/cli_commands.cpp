#include "cli_commands.h"

#include "cli_raster.h"

const std::vector<CliCommand>& CliCommands() {
  static const std::vector<CliCommand> commands = {
      {"rasterize", RunRasterizeCommand},
      {"size", RunSizeCommand},
  };
  return commands;
}
