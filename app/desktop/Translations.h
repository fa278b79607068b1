// The application's texts, looked up by key with qtTrId, and the forms'
// texts, in the language the user's locale asks for.
#pragma once

#include <QString>
#include <QStringList>

namespace pictavel {

// The language of the window for the user's preferred languages, most
// wanted first, as QLocale::uiLanguages() or the environment spell them
// ("de-DE", "fr_CA.UTF-8", "C"): the first one Pictavel speaks, else "en".
QString PickLanguage(const QStringList& preferred);

// Installs the texts of the system locale's language once, over the English
// ones so that a text the language lacks still reads in English, together
// with Qt's own texts (standard buttons, file dialogs) in that language.
// Later calls do nothing.
void InstallTranslations();

}  // namespace pictavel
