// The "Add Folder" walk, shared by both lists and glyphora-cli.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Every file under Folder that Accept admits, as Folder + "/" + name paths:
// entries in the order the file system lists them (hidden ones included);
// a subfolder (also a link to one) is walked where it is listed, before the
// next entry, when Recurse() says so at that moment. A folder already on
// the path from Folder (a link back to an ancestor) is not entered again.
// OnFile, when given, is called for each admitted path as it is found.
QStringList ScanFolder(const QString& folder, const std::function<bool(const QString& path)>& accept,
                       const std::function<bool()>& recurse,
                       const std::function<void(const QString& path)>& onFile = {});
