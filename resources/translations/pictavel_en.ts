<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="OpenDialogTitle">
        <source>Add Documents</source>
        <translation>Add Documents</translation>
    </message>
    <message id="OpenDialogButton">
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message id="OpenDialogFilter">
        <source>PDF and Illustrator documents (*.pdf *.ai)</source>
        <translation>PDF and Illustrator documents (*.pdf *.ai)</translation>
    </message>
    <message id="OpenDialogAllFilesFilter">
        <source>All files (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message id="AddFolderDialogTitle">
        <source>Add Folder</source>
        <translation>Add Folder</translation>
    </message>
    <message id="PasswordAlertMsg">
        <source>“%1” is protected. Enter its password to add it to the list.</source>
        <translation>“%1” is protected. Enter its password to add it to the list.</translation>
    </message>
    <message id="ColumnIndexTitle">
        <source>#</source>
        <translation>#</translation>
    </message>
    <message id="ColumnIconTitle">
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message id="ColumnPathTitle">
        <source>Path</source>
        <translation>Path</translation>
    </message>
    <message id="ColumnPagesTitle">
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message id="ColumnSizeTitle">
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message id="ImageTypeAppleIcon">
        <source>Apple icon</source>
        <translation>Apple icon</translation>
    </message>
    <message id="ImageTypeWindowsIcon">
        <source>Windows icon</source>
        <translation>Windows icon</translation>
    </message>
    <message id="ImageTypeXBitmap">
        <source>X bitmap</source>
        <translation>X bitmap</translation>
    </message>
    <message id="ImageTypeCameraRaw">
        <source>Camera raw</source>
        <translation>Camera raw</translation>
    </message>
    <message id="ImageTypeMultiPageTIFF">
        <source>Multi-page TIFF</source>
        <translation>Multi-page TIFF</translation>
    </message>
    <message id="OkButtonString">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="AddingDocumentsTitle">
        <source>Adding documents</source>
        <translation>Adding documents</translation>
    </message>
    <message id="JPEG Quality (%d%%):">
        <source>Quality (%1%):</source>
        <translation>Quality (%1%):</translation>
    </message>
    <message id="WrongPageRangeWarningTitle">
        <source>The page range is not valid.</source>
        <translation>The page range is not valid.</translation>
    </message>
    <message id="WrongPageRangeWarningMsg">
        <source>The first and the last page must be 1 or more, and the first page must not come after the last.</source>
        <translation>The first and the last page must be 1 or more, and the first page must not come after the last.</translation>
    </message>
    <message id="HighValueTitle">
        <source>A resolution of %1 dpi is very high.</source>
        <translation>A resolution of %1 dpi is very high.</translation>
    </message>
    <message id="HighValueMsg">
        <source>Images this large take long to make and need much memory and disk space. Convert anyway?</source>
        <translation>Images this large take long to make and need much memory and disk space. Convert anyway?</translation>
    </message>
    <message id="YesButtonTitle">
        <source>Convert</source>
        <translation>Convert</translation>
    </message>
    <message id="CancelTitle">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="InvalidValueTitle">
        <source>“%1” is not a resolution that can be used.</source>
        <translation>“%1” is not a resolution that can be used.</translation>
    </message>
    <message id="InvalidValueMsg">
        <source>Enter a resolution from 1 to 4608 dots per inch.</source>
        <translation>Enter a resolution from 1 to 4608 dots per inch.</translation>
    </message>
    <message id="ExportProgressTitle">
        <source>Converting</source>
        <translation>Converting</translation>
    </message>
    <message id="Exporting">
        <source>%3 (%1 of %2)</source>
        <translation>%3 (%1 of %2)</translation>
    </message>
    <message id="ProcessingPage">
        <source>Page %1</source>
        <translation>Page %1</translation>
    </message>
    <message id="OpenDestinationTitle">
        <source>Open Destination</source>
        <translation>Open Destination</translation>
    </message>
    <message id="NotificationOpenFolderAction">
        <source>Open Folder</source>
        <translation>Open Folder</translation>
    </message>
    <message id="SuccessfullConvertMsg">
        <source>All documents were converted.</source>
        <translation>All documents were converted.</translation>
    </message>
    <message id="SuccessfullFailureConvertMsgForImage">
        <source>Some documents were converted.</source>
        <translation>Some documents were converted.</translation>
    </message>
    <message id="FailureConvertMsgTitleForImage">
        <source>No document could be converted.</source>
        <translation>No document could be converted.</translation>
    </message>
    <message id="FailureConvertMsgForImage">
        <source>Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither are pages that cannot be written to the destination folder.</source>
        <translation>Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither are pages that cannot be written to the destination folder.</translation>
    </message>
    <message id="Conversion Completed">
        <source>Conversion Completed</source>
        <translation>Conversion Completed</translation>
    </message>
    <message id="ConversionEffectOnWatchMsg">
        <source>The new settings take effect the next time watching starts.</source>
        <translation>The new settings take effect the next time watching starts.</translation>
    </message>
    <message id="OpenDestinationDialogTitle">
        <source>Choose the folder for the images</source>
        <translation>Choose the folder for the images</translation>
    </message>
    <message id="OpenFileDialogButton">
        <source>Choose</source>
        <translation>Choose</translation>
    </message>
    <message id="PrefImageQualityCaption">
        <source>Image Quality (%1%):</source>
        <translation>Image Quality (%1%):</translation>
    </message>
    <message id="StartWatchingButtonTitle">
        <source>Start Watching</source>
        <translation>Start Watching</translation>
    </message>
    <message id="StopWatchingButtonTitle">
        <source>Stop Watching</source>
        <translation>Stop Watching</translation>
    </message>
    <message id="WatchFolderDialogTitle">
        <source>Choose a folder</source>
        <translation>Choose a folder</translation>
    </message>
    <message id="WatchFolderNotSetMsg">
        <source>Choose the folder to watch and the destination folder first; a chosen folder that no longer exists has to be chosen again.</source>
        <translation>Choose the folder to watch and the destination folder first; a chosen folder that no longer exists has to be chosen again.</translation>
    </message>
    <message id="SourceWatchAndDestSameMsg">
        <source>The watched folder and the destination folder must be different folders.</source>
        <translation>The watched folder and the destination folder must be different folders.</translation>
    </message>
    <message id="MoveFoderNotSelectedMsg">
        <source>Choose the folder that converted documents are moved into.</source>
        <translation>Choose the folder that converted documents are moved into.</translation>
    </message>
    <message id="SourceWatchAndMoveSameMsg">
        <source>The watched folder and the folder that converted documents are moved into must be different folders.</source>
        <translation>The watched folder and the folder that converted documents are moved into must be different folders.</translation>
    </message>
    <message id="WatchFolderNotifierFailedMsg">
        <source>The watched folder cannot be watched. It may have been removed, or the system allows no more watched folders.</source>
        <translation>The watched folder cannot be watched. It may have been removed, or the system allows no more watched folders.</translation>
    </message>
    <message id="WatchFolderInUseMsg">
        <source>The watched folder is being watched already, by process %1 (another Pictavel window or a pictavel-convert --watch). A folder can be watched by one of them at a time.</source>
        <translation>The watched folder is being watched already, by process %1 (another Pictavel window or a pictavel-convert --watch). A folder can be watched by one of them at a time.</translation>
    </message>
    <message id="WatchFolderLockFailedMsg">
        <source>The watched folder cannot be watched: %1</source>
        <translation>The watched folder cannot be watched: %1</translation>
    </message>
    <message id="WatchFolderGoneMsg">
        <source>Watching stopped: the watched folder %1 was removed, renamed or replaced. Choose it again to watch it.</source>
        <translation>Watching stopped: the watched folder %1 was removed, renamed or replaced. Choose it again to watch it.</translation>
    </message>
    <message id="WatchFolderMissingAtLaunchMsg">
        <source>The watched folder %1 is missing, so watching did not start again. Choose the folder to watch again.</source>
        <translation>The watched folder %1 is missing, so watching did not start again. Choose the folder to watch again.</translation>
    </message>
    <message id="ExportFailureNoFolder">
        <source>%1: the output folder cannot be created</source>
        <translation>%1: the output folder cannot be created</translation>
    </message>
    <message id="ExportFailurePage">
        <source>page %1: %2</source>
        <translation>page %1: %2</translation>
    </message>
    <message id="ExportFailureUnknown">
        <source>some pages could not be written</source>
        <translation>some pages could not be written</translation>
    </message>
    <message id="ExportFailureLine">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="ExportFailuresMore">
        <source>… and %1 more</source>
        <translation>… and %1 more</translation>
    </message>
</context>
</TS>
