#include "platform/platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {

QString ExecutablePath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return QFile::decodeName(buf);
}

QString ExecutableDir() {
  const QString exe = ExecutablePath();
  return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString UserConfigFolder() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && xdg.startsWith('/')) return QDir::cleanPath(QFile::decodeName(xdg));
  QByteArray home = qgetenv("HOME");
  if (home.isEmpty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
  }
  if (home.isEmpty()) return {};
  return QDir::cleanPath(QFile::decodeName(home) + QStringLiteral("/.config"));
}

std::uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int CreateExclusive(const QString& path, int mode) {
  return ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
}

QString ErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

}  // namespace platform
