// Which commands are enabled. The toolbar items and the buttons carry the
// state; menus and the context menu only follow them.
#include <QAction>
#include <QMainWindow>
#include <QPushButton>

#include "window/AppDelegate.h"
#include "window/ExportRunController.h"
#include "window/FileListController.h"
#include "ui_MainWindow.h"

namespace pictavel {

void AppDelegate::SetEnabledDisabledExportItems(bool reset, CommandState state) {
  if (reset) exportRun_->ResetProgressSheet();
  const bool enable = reset ? state == CommandState::Idle : !files_->isEmpty();
  ui_->exportButton->setEnabled(enable);
  ui_->exportAllButton->setEnabled(enable);
  ui_->exportToolbarItem->setEnabled(enable);
  ui_->exportAllToolbarItem->setEnabled(enable);
  validateMenuItems();
}

void AppDelegate::SetEnabledDisabledRemoveOrRemoveAllItems(bool disable) {
  const bool enable = !disable && !files_->isEmpty();
  ui_->removeToolbarItem->setEnabled(enable);
  ui_->removeAllToolbarItem->setEnabled(enable);
  validateMenuItems();
}

void AppDelegate::SetEnableDisableControlWhileConversion(CommandState state) {
  SetEnabledDisabledExportItems(true, state);
  SetEnabledDisabledRemoveOrRemoveAllItems(state != CommandState::Idle);
  ui_->addToolbarItem->setEnabled(state == CommandState::Idle);
  validateMenuItems();
}

void AppDelegate::InitialiseUIControls() {
  SetEnabledDisabledExportItems(false, CommandState::Idle);
  SetEnabledDisabledRemoveOrRemoveAllItems(false);
}

void AppDelegate::ResetUIControls() { InitialiseUIControls(); }

void AppDelegate::validateMenuItems() {
  // The Add, Convert, Convert All, Remove and Remove All entries of the
  // menus are the toolbar's own actions, so they follow by themselves.
  const bool removeEnabled = ui_->removeToolbarItem->isEnabled();
  ui_->selectAllMenuItem->setEnabled(removeEnabled);
  ui_->revealInFinderContextMenuItem->setEnabled(removeEnabled && files_->SelectedRows().size() == 1);
  ui_->mainToolbar->validateVisibleItems();
}

}  // namespace pictavel
