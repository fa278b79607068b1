#include "desktop/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace pictavel {

void InstallTranslations() {
  static QTranslator* installed = nullptr;
  if (installed != nullptr || QCoreApplication::instance() == nullptr) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral(":/i18n/pictavel_en.qm"))) {
    QCoreApplication::installTranslator(translator);
    installed = translator;
  } else {
    delete translator;
  }
}

}  // namespace pictavel
