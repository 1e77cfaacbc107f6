/*
 * Passes desktop requests to QDesktopServices and QProcess unless a test has installed hooks, in
 * which case opening paths and web addresses and starting programs reach the hook instead. The
 * hooks are one static object shared by every call and replaced whole by SetShellHooks.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {
ShellHooks& Hooks() {
  static ShellHooks hooks;
  return hooks;
}

bool OpenUrl(const QUrl& url) {
  if (Hooks().open) return Hooks().open(url);
  return QDesktopServices::openUrl(url);
}
}  // namespace

void SetShellHooks(ShellHooks hooks) { Hooks() = std::move(hooks); }

bool OpenPath(const QString& path) {
  if (path.isEmpty()) return false;
  // The path is made absolute first, so a relative name is resolved against the working folder
  // before it becomes a file URL.
  return OpenUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool OpenWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // The scheme test ignores case, so HTTPS is accepted while mailto or file addresses are refused.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return OpenUrl(url);
}

QString FindTextEditor() {
  // Graphical editors of the common desktops, most common first.
  static const char* const kEditors[] = {"gnome-text-editor", "gedit",   "kate", "kwrite", "mousepad", "pluma", "xed",
                                         "featherpad",        "leafpad", "geany"};
  for (const char* name : kEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return QString();
}

bool OpenInTextEditor(const QString& path) {
  const QString editor = FindTextEditor();
  if (editor.isEmpty()) return false;
  return StartDetached(editor, {path});
}

bool StartDetached(const QString& program, const QStringList& arguments) {
  if (Hooks().startDetached) return Hooks().startDetached(program, arguments);
  return QProcess::startDetached(program, arguments);
}

}  // namespace platform
