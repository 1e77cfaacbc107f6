// Message translation: English texts are their own keys; one language file,
// chosen at start by the user's interface language, supplies translations.
#pragma once

#include <QString>
#include <QStringList>

// Loads the language for the current user from the "Languages" folder beside
// the executable. Called once at start; the state is read-only afterwards.
void LoadLanguage();
// The same with the folder and the language identifier given (tests).
void LoadLanguageFrom(const QString& languagesFolder, unsigned languageId);
// The user's language from the given folder: each entry of LANGUAGE in turn
// ("de:en"), then the locale (LC_ALL, LC_MESSAGES, LANG). A bare language
// ("de") or a region without its own file ("de-LU") takes the first file
// the table lists for that language; English ends the search.
void LoadLanguageFromFolder(const QString& languagesFolder);
// The user's interface languages as tags, most wanted first ("de-DE", "en").
QStringList UserUiLanguageTags();
// The BCP 47 tag of the loaded language ("de-DE"); empty for English.
QString CurrentLanguageTag();
// Forgets any loaded language (tests).
void UnloadLanguage();

// The loaded translation of Source, or Source itself.
QString TranslateText(const QString& Source);

// The Windows-style user-interface language identifier (LANGID) of the
// user's first interface language, through ICU; the "C" locale gives 1033.
unsigned UserUiLanguageId();
// The same for a BCP 47 tag such as "de-DE" (0 when ICU does not know it).
unsigned LanguageIdForTag(const QString& tag);

// The loaded file, empty when none (for diagnostics and tests).
QString CurrentLanguageFile();
