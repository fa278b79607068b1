// Stand-ins for the conversion options and the export, which take these
// over: until then the checks pass, and Convert stops once it knows its
// documents.
#include "AppDelegate.h"

namespace pictavel {

void AppDelegate::ExportAction() { ExportCommand(false); }

void AppDelegate::ExportAllAction() { ExportCommand(true); }

void AppDelegate::ExportCommand(bool allItems) {
  if (IsExportRunning()) return;
  if (!ISExportOptionValid()) return;
  if (!CheckConvertOptionsAreValid(nullptr)) return;
  sourceURLs = allItems ? GetAllItems() : GetSelectedItems();
  if (sourceURLs.isEmpty()) return;
  Export();
}

bool AppDelegate::ISExportOptionValid() { return true; }

bool AppDelegate::CheckConvertOptionsAreValid(QWidget*) { return true; }

void AppDelegate::Export() {
  isConversionCancelled = false;
  sourceURLs.clear();
}

void AppDelegate::ExportToImages() {
  sourceURLs.clear();
  destinationURL.clear();
}

bool AppDelegate::IsExportRunning() const { return false; }

void AppDelegate::ResetProgressSheet() {}

void AppDelegate::ArrangeOptionControls() {}

void AppDelegate::ReadConversionOptionPreferences() {}

void AppDelegate::SetImageTypeSecondaryOption() {}

void AppDelegate::WriteGeneralPrefOptions() {}

}  // namespace pictavel
