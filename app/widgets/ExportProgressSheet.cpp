/*
 * Keeps a window-modal dialog open until end() is called, turning reject() into a request to
 * cancel.
 */
#include "widgets/ExportProgressSheet.h"

namespace pictavel {

ExportProgressSheet::ExportProgressSheet(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
}

void ExportProgressSheet::end() { QDialog::done(QDialog::Accepted); }

void ExportProgressSheet::reject() { emit cancelRequested(); }

}  // namespace pictavel
