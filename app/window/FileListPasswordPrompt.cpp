// The password sheet for protected documents met while adding. The adding
// thread asks and waits; the sheet and its buttons live on the main thread.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include "window/AppDelegate.h"
#include "window/FileListController.h"
#include "widgets/CustomAlert.h"
#include "pictavel/PdfDocument.h"
#include "ui_PasswordDialog.h"

namespace pictavel {
namespace {

constexpr int kWaitingCode = CustomAlert::kWaitingCode;

bool Unlock(platform::PdfDocument& document, const QString& password) {
  const QByteArray utf8 = password.toUtf8();
  return document.UnlockWithPassword(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace

QWidget* FileListController::passwordDialog() const { return passwordDialog_; }

void FileListController::BuildPasswordSheet() {
  auto* dialog = new QDialog(owner_.window());
  passwordUi_ = std::make_unique<Ui::PasswordDialog>();
  passwordUi_->setupUi(dialog);
  dialog->setWindowModality(Qt::WindowModal);
  passwordDialog_ = dialog;
  for (QPushButton* button : {passwordUi_->passwordOkayButtonOutlet, passwordUi_->passwordSkipButtonOutlet,
                              passwordUi_->passwordCancelButtonOutlet}) {
    connect(button, &QPushButton::clicked, this, [this, button] { PasswordButtonAction(button); });
  }
  connect(dialog, &QDialog::finished, this, [this] {
    // Escape or closing the window counts as Cancel.
    if (!passwordAnswerRecorded_) RecordPasswordAnswer(passwordUi_->passwordCancelButtonOutlet);
    passwordSheetDidEnd();
  });
}

std::optional<QString> FileListController::UnlockPasswordProtectedFile(platform::PdfDocument& document, const QUrl& url) {
  if (applyToAllPassword_ && applyToAllPasswordFiles_ && !skipCurrentPasswordFile_ &&
      Unlock(document, *applyToAllPassword_)) {
    return applyToAllPassword_;
  }

  //% "“%1” is protected. Enter its password to add it to the list."
  const QString message = qtTrId("PasswordAlertMsg").arg(url.fileName());
  handOver_.Post([this, message] {
    passwordUi_->passwordAlertMsgOutlet->setText(message);
    passwordUi_->passwordDialogTextFieldOutlet->clear();
  });

  std::optional<QString> result;
  for (;;) {
    handOver_.Notify([this] { passwordResponseCode_ = kWaitingCode; });
    handOver_.Post([this] { beginPasswordSheet(); });
    if (!handOver_.WaitUntil([this] { return passwordResponseCode_ != kWaitingCode; })) {
      // The window is going away: as if the user had cancelled.
      cancelPasswordFiles_ = true;
      return std::nullopt;
    }
    const QString typed = passwordFieldText_;
    if (skipCurrentPasswordFile_ || cancelPasswordFiles_) break;
    if (Unlock(document, typed)) {
      result = typed;
      break;
    }
    // A wrong password: the same sheet again, the rejected text still in it.
  }

  if (applyToAllPasswordFiles_) {
    if (skipCurrentPasswordFile_) return std::nullopt;  // Skip stays set for the batch
    if (!cancelPasswordFiles_) applyToAllPassword_ = result;
  } else {
    skipCurrentPasswordFile_ = false;
  }
  return result;
}

void FileListController::beginPasswordSheet() {
  passwordAnswerRecorded_ = false;
  auto* dialog = static_cast<QDialog*>(passwordDialog_);
  dialog->open();
  passwordUi_->passwordDialogTextFieldOutlet->setFocus();
  passwordUi_->passwordDialogTextFieldOutlet->selectAll();
}

void FileListController::endPasswordSheet() { static_cast<QDialog*>(passwordDialog_)->accept(); }

void FileListController::passwordSheetDidEnd() {
  handOver_.Notify([this] { passwordResponseCode_ = 1; });
}

void FileListController::RecordPasswordAnswer(QAbstractButton* button) {
  passwordAnswerRecorded_ = true;
  if (button == passwordUi_->passwordSkipButtonOutlet) skipCurrentPasswordFile_ = true;
  if (button == passwordUi_->passwordCancelButtonOutlet) cancelPasswordFiles_ = true;
  applyToAllPasswordFiles_ = passwordUi_->passwordApplyAllCheckButtonOutlet->isChecked();
  passwordFieldText_ = passwordUi_->passwordDialogTextFieldOutlet->text();
}

void FileListController::PasswordButtonAction(QAbstractButton* button) {
  RecordPasswordAnswer(button);
  endPasswordSheet();
}

}  // namespace pictavel
