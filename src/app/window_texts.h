// The window's own texts (captions, menu items, buttons, column titles,
// tooltips, what a number box shows in place of a number) pass through the
// language file like the messages do: every English text is its own key.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Gives each text of Root and its children (menus and their items
// included) to Map and shows what it returns. Lists whose item texts are
// values the program reads back (units, formats, destinations) are left.
void MapWindowTexts(QWidget* root, const std::function<QString(const QString&)>& map);
// Translates Root's texts through the loaded language file.
void TranslateWindowTexts(QWidget* root);
// Every text MapWindowTexts would map, once each, in the order found.
QStringList WindowTexts(QWidget* root);
