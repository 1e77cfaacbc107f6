// Whether the folders a batch writes into can take new files, checked before
// any work starts, so that a batch never converts everything only to fail
// at every commit.
#pragma once

#include "batch/batch_runner.h"

#include <QList>
#include <QString>

// Why new files cannot be made in Folder, in the system's words ("Permission
// denied", "Read-only file system"); empty when they can. A missing folder
// is fine when the nearest folder above it that exists takes new entries
// (the batch makes it). Nothing is created.
QString FolderWriteProblem(const QString& folder);

struct FolderProblem {
  QString folder;
  QString reason;
};

// Every distinct folder Plan's outputs go into (the destination, the
// destination's tree, or each input's own folder) that cannot take new
// files, with its reason, in list order. An input's own folder that does
// not exist is left to that input (it fails as not found).
QList<FolderProblem> UnwritableOutputFolders(const BatchPlan& plan);
