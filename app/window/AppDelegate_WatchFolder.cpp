// The watch folder's settings on the preferences window's watch-folder tab:
// the three folders, what happens to a converted document, which controls
// are enabled, and the watch-folder settings file that keeps all of it.
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "window/AppDelegate.h"
#include "desktop/PreferencesFile.h"
#include "pictavel/WatchBatch.h"
#include "ui_PreferencesWindow.h"

namespace pictavel {
namespace {

// Keeps the watch-folder tab, the folders held in memory and the settings file in step. A role
// number from 0 to 2 selects a folder's path field, its two buttons, its settings key and its
// entry in watchFolderURLs_. A folder the user picks is checked and shown, then written to the
// file, and then the watch button is judged again. At launch StartAutoWatchFolder goes the other
// way, filling the controls from the file without writing them back. ConnectWatchFolderControls
// must run before the rest, because it makes the button group that the option is read from.
constexpr int kRoles = 3;
// The order is the role order and must match PathField and the button table below; entry 0 is also
// read directly as the source folder. Renaming a key would lose the folders already stored under
// it.
const char* const kFolderKeys[kRoles] = {"SourceURL", "DestinationURL", "MoveDestinationURL"};
constexpr char kMoveToDestinationOption[] = "MoveToDestinationOption";
constexpr char kIsWatching[] = "IsWatching";

// Guards every array indexed by role: 0, 1 and 2 pass, while -1 and 3 are refused.
bool IsRole(int role) { return role >= 0 && role < kRoles; }

}  // namespace

void AppDelegate::ConnectWatchFolderControls() {
  Ui::PreferencesWindow& ui = *prefUi_;
  sourceFileDeletOrMoveMatrix_ = new QButtonGroup(ui.sourceFileDeletOrMoveMatrixOutlet);
  sourceFileDeletOrMoveMatrix_->setObjectName(QStringLiteral("sourceFileDeletOrMoveMatrix"));
  // The ids are given explicitly because checkedId answers them and they are what the settings
  // file stores; changing their values would change the meaning of stored choices.
  sourceFileDeletOrMoveMatrix_->addButton(ui.deleteSourceFileCellOutlet, kWatchDeleteSource);
  sourceFileDeletOrMoveMatrix_->addButton(ui.moveToDestinationCellOutlet, kWatchMoveToDestination);
  sourceFileDeletOrMoveMatrix_->addButton(ui.moveToFolderCellOutlet, kWatchMoveToFolder);
  // Set before the stored choice is known, and kept when the file holds no usable one.
  ui.moveToDestinationCellOutlet->setChecked(true);
  // False means nothing is written: a write here would replace the stored option before
  // StartAutoWatchFolder has read it.
  DoWatchFolderFilesManipulation(false);
  connect(sourceFileDeletOrMoveMatrix_, &QButtonGroup::idClicked, this,
          [this] { DoWatchFolderFilesManipulation(true); });

  const std::pair<QPushButton*, QPushButton*> buttons[kRoles] = {
      {ui.selectSourceWatchFolderButtonOutlet, ui.openSourceWatchFolderButtonOutlet},
      {ui.selectDestinationWatchFolderButtonOutlet, ui.openDestinationWatchFolderButtonOutlet},
      {ui.selectMoveFilesWatchFolderButtonOutlet, ui.openMoveFilesWatchFolderButtonOutlet},
  };
  for (int role = 0; role < kRoles; ++role) {
    // The role is captured by value, so each button keeps its own number after the loop has moved
    // on.
    connect(buttons[role].first, &QPushButton::clicked, this, [this, role] { SelectWatchFolder(role); });
    connect(buttons[role].second, &QPushButton::clicked, this, [this, role] { OpenWatchFolder(role); });
  }
  connect(ui.watchButtonOutlet, &QPushButton::clicked, this, &AppDelegate::DoFolderWatch);
  //% "Start Watching"
  ui.watchButtonOutlet->setText(qtTrId("StartWatchingButtonTitle"));
  EnableDisableWatchFolderControl();
}

// Does no range check of its own; callers pass a role that IsRole has accepted.
static QLineEdit* PathField(Ui::PreferencesWindow& ui, int role) {
  QLineEdit* fields[kRoles] = {ui.watchFolderSourcePathTextField, ui.watchFolderDestinationPathTextField,
                               ui.watchFolderMoveFilesPathTextField};
  return fields[role];
}

void AppDelegate::SelectWatchFolder(int role) {
  // While one chooser is open, a request for any role is ignored.
  if (!IsRole(role) || watchFolderChooser_) return;
  auto* chooser = new QFileDialog(preferencesDialogOutlet);
  chooser->setObjectName(QStringLiteral("watchFolderChooser"));
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setWindowTitle(role == DragAndDropCommonFolderController::kDestinationBox
                              //% "Choose the folder for the images"
                              ? qtTrId("OpenDestinationDialogTitle")
                              //% "Choose a folder"
                              : qtTrId("WatchFolderDialogTitle"));
  //% "Choose"
  chooser->setLabelText(QFileDialog::Accept, qtTrId("OpenFileDialogButton"));
  chooser->setFileMode(QFileDialog::Directory);
  chooser->setOption(QFileDialog::ShowDirsOnly, true);
  if (const std::optional<QString>& current = watchFolderURLs_[role]) chooser->setDirectory(*current);
  chooser->setWindowModality(Qt::WindowModal);
  connect(chooser, &QFileDialog::finished, this, [this, chooser, role](int result) {
    // Cancelling leaves the folder, its field and the file as they were.
    if (result != QDialog::Accepted || chooser->selectedFiles().isEmpty()) return;
    SetWatchFolderURL(role, chooser->selectedFiles().front());
  });
  watchFolderChooser_ = chooser;
  // Returns at once; the choice arrives later in the finished handler above.
  chooser->open();
}

void AppDelegate::OpenWatchFolder(int role) {
  if (!IsRole(role) || !watchFolderURLs_[role]) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(*watchFolderURLs_[role]));
}

