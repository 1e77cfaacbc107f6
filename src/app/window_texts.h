// The window's own texts (captions, menu items, buttons, column titles,
// tooltips, what a number box shows in place of a number) pass through the
// language file like the messages do: every English text is its own key.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Gives each text of Root and its children (menus and their items
// included, and the names and descriptions a screen reader speaks) to Map
// and shows what it returns. A name made of a sentence with a part of its
// own is kept in two properties, kAccessibleNameFormat ("Reset %1") and
// kAccessibleNameArgument (that part, mapped too, a caption's colon left
// out), and made from them. Lists whose item texts are
// values the program reads back (units, formats, destinations) are left.
inline constexpr const char* kAccessibleNameFormat = "accessibleNameFormat";
inline constexpr const char* kAccessibleNameArgument = "accessibleNameArgument";
// Sets the two properties and the name they make, in the language loaded.
void SetAccessibleNameFormat(QWidget* widget, const QString& format, const QString& argument);

void MapWindowTexts(QWidget* root, const std::function<QString(const QString&)>& map);
// Translates Root's texts through the loaded language file.
void TranslateWindowTexts(QWidget* root);
// Every text MapWindowTexts would map, once each, in the order found.
QStringList WindowTexts(QWidget* root);
