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
#include "window/PreferencesController.h"
#include "window/WatchFolderController.h"
#include "desktop/PreferencesFile.h"
#include "pictavel/WatchBatch.h"
#include "ui_PreferencesWindow.h"

namespace pictavel {

namespace {

// Runs the watch-folder tab: the folder paths, the choice of what happens to a converted document,
// and whether the watch button can be pressed. A user's change goes through a setter that updates
// the controls, writes the entry to the settings file and re-evaluates the button. Start-up takes
// the same values from the file through the parts of that path that do not write.
// ConnectWatchFolderControls has to run before the other methods that ask for the chosen option,
// since it creates the button group they read. A role's integer value indexes the folder tables,
// so their order must match that of DropBoxRole.
const char* const kFolderKeys[kDropBoxRoles] = {"SourceURL", "DestinationURL", "MoveDestinationURL"};
constexpr char kMoveToDestinationOption[] = "MoveToDestinationOption";
constexpr char kIsWatching[] = "IsWatching";

constexpr DropBoxRole kRoles[kDropBoxRoles] = {DropBoxRole::Source, DropBoxRole::Destination, DropBoxRole::MoveFiles};

// Guards the table lookups: a role cast from an arbitrary integer, negative or too large, would
// otherwise index past the arrays.
bool IsRole(DropBoxRole role) { return static_cast<int>(role) >= 0 && static_cast<int>(role) < kDropBoxRoles; }

const char* FolderKey(DropBoxRole role) { return kFolderKeys[static_cast<int>(role)]; }

QLineEdit* PathField(Ui::PreferencesWindow& ui, DropBoxRole role) {
  QLineEdit* fields[kDropBoxRoles] = {ui.watchFolderSourcePathTextField, ui.watchFolderDestinationPathTextField,
                                      ui.watchFolderMoveFilesPathTextField};
  return fields[static_cast<int>(role)];
}

}  // namespace

// Sets the default choice before connecting the group, and passes false so that setting up the tab
// writes nothing to the settings file. The button ids are the AfterConversion values themselves,
// which lets PostProcessingOption cast the checked id straight back and lets the same number be
// stored.
void WatchFolderController::ConnectWatchFolderControls() {
  Ui::PreferencesWindow& ui = *owner_.preferences().preferencesUi();
  sourceFileDeletOrMoveMatrix_ = new QButtonGroup(ui.sourceFileDeletOrMoveMatrixOutlet);
  sourceFileDeletOrMoveMatrix_->setObjectName(QStringLiteral("sourceFileDeletOrMoveMatrix"));
  sourceFileDeletOrMoveMatrix_->addButton(ui.deleteSourceFileCellOutlet, static_cast<int>(AfterConversion::DeleteSource));
  sourceFileDeletOrMoveMatrix_->addButton(ui.moveToDestinationCellOutlet, static_cast<int>(AfterConversion::MoveToDestination));
  sourceFileDeletOrMoveMatrix_->addButton(ui.moveToFolderCellOutlet, static_cast<int>(AfterConversion::MoveToFolder));
  ui.moveToDestinationCellOutlet->setChecked(true);
  DoWatchFolderFilesManipulation(false);
  // idClicked comes only from a click, not from setChecked, so restoring a stored choice in
  // StartAutoWatchFolder does not write it back.
  connect(sourceFileDeletOrMoveMatrix_, &QButtonGroup::idClicked, this,
          [this] { DoWatchFolderFilesManipulation(true); });

  const std::pair<QPushButton*, QPushButton*> buttons[kDropBoxRoles] = {
      {ui.selectSourceWatchFolderButtonOutlet, ui.openSourceWatchFolderButtonOutlet},
      {ui.selectDestinationWatchFolderButtonOutlet, ui.openDestinationWatchFolderButtonOutlet},
      {ui.selectMoveFilesWatchFolderButtonOutlet, ui.openMoveFilesWatchFolderButtonOutlet},
  };
  for (DropBoxRole role : kRoles) {
    // The role is captured by value, so each button keeps its own role after the loop has moved
    // on.
    connect(buttons[Index(role)].first, &QPushButton::clicked, this, [this, role] { SelectWatchFolder(role); });
    connect(buttons[Index(role)].second, &QPushButton::clicked, this, [this, role] { OpenWatchFolder(role); });
  }
  connect(ui.watchButtonOutlet, &QPushButton::clicked, this, &WatchFolderController::DoFolderWatch);
  //% "Start Watching"
  ui.watchButtonOutlet->setText(qtTrId("StartWatchingButtonTitle"));
  EnableDisableWatchFolderControl();
}

// Does nothing while a chooser is already recorded. The dialog is opened without blocking, so this
// returns at once and the chosen folder arrives later in the finished handler; cancelling leaves
// the current folder as it is.
void WatchFolderController::SelectWatchFolder(DropBoxRole role) {
  if (!IsRole(role) || watchFolderChooser_) return;
  auto* chooser = new QFileDialog(owner_.preferences().preferencesDialog());
  chooser->setObjectName(QStringLiteral("watchFolderChooser"));
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setWindowTitle(role == DropBoxRole::Destination
                              //% "Choose the folder for the images"
                              ? qtTrId("OpenDestinationDialogTitle")
                              //% "Choose a folder"
                              : qtTrId("WatchFolderDialogTitle"));
  //% "Choose"
  chooser->setLabelText(QFileDialog::Accept, qtTrId("OpenFileDialogButton"));
  chooser->setFileMode(QFileDialog::Directory);
  chooser->setOption(QFileDialog::ShowDirsOnly, true);
  // Starts in the role's current folder when there is one; otherwise the dialog picks its own
  // starting place.
  if (const std::optional<QString>& current = folders_[Index(role)]) chooser->setDirectory(*current);
  chooser->setWindowModality(Qt::WindowModal);
  connect(chooser, &QFileDialog::finished, this, [this, chooser, role](int result) {
    if (result != QDialog::Accepted || chooser->selectedFiles().isEmpty()) return;
    SetWatchFolderURL(role, chooser->selectedFiles().front());
  });
  watchFolderChooser_ = chooser;
  chooser->open();
}

void WatchFolderController::OpenWatchFolder(DropBoxRole role) {
  if (!IsRole(role) || !folders_[Index(role)]) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(*folders_[Index(role)]));
}