// The path is made absolute and tidied before use, so "/home/me/in/../scans/" is kept as
// "/home/me/scans".
void AppDelegate::SetWatchFolderURL(int role, const QString& path) {
  if (!IsRole(role)) return;
  // The stored form of a folder is its absolute path.
  const QByteArray bookmark = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toUtf8();
  SetWatchFolderURLData(role, bookmark);
  WriteWatchFolderPreferences(bookmark, QLatin1String(kFolderKeys[role]));
  EnableDisableWatchFolderControl();
}

// Takes only an absolute path to an existing folder: "scans" is refused as relative, and the path
// of a plain file is refused too. A refusal empties the role's entry. Nothing is written to the
// file here, which lets the launch code use this method for loading.
void AppDelegate::SetWatchFolderURLData(int role, const QByteArray& bookmark) {
  if (!IsRole(role)) return;
  const QString path = QString::fromUtf8(bookmark);
  if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isDir()) {
    // The field keeps what it showed.
    watchFolderURLs_[role].reset();
    return;
  }
  watchFolderURLs_[role] = QDir::cleanPath(path);
  QLineEdit* field = PathField(*prefUi_, role);
  field->setText(*watchFolderURLs_[role]);
  field->setToolTip(*watchFolderURLs_[role]);
}

void AppDelegate::WriteWatchFolderPreferences(const QVariant& value, const QString& key) {
  // The whole file is read and written back so that the other keys survive: storing a new
  // SourceURL leaves IsWatching as it was. Without a readable file the map starts empty.
  std::optional<QVariantMap> stored = ReadPreferencesFile(kWatchFolderPreferencesFileFormat);
  QVariantMap values = stored.value_or(QVariantMap());
  values.insert(key, value);
  WritePreferencesFile(values, kWatchFolderPreferencesFileFormat);
}

void AppDelegate::WatchFolderPathChangeAction(const QString& path, int boxType) {
  if (IsRole(boxType)) SetWatchFolderURL(boxType, path);
  EnableDisableWatchFolderControl();
}

// Answers -1 when no button is checked, which EnableDisableWatchFolderControl treats as no valid
// option.
int AppDelegate::PostProcessingOption() const { return sourceFileDeletOrMoveMatrix_->checkedId(); }

