<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name></name>
    <message id="OpenDialogTitle">
        <source>Add Documents</source>
        <translation>Dokumente hinzufügen</translation>
    </message>
    <message id="OpenDialogButton">
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message id="OpenDialogFilter">
        <source>PDF and Illustrator documents (*.pdf *.ai)</source>
        <translation>PDF- und Illustrator-Dokumente (*.pdf *.ai)</translation>
    </message>
    <message id="OpenDialogAllFilesFilter">
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message id="PasswordAlertMsg">
        <source>“%1” is protected. Enter its password to add it to the list.</source>
        <translation>„%1“ ist geschützt. Geben Sie sein Passwort ein, um es zur Liste hinzuzufügen.</translation>
    </message>
    <message id="ColumnIndexTitle">
        <source>#</source>
        <translation>#</translation>
    </message>
    <message id="ColumnIconTitle">
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message id="ColumnPathTitle">
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message id="ColumnPagesTitle">
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message id="ColumnSizeTitle">
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message id="ImageTypeAppleIcon">
        <source>Apple icon</source>
        <translation>Apple-Symbol</translation>
    </message>
    <message id="ImageTypeWindowsIcon">
        <source>Windows icon</source>
        <translation>Windows-Symbol</translation>
    </message>
    <message id="ImageTypeXBitmap">
        <source>X bitmap</source>
        <translation>X-Bitmap</translation>
    </message>
    <message id="ImageTypeCameraRaw">
        <source>Camera raw</source>
        <translation>Kamera-RAW</translation>
    </message>
    <message id="ImageTypeMultiPageTIFF">
        <source>Multi-page TIFF</source>
        <translation>Mehrseitiges TIFF</translation>
    </message>
    <message id="OkButtonString">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="AddingDocumentsTitle">
        <source>Adding documents</source>
        <translation>Dokumente werden hinzugefügt</translation>
    </message>
    <message id="JPEG Quality (%d%%):">
        <source>Quality (%1%):</source>
        <translation>Qualität (%1 %):</translation>
    </message>
    <message id="WrongPageRangeWarningTitle">
        <source>The page range is not valid.</source>
        <translation>Der Seitenbereich ist ungültig.</translation>
    </message>
    <message id="WrongPageRangeWarningMsg">
        <source>The first and the last page must be 1 or more, and the first page must not come after the last.</source>
        <translation>Erste und letzte Seite müssen 1 oder größer sein, und die erste Seite darf nicht nach der letzten kommen.</translation>
    </message>
    <message id="HighValueTitle">
        <source>A resolution of %1 dpi is very high.</source>
        <translation>Eine Auflösung von %1 dpi ist sehr hoch.</translation>
    </message>
    <message id="HighValueMsg">
        <source>Images this large take long to make and need much memory and disk space. Convert anyway?</source>
        <translation>So große Bilder zu erstellen dauert lange und braucht viel Arbeitsspeicher und Speicherplatz. Trotzdem konvertieren?</translation>
    </message>
    <message id="YesButtonTitle">
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message id="CancelTitle">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="InvalidValueTitle">
        <source>“%1” is not a resolution that can be used.</source>
        <translation>„%1“ ist keine verwendbare Auflösung.</translation>
    </message>
    <message id="InvalidValueMsg">
        <source>Enter a resolution from 1 to 4608 dots per inch.</source>
        <translation>Geben Sie eine Auflösung von 1 bis 4608 Punkten pro Zoll ein.</translation>
    </message>
    <message id="ExportProgressTitle">
        <source>Converting</source>
        <translation>Konvertierung läuft</translation>
    </message>
    <message id="Exporting">
        <source>%3 (%1 of %2)</source>
        <translation>%3 (%1 von %2)</translation>
    </message>
    <message id="ProcessingPage">
        <source>Page %1</source>
        <translation>Seite %1</translation>
    </message>
    <message id="OpenDestinationTitle">
        <source>Open Destination</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message id="SuccessfullConvertMsg">
        <source>All documents were converted.</source>
        <translation>Alle Dokumente wurden konvertiert.</translation>
    </message>
    <message id="SuccessfullFailureConvertMsgForImage">
        <source>Some documents were converted.</source>
        <translation>Einige Dokumente wurden konvertiert.</translation>
    </message>
    <message id="FailureConvertMsgTitleForImage">
        <source>No document could be converted.</source>
        <translation>Kein Dokument konnte konvertiert werden.</translation>
    </message>
    <message id="FailureConvertMsgForImage">
        <source>Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither are pages that cannot be written to the destination folder.</source>
        <translation>Beschädigte Dokumente, Dokumente ohne Seiten und Dokumente, die sich mit ihrem Passwort nicht öffnen lassen, werden nicht konvertiert; ebenso wenig Seiten, die nicht in den Zielordner geschrieben werden können.</translation>
    </message>
    <message id="Conversion Completed">
        <source>Conversion Completed</source>
        <translation>Konvertierung abgeschlossen</translation>
    </message>
    <message id="ConversionEffectOnWatchMsg">
        <source>The new settings take effect the next time watching starts.</source>
        <translation>Die neuen Einstellungen gelten ab dem nächsten Start der Überwachung.</translation>
    </message>
    <message id="OpenDestinationDialogTitle">
        <source>Choose the folder for the images</source>
        <translation>Ordner für die Bilder wählen</translation>
    </message>
    <message id="OpenFileDialogButton">
        <source>Choose</source>
        <translation>Wählen</translation>
    </message>
    <message id="PrefImageQualityCaption">
        <source>Image Quality (%1%):</source>
        <translation>Bildqualität (%1 %):</translation>
    </message>
    <message id="StartWatchingButtonTitle">
        <source>Start Watching</source>
        <translation>Überwachung starten</translation>
    </message>
    <message id="StopWatchingButtonTitle">
        <source>Stop Watching</source>
        <translation>Überwachung beenden</translation>
    </message>
    <message id="WatchFolderDialogTitle">
        <source>Choose a folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message id="WatchFolderNotSetMsg">
        <source>Choose the folder to watch and the destination folder first; a chosen folder that no longer exists has to be chosen again.</source>
        <translation>Wählen Sie zuerst den zu überwachenden Ordner und den Zielordner; ein gewählter Ordner, der nicht mehr existiert, muss neu gewählt werden.</translation>
    </message>
    <message id="SourceWatchAndDestSameMsg">
        <source>The watched folder and the destination folder must be different folders.</source>
        <translation>Der überwachte Ordner und der Zielordner müssen verschiedene Ordner sein.</translation>
    </message>
    <message id="MoveFoderNotSelectedMsg">
        <source>Choose the folder that converted documents are moved into.</source>
        <translation>Wählen Sie den Ordner, in den konvertierte Dokumente verschoben werden.</translation>
    </message>
    <message id="SourceWatchAndMoveSameMsg">
        <source>The watched folder and the folder that converted documents are moved into must be different folders.</source>
        <translation>Der überwachte Ordner und der Ordner, in den konvertierte Dokumente verschoben werden, müssen verschiedene Ordner sein.</translation>
    </message>
    <message id="WatchFolderNotifierFailedMsg">
        <source>The watched folder cannot be watched. It may have been removed, or the system allows no more watched folders.</source>
        <translation>Der Ordner kann nicht überwacht werden. Vielleicht wurde er entfernt, oder das System erlaubt keine weiteren überwachten Ordner.</translation>
    </message>
    <message id="WatchFolderInUseMsg">
        <source>The watched folder is being watched already, by process %1 (another Pictavel window or a pictavel-convert --watch). A folder can be watched by one of them at a time.</source>
        <translation>Der Ordner wird bereits überwacht, und zwar von Prozess %1 (einem anderen Pictavel-Fenster oder einem pictavel-convert --watch). Ein Ordner kann immer nur von einem von ihnen überwacht werden.</translation>
    </message>
    <message id="WatchFolderLockFailedMsg">
        <source>The watched folder cannot be watched: %1</source>
        <translation>Der Ordner kann nicht überwacht werden: %1</translation>
    </message>
    <message id="WatchFolderGoneMsg">
        <source>Watching stopped: the watched folder %1 was removed, renamed or replaced. Choose it again to watch it.</source>
        <translation>Überwachung beendet: Der überwachte Ordner %1 wurde entfernt, umbenannt oder ersetzt. Wählen Sie ihn erneut, um ihn zu überwachen.</translation>
    </message>
    <message id="WatchFolderMissingAtLaunchMsg">
        <source>The watched folder %1 is missing, so watching did not start again. Choose the folder to watch again.</source>
        <translation>Der überwachte Ordner %1 fehlt, daher wurde die Überwachung nicht wieder gestartet. Wählen Sie den zu überwachenden Ordner erneut.</translation>
    </message>
    <message id="ExportFailureNoFolder">
        <source>%1: the output folder cannot be created</source>
        <translation>%1: Der Ausgabeordner kann nicht angelegt werden</translation>
    </message>
    <message id="ExportFailurePage">
        <source>page %1: %2</source>
        <translation>Seite %1: %2</translation>
    </message>
    <message id="ExportFailureUnknown">
        <source>some pages could not be written</source>
        <translation>einige Seiten konnten nicht geschrieben werden</translation>
    </message>
    <message id="ExportFailureLine">
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message id="ExportFailuresMore">
        <source>… and %1 more</source>
        <translation>… und %1 weitere</translation>
    </message>
    <message id="AddFolderDialogTitle">
        <source>Add Folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message id="NotificationOpenFolderAction">
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
</TS>