// The route for a folder chosen by the user: show it, store it, then refresh the watch button. The
// path is made absolute and tidied first, so "/data/in/../out/" is stored as "/data/out".
void WatchFolderController::SetWatchFolderURL(DropBoxRole role, const QString& path) {
  if (!IsRole(role)) return;
  // The stored form of a folder is its absolute path.
  const QByteArray bookmark = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toUtf8();
  SetWatchFolderURLData(role, bookmark);
  WriteWatchFolderPreferences(bookmark, QLatin1String(FolderKey(role)));
  EnableDisableWatchFolderControl();
}

// Takes over a folder without writing the file, which is why start-up can use it for stored
// values. An empty path, a relative one or one that is not an existing directory leaves the role
// with no folder; a relative path would otherwise depend on the process's working directory.
void WatchFolderController::SetWatchFolderURLData(DropBoxRole role, const QByteArray& bookmark) {
  if (!IsRole(role)) return;
  const QString path = QString::fromUtf8(bookmark);
  if (path.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo(path).isDir()) {
    // The field keeps what it showed.
    folders_[Index(role)].reset();
    return;
  }
  folders_[Index(role)] = QDir::cleanPath(path);
  QLineEdit* field = PathField(*owner_.preferences().preferencesUi(), role);
  field->setText(*folders_[Index(role)]);
  field->setToolTip(*folders_[Index(role)]);
}

// Reads the whole file, changes one entry and writes everything back, so the other settings
// survive. When nothing can be read, the map starts empty and the file then holds just this entry.
void WatchFolderController::WriteWatchFolderPreferences(const QVariant& value, const QString& key) {
  std::optional<QVariantMap> stored = ReadPreferencesFile(kWatchFolderPreferencesFileFormat);
  QVariantMap values = stored.value_or(QVariantMap());
  values.insert(key, value);
  WritePreferencesFile(values, kWatchFolderPreferencesFileFormat);
}

void WatchFolderController::WatchFolderPathChangeAction(const QString& path, DropBoxRole role) {
  if (IsRole(role)) SetWatchFolderURL(role, path);
  EnableDisableWatchFolderControl();
}

AfterConversion WatchFolderController::PostProcessingOption() const {
  return static_cast<AfterConversion>(sourceFileDeletOrMoveMatrix_->checkedId());
}

