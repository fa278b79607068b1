<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AddAccessoryView</name>
    <message>
        <source>Adding options</source>
        <translation>Options d’ajout</translation>
    </message>
    <message>
        <source>Add documents from sub-folders too</source>
        <translation>Ajouter aussi les documents des sous-dossiers</translation>
    </message>
    <message>
        <source>Keep the folder structure in the destination</source>
        <translation>Conserver l’arborescence dans la destination</translation>
    </message>
    <message>
        <source>The images of documents found in sub-folders go into the same sub-folders of the destination folder.</source>
        <translation>Les images des documents trouvés dans des sous-dossiers vont dans les mêmes sous-dossiers du dossier de destination.</translation>
    </message>
    <message>
        <source>Folders added to the list are searched through their sub-folders too</source>
        <translation>Les dossiers ajoutés à la liste sont aussi parcourus dans leurs sous-dossiers</translation>
    </message>
</context>
<context>
    <name>ConversionSettingsView</name>
    <message>
        <source>Conversion settings</source>
        <translation>Réglages de conversion</translation>
    </message>
    <message>
        <source>Image type:</source>
        <translation>Type d’image :</translation>
    </message>
    <message>
        <source>Image type</source>
        <translation>Type d’image</translation>
    </message>
    <message>
        <source>The kind of image file each page becomes</source>
        <translation>Le type de fichier image que devient chaque page</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Résolution :</translation>
    </message>
    <message>
        <source>Resolution in dots per inch</source>
        <translation>Résolution en points par pouce</translation>
    </message>
    <message>
        <source>Dots per inch: pick a value or type one</source>
        <translation>Points par pouce : choisissez une valeur ou saisissez-la</translation>
    </message>
    <message>
        <source>dpi</source>
        <translation>ppp</translation>
    </message>
    <message>
        <source>Quality (90%):</source>
        <translation>Qualité (90 %) :</translation>
    </message>
    <message>
        <source>Compression quality</source>
        <translation>Qualité de compression</translation>
    </message>
    <message>
        <source>Least</source>
        <translation>Minimale</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>Lossless</source>
        <translation>Sans perte</translation>
    </message>
    <message>
        <source>Put the images of each document in a folder of its own</source>
        <translation>Placer les images de chaque document dans un dossier à part</translation>
    </message>
    <message>
        <source>Page range</source>
        <translation>Plage de pages</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Pages :</translation>
    </message>
    <message>
        <source>Pages to convert</source>
        <translation>Pages à convertir</translation>
    </message>
    <message>
        <source>All pages</source>
        <translation>Toutes les pages</translation>
    </message>
    <message>
        <source>Single page</source>
        <translation>Une seule page</translation>
    </message>
    <message>
        <source>From page:</source>
        <translation>De la page :</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Première page</translation>
    </message>
    <message>
        <source>Step the first page</source>
        <translation>Changer la première page</translation>
    </message>
    <message>
        <source>To page:</source>
        <translation>À la page :</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Dernière page</translation>
    </message>
    <message>
        <source>Step the last page</source>
        <translation>Changer la dernière page</translation>
    </message>
