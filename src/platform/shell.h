// Desktop shell services: opening files, folders and web addresses with the
// user's programs, starting the text editor, starting a program detached.
// No shell ever sees a path: programs get argument lists.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace platform {

// Opens a file with its default program, or a folder in the file browser.
bool OpenPath(const QString& path);
// Opens an http or https address in the browser; other schemes are refused.
bool OpenWebAddress(const QUrl& url);

// The desktop's text editor: the first known editor found on PATH, empty
// when none is installed.
QString FindTextEditor();
// Starts the text editor with Path as its one argument.
bool OpenInTextEditor(const QString& path);

// Starts Program with Arguments, detached, without a shell.
bool StartDetached(const QString& program, const QStringList& arguments);

// Tests observe what would reach the desktop by replacing these; an empty
// function restores the real behaviour.
struct ShellHooks {
  std::function<bool(const QUrl&)> open;
  std::function<bool(const QString&, const QStringList&)> startDetached;
};
void SetShellHooks(ShellHooks hooks);

}  // namespace platform
