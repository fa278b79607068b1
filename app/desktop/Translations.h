// The application's texts, looked up by key with qtTrId.
#pragma once

namespace pictavel {

// Installs the English texts once; later calls do nothing.
void InstallTranslations();

}  // namespace pictavel