</context>
<context>
    <name>ExportProgressSheet</name>
    <message>
        <source>Converting</source>
        <translation>Conversion en cours</translation>
    </message>
    <message>
        <source>Documents converted</source>
        <translation>Documents convertis</translation>
    </message>
    <message>
        <source>Pages of the document</source>
        <translation>Pages du document</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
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
        <translation>Documents</translation>
    </message>
    <message>
        <source>Conversion Settings</source>
        <translation>Réglages de conversion</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>Tout convertir</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Barre d’outils</translation>
    </message>
    <message>
        <source>Add…</source>
        <translation>Ajouter…</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Add documents to the list</source>
        <translation>Ajouter des documents à la liste</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Remove the selected documents from the list</source>
        <translation>Retirer de la liste les documents sélectionnés</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Tout retirer</translation>
    </message>
    <message>
        <source>Remove every document from the list</source>
        <translation>Retirer tous les documents de la liste</translation>
    </message>
    <message>
        <source>Convert…</source>
        <translation>Convertir…</translation>
    </message>
    <message>
        <source>Convert the selected documents</source>
        <translation>Convertir les documents sélectionnés</translation>
    </message>
    <message>
        <source>Convert All…</source>
        <translation>Tout convertir…</translation>
    </message>
    <message>
        <source>Convert every document of the list</source>
        <translation>Convertir tous les documents de la liste</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Noter</translation>
    </message>
    <message>
        <source>Rate Pictavel</source>
        <translation>Noter Pictavel</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Open the user manual</source>
        <translation>Ouvrir le manuel d’utilisation</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Reveal in File Manager</source>
        <translation>Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Contacter l’assistance</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Préférences…</translation>
    </message>
    <message>
        <source>General Settings…</source>
        <translation>Réglages généraux…</translation>
    </message>
    <message>
        <source>Watch Folder…</source>
        <translation>Dossier surveillé…</translation>
    </message>
    <message>
        <source>Add Folder…</source>
        <translation>Ajouter un dossier…</translation>
    </message>
    <message>
        <source>Add the documents of a folder to the list</source>
        <translation>Ajouter à la liste les documents d’un dossier</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Password Required</source>
        <translation>Mot de passe requis</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>Mot de &amp;passe :</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Apply to all protected documents being added</source>
        <translation>Appliquer à tous les documents protégés en cours d’ajout</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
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
        <translation>Préférences</translation>
    </message>
    <message>
        <source>Image type:</source>
        <translation>Type d’image :</translation>
    </message>
    <message>
        <source>Image type</source>
        <translation>Type d’image</translation>
    </message>
    <message>
        <source>Colour:</source>
        <translation>Couleur :</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Couleur</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RVB</translation>
    </message>
    <message>
        <source>CMYK</source>
        <translation>CMJN</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Niveaux de gris</translation>
    </message>
    <message>
        <source>The watch folder always converts in RGB.</source>
        <translation>La surveillance de dossier convertit toujours en RVB.</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Résolution :</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Résolution</translation>
    </message>
    <message>
        <source>dpi</source>
        <translation>ppp</translation>
    </message>
    <message>
        <source>Image Quality (80%):</source>
        <translation>Qualité d’image (80 %) :</translation>
    </message>
    <message>
        <source>Image quality</source>
        <translation>Qualité d’image</translation>
    </message>
    <message>
        <source>Least</source>
        <translation>Minimale</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyenne</translation>
    </message>
    <message>
        <source>Best</source>
        <translation>Maximale</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Password for protected documents</source>
        <translation>Mot de passe des documents protégés</translation>
    </message>
    <message>
        <source>No keyring is available: the password is kept only until Pictavel quits.</source>
        <translation>Aucun trousseau de clés n’est disponible : le mot de passe n’est conservé que jusqu’à la fermeture de Pictavel.</translation>
    </message>
    <message>
        <source>Put each document's images into a folder of its own</source>
        <translation>Placer les images de chaque document dans un dossier à part</translation>
    </message>
    <message>
        <source>Replace existing files</source>
        <translation>Remplacer les fichiers existants</translation>
    </message>
    <message>
        <source>Processing:</source>
        <translation>Traitement :</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>Traitement</translation>
    </message>
    <message>
        <source>Convert pages</source>
        <translation>Convertir les pages</translation>
    </message>
    <message>
        <source>Extract images</source>
        <translation>Extraire les images</translation>
    </message>
    <message>
        <source>The watch folder always converts pages.</source>
        <translation>La surveillance de dossier convertit toujours des pages.</translation>
    </message>
    <message>
        <source>Output size:</source>
        <translation>Taille de sortie :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largeur :</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Largeur</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>Width and height keep the page proportions</source>
        <translation>La largeur et la hauteur conservent les proportions de la page</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Hauteur :</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Hauteur</translation>
    </message>
    <message>
        <source>Size unit</source>
        <translation>Unité de taille</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>pouces</translation>
    </message>
    <message>
        <source>centimetres</source>
        <translation>centimètres</translation>
    </message>
    <message>
        <source>millimetres</source>
        <translation>millimètres</translation>
    </message>
    <message>
        <source>points</source>
        <translation>points</translation>
    </message>
    <message>
        <source>Watched folder</source>
        <translation>Dossier surveillé</translation>
    </message>
    <message>
        <source>Watched folder path</source>
        <translation>Chemin du dossier surveillé</translation>
    </message>
    <message>
        <source>Choose a folder or drop one here</source>
        <translation>Choisissez un dossier ou déposez-le ici</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choisir…</translation>
    </message>
    <message>
        <source>Choose watched folder</source>
        <translation>Choisir le dossier surveillé</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Open watched folder</source>
        <translation>Ouvrir le dossier surveillé</translation>
    </message>
    <message>
        <source>Destination folder</source>
        <translation>Dossier de destination</translation>
    </message>
    <message>
        <source>Destination folder path</source>
        <translation>Chemin du dossier de destination</translation>
    </message>
    <message>
        <source>Choose destination folder</source>
        <translation>Choisir le dossier de destination</translation>
    </message>
    <message>
        <source>Open destination folder</source>
        <translation>Ouvrir le dossier de destination</translation>
    </message>
    <message>
        <source>After converting a document</source>
        <translation>Après la conversion d’un document</translation>
    </message>
    <message>
        <source>Delete it</source>
        <translation>Le supprimer</translation>
    </message>
    <message>
        <source>Move it into the destination folder</source>
        <translation>Le déplacer dans le dossier de destination</translation>
    </message>
    <message>
        <source>Move it into the folder below</source>
        <translation>Le déplacer dans le dossier ci-dessous</translation>
    </message>
    <message>
        <source>Move converted documents into</source>
        <translation>Déplacer les documents convertis dans</translation>
    </message>
    <message>
        <source>Move converted documents into path</source>
        <translation>Chemin où déplacer les documents convertis</translation>
    </message>
    <message>
        <source>Choose move-to folder</source>
        <translation>Choisir le dossier où déplacer</translation>
    </message>
    <message>
        <source>Open move-to folder</source>
        <translation>Ouvrir le dossier où déplacer</translation>
    </message>
    <message>
        <source>Watching</source>
        <translation>Surveillance en cours</translation>
    </message>
    <message>
        <source>Start Watching</source>
        <translation>Lancer la surveillance</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Watch Folder</source>
        <translation>Dossier surveillé</translation>
    </message>
</context>
</TS>
