// Convert and Convert All: the option checks, the destination panel and the
// start of the export thread; and the closing report when it ends.
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QPushButton>

#include "window/AppDelegate.h"
#include "widgets/CustomAlert.h"
#include "desktop/UserNotification.h"
#include "ui_ConversionSettingsView.h"
#include "ui_MainWindow.h"

namespace pictavel {

void AppDelegate::ExportAction() { ExportCommand(false); }

void AppDelegate::ExportAllAction() { ExportCommand(true); }

void AppDelegate::ExportCommand(bool allItems) {
  // The menu entries stay enabled while an export runs; they start nothing.
  if (IsExportRunning() || destinationPanel_ != nullptr) return;
  if (!ISExportOptionValid()) return;
  if (!CheckConvertOptionsAreValid(optionsUi_->imageResolutionPopUpOutlet)) return;
  sourceURLs = allItems ? GetAllItems() : GetSelectedItems();
  if (sourceURLs.isEmpty()) return;
  Export();
}

QWidget* AppDelegate::destinationPanel() const { return destinationPanel_.data(); }

void AppDelegate::Export() {
  isConversionCancelled = false;
  if (sourceURLs.isEmpty()) return;
  const QString title = ui_->exportButton->text();
  auto* panel = new QFileDialog(window_.get(), title);
  panel->setObjectName(QStringLiteral("destinationPanel"));
  // The same dialog everywhere, with its New Folder button.
  panel->setOption(QFileDialog::DontUseNativeDialog);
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

void AppDelegate::DestinationPanelDidEnd(const std::optional<QString>& folder) {
  destinationPanel_ = nullptr;
  if (!folder) {
    sourceURLs.clear();
    return;
  }
  destinationURL = *folder;
  StartExportThread();
}

void AppDelegate::StartExportThread() {
  // The previous export has ended (its thread only had to return).
  if (exportThread_.joinable()) exportThread_.join();
  exportRunning_ = true;
  exportThread_ = std::thread([this] { ExportToImages(); });
}

void AppDelegate::AlertOnSuccessConversion(int status) {
  QString headline;
  QString message;
  std::optional<QString> secondButton;
  //% "Open Destination"
  const QString openDestination = qtTrId("OpenDestinationTitle");
  if (status == 2) {
    //% "Some documents were converted."
    headline = qtTrId("SuccessfullFailureConvertMsgForImage");
    //% "Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither are pages that cannot be written to the destination folder."
    message = qtTrId("FailureConvertMsgForImage");
    secondButton = openDestination;
  } else if (status == 3) {
    //% "No document could be converted."
    headline = qtTrId("FailureConvertMsgTitleForImage");
    message = qtTrId("FailureConvertMsgForImage");
  } else {
    //% "All documents were converted."
    headline = qtTrId("SuccessfullConvertMsg");
    secondButton = openDestination;
  }
  // Why each document failed, the first few of them.
  if (status == 2 || status == 3) {
    constexpr qsizetype kShown = 8;
    QStringList lines = exportFailures_.mid(0, kShown);
    //% "… and %1 more"
    if (exportFailures_.size() > kShown) lines << qtTrId("ExportFailuresMore").arg(exportFailures_.size() - kShown);
    if (!lines.isEmpty()) message += QStringLiteral("\n\n") + lines.join(u'\n');
  }
  //% "Conversion Completed"
  DeliverUserNotification(qtTrId("Conversion Completed"), QStringLiteral("%1\n%2").arg(headline, message));
  const int answer =
      RunCustomAlertSheet(headline, message, qtTrId("OkButtonString"), secondButton, std::nullopt, window_.get());
  if (secondButton && answer == CustomAlert::kAlternateCode) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(destinationURL));
  }
}

}  // namespace pictavel
