<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name></name>
    <message id="OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="Untitled">
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message id="Import">
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message id="Import from Scanner...">
        <source>Import from Scanner...</source>
        <translation>Vom Scanner importieren...</translation>
    </message>
    <message id="Export...">
        <source>Export...</source>
        <translation>Exportieren...</translation>
    </message>
    <message id="Export">
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message id="Unsupported file type">
        <source>Unsupported file type</source>
        <translation>Nicht unterstützter Dateityp</translation>
    </message>
    <message id="New Document">
        <source>New Document</source>
        <translation>Neues Dokument</translation>
    </message>
    <message id="New Receipt Scan">
        <source>New Receipt Scan</source>
        <translation>Neuer Belegscan</translation>
    </message>
    <message id="New Source">
        <source>New Source</source>
        <translation>Neue Quelle</translation>
    </message>
    <message id="All">
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message id="Original">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="Reanalyze">
        <source>Reanalyze</source>
        <translation>Neu analysieren</translation>
    </message>
    <message id="Forced OCR">
        <source>Forced OCR</source>
        <translation>Erzwungene Texterkennung</translation>
    </message>
    <message id="Counter">
        <source>Counter</source>
        <translation>Zähler</translation>
    </message>
    <message id="Flatbed">
        <source>Flatbed</source>
        <translation>Flachbett</translation>
    </message>
    <message id="Disclaimer of Liability">
        <source>Disclaimer of Liability</source>
        <translation>Haftungsausschluss</translation>
    </message>
    <message id="Attach Log Files">
        <source>Attach Log Files</source>
        <translation>Protokolldateien anhängen</translation>
    </message>
    <message id="Attach Preferences">
        <source>Attach Preferences</source>
        <translation>Einstellungen anhängen</translation>
    </message>
    <message id="Attach Selected Documents">
        <source>Attach Selected Documents</source>
        <translation>Ausgewählte Dokumente anhängen</translation>
    </message>
    <message id="Confirm and Next">
        <source>Confirm and Next</source>
        <translation>Bestätigen und weiter</translation>
    </message>
    <message id="Confirm and Paid">
        <source>Confirm and Paid</source>
        <translation>Bestätigen und bezahlt</translation>
    </message>
    <message id="HTML to PDF conversion did fail">
        <source>HTML to PDF conversion did fail</source>
        <translation>Die Umwandlung von HTML in PDF ist fehlgeschlagen</translation>
    </message>
    <message id="Text recognition (OCR) did fail, very likely due to a timeout">
        <source>Text recognition (OCR) did fail, very likely due to a timeout</source>
        <translation>Die Texterkennung (OCR) ist fehlgeschlagen, sehr wahrscheinlich wegen einer Zeitüberschreitung</translation>
    </message>
    <message id="App is already installed.">
        <source>App is already installed.</source>
        <translation>Die App ist bereits installiert.</translation>
    </message>
    <message id="&lt;Empty&gt;">
        <source>&lt;Empty&gt;</source>
        <translation>&lt;Leer&gt;</translation>
    </message>
    <message id="1st trimester">
        <source>1st trimester</source>
        <translation>1. Trimester</translation>
    </message>
    <message id="2nd trimester">
        <source>2nd trimester</source>
        <translation>2. Trimester</translation>
    </message>
    <message id="3rd trimester">
        <source>3rd trimester</source>
        <translation>3. Trimester</translation>
    </message>
    <message id="1st semester">
        <source>1st semester</source>
        <translation>1. Halbjahr</translation>
    </message>
    <message id="2nd semester">
        <source>2nd semester</source>
        <translation>2. Halbjahr</translation>
    </message>
    <message id="%n documents exported" numerus="yes">
        <source>%n documents exported</source>
        <translation>
            <numerusform>%n Dokument exportiert</numerusform>
            <numerusform>%n Dokumente exportiert</numerusform>
        </translation>
    </message>
</context>
</TS>
