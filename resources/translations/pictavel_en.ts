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
    <message id="OkButtonString">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="AddingDocumentsTitle">
        <source>Adding documents</source>
        <translation>Adding documents</translation>
    </message>
</context>
</TS>
