<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AddAccessoryView</name>
    <message>
        <source>Adding options</source>
        <translation>Optionen zum Hinzufügen</translation>
    </message>
    <message>
        <source>Add documents from sub-folders too</source>
        <translation>Auch Dokumente aus Unterordnern hinzufügen</translation>
    </message>
    <message>
        <source>Keep the folder structure in the destination</source>
        <translation>Ordnerstruktur im Ziel beibehalten</translation>
    </message>
    <message>
        <source>The images of documents found in sub-folders go into the same sub-folders of the destination folder.</source>
        <translation>Die Bilder von Dokumenten aus Unterordnern kommen in die gleichen Unterordner des Zielordners.</translation>
    </message>
    <message>
        <source>Folders added to the list are searched through their sub-folders too</source>
        <translation>Ordner, die zur Liste hinzugefügt werden, werden auch in ihren Unterordnern durchsucht</translation>
    </message>
</context>
<context>
    <name>ConversionSettingsView</name>
    <message>
        <source>Conversion settings</source>
        <translation>Konvertierungseinstellungen</translation>
    </message>
    <message>
        <source>Image type:</source>
        <translation>Bildtyp:</translation>
    </message>
    <message>
        <source>Image type</source>
        <translation>Bildtyp</translation>
    </message>
    <message>
        <source>The kind of image file each page becomes</source>
        <translation>Die Art der Bilddatei, zu der jede Seite wird</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Resolution in dots per inch</source>
        <translation>Auflösung in Punkten pro Zoll</translation>
    </message>
    <message>
        <source>Dots per inch: pick a value or type one</source>
        <translation>Punkte pro Zoll: Wert wählen oder eingeben</translation>
    </message>
    <message>
        <source>dpi</source>
        <translation>dpi</translation>
    </message>
    <message>
        <source>Quality (90%):</source>
        <translation>Qualität (90 %):</translation>
    </message>
    <message>
        <source>Compression quality</source>
        <translation>Kompressionsqualität</translation>
    </message>
    <message>
        <source>Least</source>
        <translation>Geringste</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Lossless</source>
        <translation>Verlustfrei</translation>
    </message>
    <message>
        <source>Put the images of each document in a folder of its own</source>
        <translation>Bilder jedes Dokuments in einen eigenen Ordner legen</translation>
    </message>
    <message>
        <source>Page range</source>
        <translation>Seitenbereich</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Seiten:</translation>
    </message>
    <message>
        <source>Pages to convert</source>
        <translation>Zu konvertierende Seiten</translation>
    </message>
    <message>
        <source>All pages</source>
        <translation>Alle Seiten</translation>
    </message>
    <message>
        <source>Single page</source>
        <translation>Einzelne Seite</translation>
    </message>
    <message>
        <source>From page:</source>
        <translation>Von Seite:</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Step the first page</source>
        <translation>Erste Seite ändern</translation>
    </message>
    <message>
        <source>To page:</source>
        <translation>Bis Seite:</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Step the last page</source>
        <translation>Letzte Seite ändern</translation>
    </message>