// With userAction false it only brings the controls into line with the checked choice; with true
// it also refreshes the watch button and stores the choice. While watching, the move folder can
// still be opened but not changed.
void WatchFolderController::DoWatchFolderFilesManipulation(bool userAction) {
  Ui::PreferencesWindow& ui = *owner_.preferences().preferencesUi();
  const bool moveTo = PostProcessingOption() == AfterConversion::MoveToFolder;
  ui.selectMoveFilesWatchFolderButtonOutlet->setEnabled(moveTo && !watching_);
  ui.openMoveFilesWatchFolderButtonOutlet->setEnabled(moveTo);
  // Greyed, not disabled: the path stays readable.
  QPalette palette = ui.watchFolderMoveFilesPathTextField->palette();
  // Only the Text role is overwritten, and the colour is taken from WindowText, which stays
  // untouched. Switching back to moving can therefore always recover the normal colour.
  palette.setColor(QPalette::Text, ui.watchFolderMoveFilesPathTextField->palette().color(
                                       moveTo ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  ui.watchFolderMoveFilesPathTextField->setPalette(palette);
  if (!userAction) return;
  EnableDisableWatchFolderControl();
  WriteWatchFolderPreferences(static_cast<int>(PostProcessingOption()), QLatin1String(kMoveToDestinationOption));
}

// Needs a source, a destination and, only for MoveToFolder, a third path. With the first two
// filled and the third empty, DeleteSource enables the button and MoveToFolder disables it.
void WatchFolderController::EnableDisableWatchFolderControl() {
  Ui::PreferencesWindow& ui = *owner_.preferences().preferencesUi();
  const AfterConversion option = PostProcessingOption();
  const bool enabled = !ui.watchFolderSourcePathTextField->text().isEmpty() &&
                       !ui.watchFolderDestinationPathTextField->text().isEmpty() &&
                       (option == AfterConversion::DeleteSource || option == AfterConversion::MoveToDestination ||
                        (option == AfterConversion::MoveToFolder &&
                         !ui.watchFolderMoveFilesPathTextField->text().isEmpty()));
  ui.watchButtonOutlet->setEnabled(enabled);
}

// Restores the tab from the file and resumes watching if it was on. Without a readable file it
// writes the defaults, moving to the destination and not watching, and stops there. Folders are
// restored before the option, because MoveToFolder is accepted only if its folder was.
void WatchFolderController::StartAutoWatchFolder() {
  const std::optional<QVariantMap> stored = ReadPreferencesFile(kWatchFolderPreferencesFileFormat);
  if (!stored) {
    WritePreferencesFile({{QLatin1String(kMoveToDestinationOption), static_cast<int>(AfterConversion::MoveToDestination)},
                          {QLatin1String(kIsWatching), false}},
                         kWatchFolderPreferencesFileFormat);
    return;
  }
  for (DropBoxRole role : kRoles) {
    // A role with no stored entry is skipped, leaving its field as it is.
    const QVariant bookmark = stored->value(QLatin1String(FolderKey(role)));
    if (bookmark.isValid()) SetWatchFolderURLData(role, bookmark.toByteArray());
  }
  bool ok = false;
  // A missing entry converts to 0, so ok is what tells it from a stored 0.
  const int option = stored->value(QLatin1String(kMoveToDestinationOption)).toInt(&ok);
  // The range check also protects the call below, as button() returns null for an id the group
  // does not have. A refused option leaves the earlier selection in place.
  if (ok && option >= static_cast<int>(AfterConversion::DeleteSource) &&
      option <= static_cast<int>(AfterConversion::MoveToFolder) &&
      (option != static_cast<int>(AfterConversion::MoveToFolder) || folders_[Index(DropBoxRole::MoveFiles)])) {
    sourceFileDeletOrMoveMatrix_->button(option)->setChecked(true);
    DoWatchFolderFilesManipulation(false);
  }
  EnableDisableWatchFolderControl();
  const bool wasWatching = stored->value(QLatin1String(kIsWatching)).toBool();
  const QString storedSource =
      QString::fromUtf8(stored->value(QLatin1String(FolderKey(DropBoxRole::Source))).toByteArray());
  // A stored source path with no folder taken over means that SetWatchFolderURLData refused it.
  if (wasWatching && !storedSource.isEmpty() && !folders_[Index(DropBoxRole::Source)]) {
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
  // The button's enabled state, refreshed above, serves as the test that the settings are complete
  // enough to watch.
  if (owner_.preferences().preferencesUi()->watchButtonOutlet->isEnabled() && wasWatching) DoFolderWatch();
}

}  // namespace pictavel
