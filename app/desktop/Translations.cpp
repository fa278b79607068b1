#include "desktop/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace pictavel {
namespace {

constexpr const char* kLanguages[] = {"en", "de", "fr"};

// Loads FILE from FOLDER and installs it; a file that is not there is left
// out, so the texts below it (English, or Qt's English) show instead.
void InstallTranslator(const QString& file, const QString& folder) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(file, folder)) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace

QString PickLanguage(const QStringList& preferred) {
  for (const QString& entry : preferred) {
    // "de-DE", "de_DE.UTF-8" and "de@euro" all name German.
    const QString language = entry.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0).toLower();
    for (const char* known : kLanguages) {
      if (language == QLatin1String(known)) return language;
    }
  }
  return QStringLiteral("en");
}

void InstallTranslations() {
  static bool installed = false;
  if (installed || QCoreApplication::instance() == nullptr) return;
  installed = true;
  const QString resources = QStringLiteral(":/i18n");
  // Translators installed later are asked first: English goes in first.
  InstallTranslator(QStringLiteral("pictavel_en.qm"), resources);
  const QString language = PickLanguage(QLocale::system().uiLanguages());
  if (language == QLatin1String("en")) return;
  InstallTranslator(QStringLiteral("qtbase_%1.qm").arg(language), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  InstallTranslator(QStringLiteral("pictavel_forms_%1.qm").arg(language), resources);
  InstallTranslator(QStringLiteral("pictavel_%1.qm").arg(language), resources);
}

}  // namespace pictavel