</context>
<context>
    <name>ExportProgressSheet</name>
    <message>
        <source>Converting</source>
        <translation>Konvertierung läuft</translation>
    </message>
    <message>
        <source>Documents converted</source>
        <translation>Konvertierte Dokumente</translation>
    </message>
    <message>
        <source>Pages of the document</source>
        <translation>Seiten des Dokuments</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Pictavel</source>
        <translation>Pictavel</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>Conversion Settings</source>
        <translation>Konvertierungseinstellungen</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>Alle konvertieren</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>Hinzufügen…</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add documents to the list</source>
        <translation>Dokumente zur Liste hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the selected documents from the list</source>
        <translation>Die ausgewählten Dokumente aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Remove every document from the list</source>
        <translation>Alle Dokumente aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Convert…</source>
        <translation>Konvertieren…</translation>
    </message>
    <message>
        <source>Convert the selected documents</source>
        <translation>Die ausgewählten Dokumente konvertieren</translation>
    </message>
    <message>
        <source>Convert All…</source>
        <translation>Alle konvertieren…</translation>
    </message>
    <message>
        <source>Convert every document of the list</source>
        <translation>Alle Dokumente der Liste konvertieren</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Bewerten</translation>
    </message>
    <message>
        <source>Rate Pictavel</source>
        <translation>Pictavel bewerten</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Open the user manual</source>
        <translation>Das Benutzerhandbuch öffnen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Reveal in File Manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>General Settings…</source>
        <translation>Allgemeine Einstellungen…</translation>
    </message>
    <message>
        <source>Watch Folder…</source>
        <translation>Überwachter Ordner…</translation>
    </message>
    <message>
        <source>Add Folder…</source>
        <translation>Ordner hinzufügen…</translation>
    </message>
    <message>
        <source>Add the documents of a folder to the list</source>
        <translation>Die Dokumente eines Ordners zur Liste hinzufügen</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Password Required</source>
        <translation>Passwort erforderlich</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Apply to all protected documents being added</source>
        <translation>Für alle geschützten Dokumente verwenden, die gerade hinzugefügt werden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>PreferencesWindow</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Image type:</source>
        <translation>Bildtyp:</translation>
    </message>
    <message>
        <source>Image type</source>
        <translation>Bildtyp</translation>
    </message>
    <message>
        <source>Colour:</source>
        <translation>Farbe:</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>CMYK</source>
        <translation>CMYK</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>The watch folder always converts in RGB.</source>
        <translation>Die Ordnerüberwachung konvertiert immer in RGB.</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>dpi</source>
        <translation>dpi</translation>
    </message>
    <message>
        <source>Image Quality (80%):</source>
        <translation>Bildqualität (80 %):</translation>
    </message>
    <message>
        <source>Image quality</source>
        <translation>Bildqualität</translation>
    </message>
    <message>
        <source>Least</source>
        <translation>Geringste</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Best</source>
        <translation>Beste</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Password for protected documents</source>
        <translation>Passwort für geschützte Dokumente</translation>
    </message>
    <message>
        <source>No keyring is available: the password is kept only until Pictavel quits.</source>
        <translation>Kein Schlüsselbund verfügbar: Das Passwort wird nur behalten, bis Pictavel beendet wird.</translation>
    </message>
    <message>
        <source>Put each document's images into a folder of its own</source>
        <translation>Bilder jedes Dokuments in einen eigenen Ordner legen</translation>
    </message>
    <message>
        <source>Replace existing files</source>
        <translation>Vorhandene Dateien ersetzen</translation>
    </message>
    <message>
        <source>Processing:</source>
        <translation>Verarbeitung:</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>Verarbeitung</translation>
    </message>
    <message>
        <source>Convert pages</source>
        <translation>Seiten konvertieren</translation>
    </message>
    <message>
        <source>Extract images</source>
        <translation>Bilder extrahieren</translation>
    </message>
    <message>
        <source>The watch folder always converts pages.</source>
        <translation>Die Ordnerüberwachung konvertiert immer Seiten.</translation>
    </message>
    <message>
        <source>Output size:</source>
        <translation>Ausgabegröße:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>Width and height keep the page proportions</source>
        <translation>Breite und Höhe behalten die Seitenproportionen bei</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>Size unit</source>
        <translation>Größeneinheit</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>centimetres</source>
        <translation>Zentimeter</translation>
    </message>
    <message>
        <source>millimetres</source>
        <translation>Millimeter</translation>
    </message>
    <message>
        <source>points</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Watched folder</source>
        <translation>Überwachter Ordner</translation>
    </message>
    <message>
        <source>Watched folder path</source>
        <translation>Pfad des überwachten Ordners</translation>
    </message>
    <message>
        <source>Choose a folder or drop one here</source>
        <translation>Ordner wählen oder hierher ziehen</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Wählen…</translation>
    </message>
    <message>
        <source>Choose watched folder</source>
        <translation>Überwachten Ordner wählen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open watched folder</source>
        <translation>Überwachten Ordner öffnen</translation>
    </message>
    <message>
        <source>Destination folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Destination folder path</source>
        <translation>Pfad des Zielordners</translation>
    </message>
    <message>
        <source>Choose destination folder</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Open destination folder</source>
        <translation>Zielordner öffnen</translation>
    </message>
    <message>
        <source>After converting a document</source>
        <translation>Nach dem Konvertieren eines Dokuments</translation>
    </message>
    <message>
        <source>Delete it</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Move it into the destination folder</source>
        <translation>In den Zielordner verschieben</translation>
    </message>
    <message>
        <source>Move it into the folder below</source>
        <translation>In den Ordner unten verschieben</translation>
    </message>
    <message>
        <source>Move converted documents into</source>
        <translation>Konvertierte Dokumente verschieben nach</translation>
    </message>
    <message>
        <source>Move converted documents into path</source>
        <translation>Pfad des Ordners für konvertierte Dokumente</translation>
    </message>
    <message>
        <source>Choose move-to folder</source>
        <translation>Ordner zum Verschieben wählen</translation>
    </message>
    <message>
        <source>Open move-to folder</source>
        <translation>Ordner zum Verschieben öffnen</translation>
    </message>
    <message>
        <source>Watching</source>
        <translation>Überwachung läuft</translation>
    </message>
    <message>
        <source>Start Watching</source>
        <translation>Überwachung starten</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Watch Folder</source>
        <translation>Ordnerüberwachung</translation>
    </message>
</context>
</TS>