void AppDelegate::DoWatchFolderFilesManipulation(bool userAction) {
  Ui::PreferencesWindow& ui = *prefUi_;
  const bool moveTo = PostProcessingOption() == kWatchMoveToFolder;
  // The folder cannot be changed while watching runs, but it can still be opened.
  ui.selectMoveFilesWatchFolderButtonOutlet->setEnabled(moveTo && !m_Watching);
  ui.openMoveFilesWatchFolderButtonOutlet->setEnabled(moveTo);
  // Greyed, not disabled: the path stays readable.
  QPalette palette = ui.watchFolderMoveFilesPathTextField->palette();
  // The colour is taken from WindowText, which this method never alters. Reading it from Text
  // would give back the grey set last time, and the field could not return to normal.
  palette.setColor(QPalette::Text, ui.watchFolderMoveFilesPathTextField->palette().color(
                                       moveTo ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  ui.watchFolderMoveFilesPathTextField->setPalette(palette);
  // Calls from code stop here; only a click by the user goes on to store the option.
  if (!userAction) return;
  EnableDisableWatchFolderControl();
  WriteWatchFolderPreferences(PostProcessingOption(), QLatin1String(kMoveToDestinationOption));
}

void AppDelegate::EnableDisableWatchFolderControl() {
  Ui::PreferencesWindow& ui = *prefUi_;
  const int option = PostProcessingOption();
  // Both paths must be filled in, and moving to a folder needs the third as well. With "/a" and
  // "/b" set and the third field empty, deleting the source enables the button while moving to a
  // folder does not.
  const bool enabled = !ui.watchFolderSourcePathTextField->text().isEmpty() &&
                       !ui.watchFolderDestinationPathTextField->text().isEmpty() &&
                       (option == kWatchDeleteSource || option == kWatchMoveToDestination ||
                        (option == kWatchMoveToFolder && !ui.watchFolderMoveFilesPathTextField->text().isEmpty()));
  ui.watchButtonOutlet->setEnabled(enabled);
}

void AppDelegate::StartAutoWatchFolder() {
  const std::optional<QVariantMap> stored = ReadPreferencesFile(kWatchFolderPreferencesFileFormat);
  if (!stored) {
    // With no stored settings the defaults are written and the method ends, since there is no
    // folder to watch yet.
    WritePreferencesFile({{QLatin1String(kMoveToDestinationOption), int{kWatchMoveToDestination}},
                          {QLatin1String(kIsWatching), false}},
                         kWatchFolderPreferencesFileFormat);
    return;
  }
  for (int role = 0; role < kRoles; ++role) {
    const QVariant bookmark = stored->value(QLatin1String(kFolderKeys[role]));
    // A key that was never stored gives an invalid value and leaves its role untouched.
    if (bookmark.isValid()) SetWatchFolderURLData(role, bookmark.toByteArray());
  }
  bool ok = false;
  const int option = stored->value(QLatin1String(kMoveToDestinationOption)).toInt(&ok);
  // A missing or non-numeric option leaves ok false and keeps the default button. Moving to a
  // folder is restored only if that folder was accepted, which is why the folders are loaded
  // first.
  if (ok && option >= kWatchDeleteSource && option <= kWatchMoveToFolder &&
      (option != kWatchMoveToFolder || watchFolderURLs_[DragAndDropCommonFolderController::kMoveFilesBox])) {
    // Checking a button from code does not send idClicked, so the dependent controls are updated
    // by the call that follows.
    sourceFileDeletOrMoveMatrix_->button(option)->setChecked(true);
    DoWatchFolderFilesManipulation(false);
  }
  EnableDisableWatchFolderControl();
  const bool wasWatching = stored->value(QLatin1String(kIsWatching)).toBool();
  // Read from the file again because a folder that no longer exists has already lost its entry in
  // watchFolderURLs_, and the message needs its path.
  const QString storedSource = QString::fromUtf8(stored->value(QLatin1String(kFolderKeys[0])).toByteArray());
  if (wasWatching && !storedSource.isEmpty() && !watchFolderURLs_[DragAndDropCommonFolderController::kSourceBox]) {
    // Watching was on and cannot be again: say so rather than stay silent.
    // Shown once the window is up, not from inside its making.
    QMetaObject::invokeMethod(
        this,
        [this, storedSource] {
          //% "The watched folder %1 is missing, so watching did not start again. Choose the folder to watch again."
          ShowWatchAlertText(qtTrId("WatchFolderMissingAtLaunchMsg").arg(storedSource));
        },
        Qt::QueuedConnection);
    return;
  }
  // The button's state serves as the test, so watching resumes only under the conditions that
  // would let the user press it.
  if (prefUi_->watchButtonOutlet->isEnabled() && wasWatching) DoFolderWatch();
}

}  // namespace pictavel
