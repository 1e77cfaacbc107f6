/*
 * TFilePropertiesDialog lays out selectable plain-text labels in a form, filled from QFileInfo,
 * the MIME database and lstat. The type row names the link target for a symbolic link, then says
 * "(not found)", "Folder" or the MIME description and name. Date and permission rows appear only
 * when the file exists. ShowFileProperties runs the dialog modally.
 */
#include "ui/properties_dialog.h"

#include "lists/input_lists.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace {
QString PermissionText(const QString& path) {
  struct stat st {};
  // lstat describes a link itself, not the file it points to; when the call fails the row is
  // empty.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QString();
  const mode_t m = st.st_mode;
  QString bits;
  // Three triplets in the order owner, group, others, each read, write and execute.
  for (const auto& [mask, ch] : {std::pair{S_IRUSR, 'r'},
                                 {S_IWUSR, 'w'},
                                 {S_IXUSR, 'x'},
                                 {S_IRGRP, 'r'},
                                 {S_IWGRP, 'w'},
                                 {S_IXGRP, 'x'},
                                 {S_IROTH, 'r'},
                                 {S_IWOTH, 'w'},
                                 {S_IXOTH, 'x'}}) {
    bits += (m & mask) ? QLatin1Char(ch) : QLatin1Char('-');
  }
  const QFileInfo fi(path);
  // Example: mode 0100644 gives "rw-r--r--" and, with the file-type bits masked off, octal "644"
  // padded to "0644".
  return QStringLiteral("%1 (%2), owner %3, group %4")
      .arg(bits, QString::number(m & 07777, 8).rightJustified(4, QLatin1Char('0')), fi.owner(), fi.group());
}

QString DateText(const QDateTime& t) {
  // An invalid time, such as a birth time the file system does not record, shows "-".
  return t.isValid() ? QLocale().toString(t, QLocale::LongFormat) : QStringLiteral("-");
}
}  // namespace

TFilePropertiesDialog::TFilePropertiesDialog(const QString& path, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FileProperties"));
  setWindowTitle(QStringLiteral("Properties"));
  auto* form = new QFormLayout;
  auto addRow = [&](const QString& label, const QString& value, const char* name) {
    auto* v = new QLabel(value);
    v->setObjectName(QLatin1String(name));
    v->setTextFormat(Qt::PlainText);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setWordWrap(true);
    form->addRow(label, v);
  };
  const QFileInfo fi(path);
  QString type;
  // exists() follows the link, so a link whose target is gone reads "Link to ..., (not found)".
  if (fi.isSymLink()) type = QStringLiteral("Link to ") + fi.symLinkTarget() + QStringLiteral(", ");
  if (!fi.exists()) {
    type += QStringLiteral("(not found)");
  } else if (fi.isDir()) {
    type += QStringLiteral("Folder");
  } else {
    const QMimeType mt = QMimeDatabase().mimeTypeForFile(fi);
    type += mt.comment() + QStringLiteral(" (") + mt.name() + QLatin1Char(')');
  }
  addRow(QStringLiteral("Path:"), fi.absoluteFilePath(), "PropPath");
  addRow(QStringLiteral("Type:"), type, "PropType");
  addRow(QStringLiteral("Size:"), FileSizeText(path) + QStringLiteral(" bytes"), "PropSize");
  // A missing file shows only path, type and size.
  if (fi.exists()) {
    addRow(QStringLiteral("Created:"), DateText(fi.birthTime()), "PropCreated");
    addRow(QStringLiteral("Modified:"), DateText(fi.lastModified()), "PropModified");
    addRow(QStringLiteral("Accessed:"), DateText(fi.lastRead()), "PropAccessed");
    addRow(QStringLiteral("Permissions:"), PermissionText(path), "PropPermissions");
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button of the box emits rejected, which closes the dialog.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void ShowFileProperties(QWidget* parent, const QString& path) {
  TFilePropertiesDialog dialog(path, parent);
  dialog.exec();
}
