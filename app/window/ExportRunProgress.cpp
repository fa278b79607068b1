// The progress sheet of an export: the document bar and line, the page bar
// and line, and Cancel. Every method runs on the main thread; the export
// thread waits for each, the engine's page workers only post their reports.
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <climits>

#include "window/AppDelegate.h"
#include "window/ExportRunController.h"
#include "widgets/ExportProgressSheet.h"
#include "ui_ExportProgressSheet.h"

namespace pictavel {
namespace {

QString DocumentLine(int index, int count, const QString& fileName) {
  // The name is empty before the first document.
  //% "%3 (%1 of %2)"
  return qtTrId("Exporting").arg(QString::number(index), QString::number(count), fileName).trimmed();
}

QString PageLine(qint64 pageNumber) {
  //% "Page %1"
  return qtTrId("ProcessingPage").arg(pageNumber);
}

void Advance(QProgressBar* bar) { bar->setValue(std::min(bar->value() + 1, bar->maximum())); }

}  // namespace

QDialog* ExportRunController::exportProgressSheet() {
  if (exportProgressSheet_ == nullptr) {
    auto* sheet = new ExportProgressSheet(owner_.window());
    progressUi_ = std::make_unique<Ui::ExportProgressSheet>();
    progressUi_->setupUi(sheet);
    //% "Converting"
    sheet->setWindowTitle(qtTrId("ExportProgressTitle"));
    progressUi_->cancelConversionButton->setText(qtTrId("CancelTitle"));
    connect(progressUi_->cancelConversionButton, &QPushButton::clicked, this, &ExportRunController::cancelConversion);
    connect(sheet, &ExportProgressSheet::cancelRequested, this, &ExportRunController::cancelConversion);
    exportProgressSheet_ = sheet;
  }
  return exportProgressSheet_;
}

void ExportRunController::ClearProgressSheet() {
  exportProgressSheet();
  progressUi_->conversionFileNumberStaticText->clear();
  progressUi_->conversionPageNumberStaticText->clear();
  progressUi_->conversionProgressIndicator->setValue(0);
  progressUi_->pageProcessingProgressIndicator->setValue(0);
}

void ExportRunController::ResetProgressSheet() {
  // Documents handed over by a second start are added while an export may
  // run; its sheet keeps counting.
  if (!IsExportRunning()) ClearProgressSheet();
}

void ExportRunController::BeginProgressSheet() {
  QDialog* sheet = exportProgressSheet();
  ClearProgressSheet();
  // One step for the start, one per document and one for the end.
  progressUi_->conversionProgressIndicator->setRange(0, numOfFilesForConversion + 2);
  progressUi_->conversionProgressIndicator->setValue(0);
  progressUi_->pageProcessingProgressIndicator->setRange(0, 1);
  progressUi_->pageProcessingProgressIndicator->setValue(0);
  sheet->open();
}

void ExportRunController::ChangeProgressStatus(ProgressStatus code) {
  exportProgressSheet();
  if (static_cast<int>(code) > static_cast<int>(ProgressStatus::Finished)) return;
  if (code == ProgressStatus::Started) {
    progressUi_->conversionFileNumberStaticText->setText(
        DocumentLine(fileProcessingIndex, numOfFilesForConversion, QString()));
  } else if (code == ProgressStatus::NextDocument) {
    ++fileProcessingIndex;
    progressUi_->conversionFileNumberStaticText->setText(
        DocumentLine(fileProcessingIndex, numOfFilesForConversion, currentProcessingPDFFileName));
  }
  Advance(progressUi_->conversionProgressIndicator);
}

void ExportRunController::ResetPageProcessingProgressBar(std::optional<long> pageCount) {
  exportProgressSheet();
  QProgressBar* bar = progressUi_->pageProcessingProgressIndicator;
  // The whole document's page count, even when only some pages are
  // converted. A bar whose maximum is 0 would turn into a busy indicator.
  if (pageCount) bar->setRange(0, static_cast<int>(std::clamp<long>(*pageCount, 1, INT_MAX)));
  bar->setValue(0);
  progressUi_->conversionPageNumberStaticText->setText(PageLine(0));
}

void ExportRunController::UpdatePageProgressStatus(qint64 pageNumber) {
  exportProgressSheet();
  // Pages start in parallel: the line shows the report that came last.
  progressUi_->conversionPageNumberStaticText->setText(PageLine(pageNumber));
  Advance(progressUi_->pageProcessingProgressIndicator);
}

void ExportRunController::EndProgressSheet() { static_cast<ExportProgressSheet*>(exportProgressSheet())->end(); }

void ExportRunController::cancelConversion() { isConversionCancelled = true; }

}  // namespace pictavel
