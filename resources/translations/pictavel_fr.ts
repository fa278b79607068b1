<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name></name>
    <message id="OpenDialogTitle">
        <source>Add Documents</source>
        <translation>Ajouter des documents</translation>
    </message>
    <message id="OpenDialogButton">
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message id="OpenDialogFilter">
        <source>PDF and Illustrator documents (*.pdf *.ai)</source>
        <translation>Documents PDF et Illustrator (*.pdf *.ai)</translation>
    </message>
    <message id="OpenDialogAllFilesFilter">
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message id="PasswordAlertMsg">
        <source>“%1” is protected. Enter its password to add it to the list.</source>
        <translation>« %1 » est protégé. Saisissez son mot de passe pour l’ajouter à la liste.</translation>
    </message>
    <message id="ColumnIndexTitle">
        <source>#</source>
        <translation>#</translation>
    </message>
    <message id="ColumnIconTitle">
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message id="ColumnPathTitle">
        <source>Path</source>
        <translation>Chemin</translation>
    </message>
    <message id="ColumnPagesTitle">
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message id="ColumnSizeTitle">
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message id="ImageTypeAppleIcon">
        <source>Apple icon</source>
        <translation>Icône Apple</translation>
    </message>
    <message id="ImageTypeWindowsIcon">
        <source>Windows icon</source>
        <translation>Icône Windows</translation>
    </message>
    <message id="ImageTypeXBitmap">
        <source>X bitmap</source>
        <translation>Bitmap X</translation>
    </message>
    <message id="ImageTypeCameraRaw">
        <source>Camera raw</source>
        <translation>RAW d’appareil photo</translation>
    </message>
    <message id="ImageTypeMultiPageTIFF">
        <source>Multi-page TIFF</source>
        <translation>TIFF multipage</translation>
    </message>
    <message id="OkButtonString">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="AddingDocumentsTitle">
        <source>Adding documents</source>
        <translation>Ajout des documents</translation>
    </message>
    <message id="JPEG Quality (%d%%):">
        <source>Quality (%1%):</source>
        <translation>Qualité (%1 %) :</translation>
    </message>
    <message id="WrongPageRangeWarningTitle">
        <source>The page range is not valid.</source>
        <translation>La plage de pages n’est pas valide.</translation>
    </message>
    <message id="WrongPageRangeWarningMsg">
        <source>The first and the last page must be 1 or more, and the first page must not come after the last.</source>
        <translation>La première et la dernière page doivent valoir 1 ou plus, et la première page ne doit pas venir après la dernière.</translation>
    </message>
    <message id="HighValueTitle">
        <source>A resolution of %1 dpi is very high.</source>
        <translation>Une résolution de %1 ppp est très élevée.</translation>
    </message>
    <message id="HighValueMsg">
        <source>Images this large take long to make and need much memory and disk space. Convert anyway?</source>
        <translation>Des images aussi grandes sont longues à produire et demandent beaucoup de mémoire et d’espace disque. Convertir quand même ?</translation>
    </message>
    <message id="YesButtonTitle">
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message id="CancelTitle">
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message id="InvalidValueTitle">
        <source>“%1” is not a resolution that can be used.</source>
        <translation>« %1 » n’est pas une résolution utilisable.</translation>
    </message>
    <message id="InvalidValueMsg">
        <source>Enter a resolution from 1 to 4608 dots per inch.</source>
        <translation>Saisissez une résolution de 1 à 4608 points par pouce.</translation>
    </message>
    <message id="ExportProgressTitle">
        <source>Converting</source>
        <translation>Conversion en cours</translation>
    </message>
    <message id="Exporting">
        <source>%3 (%1 of %2)</source>
        <translation>%3 (%1 sur %2)</translation>
    </message>
    <message id="ProcessingPage">
        <source>Page %1</source>
        <translation>Page %1</translation>
    </message>
    <message id="OpenDestinationTitle">
        <source>Open Destination</source>
        <translation>Ouvrir la destination</translation>
    </message>
    <message id="SuccessfullConvertMsg">
        <source>All documents were converted.</source>
        <translation>Tous les documents ont été convertis.</translation>
    </message>
    <message id="SuccessfullFailureConvertMsgForImage">
        <source>Some documents were converted.</source>
        <translation>Certains documents ont été convertis.</translation>
    </message>
    <message id="FailureConvertMsgTitleForImage">
        <source>No document could be converted.</source>
        <translation>Aucun document n’a pu être converti.</translation>
    </message>
    <message id="FailureConvertMsgForImage">
        <source>Documents that are damaged, have no pages or cannot be opened with their password are not converted; neither are pages that cannot be written to the destination folder.</source>
        <translation>Les documents endommagés, sans pages ou qui ne s’ouvrent pas avec leur mot de passe ne sont pas convertis, pas plus que les pages qui ne peuvent pas être écrites dans le dossier de destination.</translation>
    </message>
    <message id="Conversion Completed">
        <source>Conversion Completed</source>
        <translation>Conversion terminée</translation>
    </message>
    <message id="ConversionEffectOnWatchMsg">
        <source>The new settings take effect the next time watching starts.</source>
        <translation>Les nouveaux réglages prendront effet au prochain démarrage de la surveillance.</translation>
    </message>
    <message id="OpenDestinationDialogTitle">
        <source>Choose the folder for the images</source>
        <translation>Choisir le dossier des images</translation>
    </message>
    <message id="OpenFileDialogButton">
        <source>Choose</source>
        <translation>Choisir</translation>
    </message>
    <message id="PrefImageQualityCaption">
        <source>Image Quality (%1%):</source>
        <translation>Qualité d’image (%1 %) :</translation>
    </message>
    <message id="StartWatchingButtonTitle">
        <source>Start Watching</source>
        <translation>Lancer la surveillance</translation>
    </message>
    <message id="StopWatchingButtonTitle">
        <source>Stop Watching</source>
        <translation>Arrêter la surveillance</translation>
    </message>
    <message id="WatchFolderDialogTitle">
        <source>Choose a folder</source>
        <translation>Choisir un dossier</translation>
    </message>
    <message id="WatchFolderNotSetMsg">
        <source>Choose the folder to watch and the destination folder first; a chosen folder that no longer exists has to be chosen again.</source>
        <translation>Choisissez d’abord le dossier à surveiller et le dossier de destination ; un dossier choisi qui n’existe plus doit être choisi à nouveau.</translation>
    </message>
    <message id="SourceWatchAndDestSameMsg">
        <source>The watched folder and the destination folder must be different folders.</source>
        <translation>Le dossier surveillé et le dossier de destination doivent être des dossiers différents.</translation>
    </message>
    <message id="MoveFoderNotSelectedMsg">
        <source>Choose the folder that converted documents are moved into.</source>
        <translation>Choisissez le dossier dans lequel les documents convertis sont déplacés.</translation>
    </message>
    <message id="SourceWatchAndMoveSameMsg">
        <source>The watched folder and the folder that converted documents are moved into must be different folders.</source>
        <translation>Le dossier surveillé et le dossier dans lequel les documents convertis sont déplacés doivent être des dossiers différents.</translation>
    </message>
    <message id="WatchFolderNotifierFailedMsg">
        <source>The watched folder cannot be watched. It may have been removed, or the system allows no more watched folders.</source>
        <translation>Le dossier ne peut pas être surveillé. Il a peut-être été supprimé, ou le système n’autorise pas davantage de dossiers surveillés.</translation>
    </message>
    <message id="WatchFolderInUseMsg">
        <source>The watched folder is being watched already, by process %1 (another Pictavel window or a pictavel-convert --watch). A folder can be watched by one of them at a time.</source>
        <translation>Le dossier est déjà surveillé, par le processus %1 (une autre fenêtre de Pictavel ou un pictavel-convert --watch). Un dossier ne peut être surveillé que par l’un d’eux à la fois.</translation>
    </message>
    <message id="WatchFolderLockFailedMsg">
        <source>The watched folder cannot be watched: %1</source>
        <translation>Le dossier ne peut pas être surveillé : %1</translation>
    </message>
    <message id="WatchFolderGoneMsg">
        <source>Watching stopped: the watched folder %1 was removed, renamed or replaced. Choose it again to watch it.</source>
        <translation>Surveillance arrêtée : le dossier surveillé %1 a été supprimé, renommé ou remplacé. Choisissez-le à nouveau pour le surveiller.</translation>
    </message>
    <message id="WatchFolderMissingAtLaunchMsg">
        <source>The watched folder %1 is missing, so watching did not start again. Choose the folder to watch again.</source>
        <translation>Le dossier surveillé %1 est introuvable, la surveillance n’a donc pas repris. Choisissez à nouveau le dossier à surveiller.</translation>
    </message>
    <message id="ExportFailureNoFolder">
        <source>%1: the output folder cannot be created</source>
        <translation>%1 : le dossier de sortie ne peut pas être créé</translation>
    </message>
    <message id="ExportFailurePage">
        <source>page %1: %2</source>
        <translation>page %1 : %2</translation>
    </message>
    <message id="ExportFailureUnknown">
        <source>some pages could not be written</source>
        <translation>certaines pages n’ont pas pu être écrites</translation>
    </message>
    <message id="ExportFailureLine">
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message id="ExportFailuresMore">
        <source>… and %1 more</source>
        <translation>… et %1 de plus</translation>
    </message>
    <message id="AddFolderDialogTitle">
        <source>Add Folder</source>
        <translation>Ajouter un dossier</translation>
    </message>
    <message id="NotificationOpenFolderAction">
        <source>Open Folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
</context>
</TS>
