// The asset-set batch: one "asset" job per drawing writes every file of a
// built-in asset set (asset_sets.h) into the batch's folder tree, through the
// batch runner like any batch (workers, names never overwritten).
#pragma once

#include "batch/batch_runner.h"
#include "batch/batch_worker.h"

inline const char* const kAssetJobKind = "asset";

// One "asset" job per drawing for set Id (AssetSets()).
BatchPlan MakeAssetPlan(const QStringList& files, const QString& id, const std::optional<QString>& destination);
// Tells the jobs how many drawings Plan holds (call after its files change):
// with several, a set of fixed names (AssetSetHasFixedNames) writes each
// drawing's files into a folder named as the drawing.
void CountAssetPlanDrawings(BatchPlan& plan);

// The worker side: reads the drawing, then renders, copies or writes each
// output of the set into the batch's temporary folder. Each output's info
// holds its kRelativePathInfoKey (output_naming.h) and, for a picture, "width" and "height".
void AssetJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput);

// Makes "asset" known to this process's worker loop.
void RegisterAssetJobKind();
