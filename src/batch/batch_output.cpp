/*
 * Joins the rasterizer's destination-folder rule with its file-name rule to give one input's
 * output path.
 */
#include "batch_output.h"

#include "../raster/output_naming.h"
#include "../raster/raster_batch.h"

QString WantedOutputPath(const QString& source, const QString& destination, const QString& extension) {
  return OutputFileName(OutputFolderFor(destination, source), source, extension);
}
