#include "app/window_texts.h"

#include "i18n/language.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The argument of a name's format, from a caption: without the caption's colon.
QString NamePart(const QString& caption) {
  QString part = caption.trimmed();
  while (part.endsWith(QLatin1Char(':'))) part = part.chopped(1).trimmed();
  return part;
}

// What a screen reader speaks: the name (or the format it is made from, kept
// mapped as the other texts are, so that a second pass finds no English)
// and the description.
void MapAccessibleTexts(QWidget* w, const std::function<QString(const QString&)>& mapped) {
  const QString format = w->property(kAccessibleNameFormat).toString();
  if (!format.isEmpty()) {
    const QString shownFormat = mapped(format);
    const QString argument = mapped(w->property(kAccessibleNameArgument).toString());
    w->setProperty(kAccessibleNameFormat, shownFormat);
    w->setProperty(kAccessibleNameArgument, argument);
    w->setAccessibleName(shownFormat.arg(NamePart(argument)));
  } else if (!w->accessibleName().isEmpty()) {
    w->setAccessibleName(mapped(w->accessibleName()));
  }
  if (!w->accessibleDescription().isEmpty()) w->setAccessibleDescription(mapped(w->accessibleDescription()));
}

// Lists whose items are only shown (the program reads their positions).
bool ItemsAreCaptions(const QComboBox* box) { return box->property("translateItems").toBool(); }

}  // namespace

void MapWindowTexts(QWidget* root, const std::function<QString(const QString&)>& map) {
  auto mapped = [&map](const QString& text) { return text.isEmpty() ? text : map(text); };
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (!w->toolTip().isEmpty()) w->setToolTip(mapped(w->toolTip()));
    // The tab bars' scroll buttons are named by Qt, in Qt's own translation.
    if (!qobject_cast<QTabBar*>(w->parentWidget())) MapAccessibleTexts(w, mapped);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      b->setText(mapped(b->text()));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      // Labels showing a value (a number, a path) have no key to find.
      if (l->pixmap().isNull() && !l->property("value").toBool()) l->setText(mapped(l->text()));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      g->setTitle(mapped(g->title()));
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < t->count(); ++i) t->setTabText(i, mapped(t->tabText(i)));
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      QTreeWidgetItem* header = tree->headerItem();
      for (int i = 0; i < header->columnCount(); ++i) header->setText(i, mapped(header->text(i)));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (ItemsAreCaptions(c))
        for (int i = 0; i < c->count(); ++i) c->setItemText(i, mapped(c->itemText(i)));
      if (c->property("sameFolderItem").toBool() && c->count() > 0) {
        // The destination box's fixed choice; a folder typed in stays as it is.
        const QSignalBlocker block(c);
        const QString before = c->itemText(0);
        const bool shown = c->currentText() == before;
        const QString edit = c->currentText();
        c->setItemText(0, mapped(before));
        c->setEditText(shown ? c->itemText(0) : edit);
      }
    } else if (auto* m = qobject_cast<QMenu*>(w)) {
      m->setTitle(mapped(m->title()));
    } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
      // The text shown in place of a number ("chosen per picture").
      if (!s->specialValueText().isEmpty()) {
        s->setSpecialValueText(mapped(s->specialValueText()));
        s->updateGeometry();  // its width follows the text; the box does not say so itself
      }
    }
  }
  for (QAction* a : root->findChildren<QAction*>()) {
    if (a->isSeparator()) continue;
    if (a->menu()) continue;  // the menu's own title, above
    a->setText(mapped(a->text()));
    if (!a->toolTip().isEmpty() && a->toolTip() != a->iconText()) a->setToolTip(mapped(a->toolTip()));
  }
}

void SetAccessibleNameFormat(QWidget* widget, const QString& format, const QString& argument) {
  widget->setProperty(kAccessibleNameFormat, format);
  widget->setProperty(kAccessibleNameArgument, argument);
  widget->setAccessibleName(TranslateText(format).arg(NamePart(TranslateText(argument))));
}

void TranslateWindowTexts(QWidget* root) {
  MapWindowTexts(root, [](const QString& s) { return TranslateText(s); });
}

QStringList WindowTexts(QWidget* root) {
  QStringList texts;
  MapWindowTexts(root, [&texts](const QString& s) {
    if (!texts.contains(s)) texts.append(s);
    return s;
  });
  return texts;
}
