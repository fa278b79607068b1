// Convert, Convert All and a drag out of the table: the option checks, the
// destination panel and the start of the export thread; and the closing
// report when it ends.
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>

#include "window/AppDelegate.h"
#include "window/ExportRunController.h"
#include "window/FileListController.h"
#include "window/OptionsPanelController.h"
#include "widgets/CustomAlert.h"
#include "desktop/UserNotification.h"
#include "ui_ExportProgressSheet.h"
#include "ui_MainWindow.h"

namespace pictavel {

ExportRunController::ExportRunController(AppDelegate& owner)
    : owner_(owner), handOver_(owner.handOver()), notification_(new UserNotification(this)) {}

ExportRunController::~ExportRunController() = default;

void ExportRunController::ExportAction() { ExportCommand(false); }

void ExportRunController::ExportAllAction() { ExportCommand(true); }

void ExportRunController::ExportCommand(bool allItems) {
  // The menu entries stay enabled while an export runs; they start nothing.
  if (IsExportRunning() || destinationPanel_ != nullptr) return;
  if (!owner_.options().ExportOptionsAreValid()) return;
  sourceURLs = allItems ? owner_.files().GetAllItems() : owner_.files().GetSelectedItems();
  if (sourceURLs.isEmpty()) return;
  Export();
}

QWidget* ExportRunController::destinationPanel() const { return destinationPanel_.data(); }

void ExportRunController::Export() {
  isConversionCancelled = false;
  if (sourceURLs.isEmpty()) return;
  const QString title = owner_.mainWindowUi()->exportButton->text();
  auto* panel = new QFileDialog(owner_.window(), title);
  panel->setObjectName(QStringLiteral("destinationPanel"));
  // The desktop's own chooser where there is one: it makes new folders too.
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setFileMode(QFileDialog::Directory);
  panel->setAcceptMode(QFileDialog::AcceptOpen);
  panel->setLabelText(QFileDialog::Accept, title);
  panel->setWindowModality(Qt::WindowModal);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
    const QStringList chosen = panel->selectedFiles();
    DestinationPanelDidEnd(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first())
                                                                             : std::nullopt);
  });
  destinationPanel_ = panel;
  panel->open();
}

void ExportRunController::DestinationPanelDidEnd(const std::optional<QString>& folder) {
  destinationPanel_ = nullptr;
  if (!folder) {
    sourceURLs.clear();
    return;
  }
  destinationURL = *folder;
  StartExportThread();
}

std::optional<QStringList> ExportRunController::NamesOfPromisedFilesDroppedAtDestination(const QString& folder,
                                                                                  const QList<int>& rows) {
  if (IsExportRunning()) return std::nullopt;
  if (!owner_.options().ExportOptionsAreValid()) return std::nullopt;
  const QList<FileListItemRef> items = owner_.files().GetItemsForIndexSet(rows);
  if (items.isEmpty()) return std::nullopt;
  sourceURLs = items;
  QStringList names;
  for (const FileListItemRef& item : items) names << QFileInfo(item->FilePath.fileName()).completeBaseName();
  isConversionCancelled = false;
  destinationURL = folder;
  StartExportThread();
  return names;
}

void ExportRunController::StartExportThread() {
  // The previous export has ended (its thread only had to return).
  if (exportThread_.joinable()) exportThread_.join();
  exportRunning_ = true;
  exportThread_ = std::thread([this] { ExportToImages(); });
}

void ExportRunController::AlertOnSuccessConversion(ExportSummary status) {
  QString headline;
  QString message;
  std::optional<QString> secondButton;
  //% "Open Destination"
  const QString openDestination = qtTrId("OpenDestinationTitle");
  if (status == ExportSummary::SomeFailed) {
    //% "Some documents were converted."
    headline = qtTrId("SuccessfullFailureConvertMsgForImage");
    //% "Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither are pages that cannot be written to the destination folder."
    message = qtTrId("FailureConvertMsgForImage");
    secondButton = openDestination;
  } else if (status == ExportSummary::NoneConverted) {
    //% "No document could be converted."
    headline = qtTrId("FailureConvertMsgTitleForImage");
    message = qtTrId("FailureConvertMsgForImage");
  } else {
    //% "All documents were converted."
    headline = qtTrId("SuccessfullConvertMsg");
    secondButton = openDestination;
  }
  // Why each document failed, the first few of them.
  if (status == ExportSummary::SomeFailed || status == ExportSummary::NoneConverted) {
    constexpr qsizetype kShown = 8;
    QStringList lines = exportFailures_.mid(0, kShown);
    //% "… and %1 more"
    if (exportFailures_.size() > kShown) lines << qtTrId("ExportFailuresMore").arg(exportFailures_.size() - kShown);
    if (!lines.isEmpty()) message += QStringLiteral("\n\n") + lines.join(u'\n');
  }
  //% "Conversion Completed"
  notification_->Deliver(qtTrId("Conversion Completed"),
                         message.isEmpty() ? headline : QStringLiteral("%1\n%2").arg(headline, message),
                         secondButton ? std::optional(destinationURL) : std::nullopt);
  const int answer =
      RunCustomAlertSheet(headline, message, qtTrId("OkButtonString"), secondButton, std::nullopt, owner_.window());
  if (secondButton && answer == CustomAlert::kAlternateCode) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(destinationURL));
  }
}

}  // namespace pictavel
