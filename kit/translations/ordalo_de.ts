<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name></name>
    <message id="%n documents were kept with what could be read of them: %1" numerus="yes">
        <source>%n documents were kept with what could be read of them: %1</source>
        <translation>
            <numerusform>%n Dokument wurde mit dem behalten, was davon gelesen werden konnte: %1</numerusform>
            <numerusform>%n Dokumente wurden mit dem behalten, was davon gelesen werden konnte: %1</numerusform>
        </translation>
    </message>
    <message id="&quot;%1&quot; could not be started: %2">
        <source>&quot;%1&quot; could not be started: %2</source>
        <translation>„%1“ konnte nicht gestartet werden: %2</translation>
    </message>
    <message id="%1 %2 is available.">
        <source>%1 %2 is available.</source>
        <translation>%1 %2 ist verfügbar.</translation>
    </message>
    <message id="%1 %2 is the newest version available.">
        <source>%1 %2 is the newest version available.</source>
        <translation>%1 %2 ist die neueste verfügbare Version.</translation>
    </message>
    <message id="%1 (%2) has no address of its PDF.">
        <source>%1 (%2) has no address of its PDF.</source>
        <translation>%1 (%2) nennt keine Adresse seines PDFs.</translation>
    </message>
    <message id="%1 (will be set on confirm)">
        <source>%1 (will be set on confirm)</source>
        <translation>%1 (wird beim Bestätigen gesetzt)</translation>
    </message>
    <message id="%1 cannot be written">
        <source>%1 cannot be written</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message id="%1 carries a user name">
        <source>%1 carries a user name</source>
        <translation>%1 enthält einen Benutzernamen</translation>
    </message>
    <message id="%1 could not be copied.">
        <source>%1 could not be copied.</source>
        <translation>%1 konnte nicht kopiert werden.</translation>
    </message>
    <message id="%1 could not be moved to %2.">
        <source>%1 could not be moved to %2.</source>
        <translation>%1 konnte nicht nach %2 bewegt werden.</translation>
    </message>
    <message id="%1 could not be moved to the Trash: %2">
        <source>%1 could not be moved to the Trash: %2</source>
        <translation>%1 konnte nicht in den Papierkorb gelegt werden: %2</translation>
    </message>
    <message id="%1 dpi">
        <source>%1 dpi</source>
        <translation>%1 dpi</translation>
    </message>
    <message id="%1 exists already.">
        <source>%1 exists already.</source>
        <translation>%1 gibt es bereits.</translation>
    </message>
    <message id="%1 has no PDF pages">
        <source>%1 has no PDF pages</source>
        <translation>%1 hat keine PDF-Seiten</translation>
    </message>
    <message id="%1 is a %2, not a regular file, and is left as it is">
        <source>%1 is a %2, not a regular file, and is left as it is</source>
        <translation>%1 ist ein %2, keine gewöhnliche Datei, und bleibt, wie es ist</translation>
    </message>
    <message id="%1 is a folder; only files can be shared.">
        <source>%1 is a folder; only files can be shared.</source>
        <translation>%1 ist ein Ordner; es können nur Dateien geteilt werden.</translation>
    </message>
    <message id="%1 is a symbolic link, which is not written through">
        <source>%1 is a symbolic link, which is not written through</source>
        <translation>%1 ist ein symbolischer Link, durch den nicht geschrieben wird</translation>
    </message>
    <message id="%1 is an address of this machine or its local network">
        <source>%1 is an address of this machine or its local network</source>
        <translation>%1 ist eine Adresse dieses Rechners oder seines lokalen Netzes</translation>
    </message>
    <message id="%1 is no invoice.">
        <source>%1 is no invoice.</source>
        <translation>%1 ist keine Rechnung.</translation>
    </message>
    <message id="%1 is no web address">
        <source>%1 is no web address</source>
        <translation>%1 ist keine Webadresse</translation>
    </message>
    <message id="%1 is not a regular file and cannot be shared.">
        <source>%1 is not a regular file and cannot be shared.</source>
        <translation>%1 ist keine gewöhnliche Datei und kann nicht geteilt werden.</translation>
    </message>
    <message id="%1 is outside the cloud container.">
        <source>%1 is outside the cloud container.</source>
        <translation>%1 liegt außerhalb des Cloud-Containers.</translation>
    </message>
    <message id="%1 leads to %2, an address of this machine or its local network">
        <source>%1 leads to %2, an address of this machine or its local network</source>
        <translation>%1 führt zu %2, einer Adresse dieses Rechners oder seines lokalen Netzes</translation>
    </message>
    <message id="%1 names no host">
        <source>%1 names no host</source>
        <translation>%1 nennt keinen Server</translation>
    </message>
    <message id="%1 support request.zip">
        <source>%1 support request.zip</source>
        <translation>%1-Supportanfrage.zip</translation>
    </message>
    <message id="%1: %2 is no file or web address.">
        <source>%1: %2 is no file or web address.</source>
        <translation>%1: %2 ist weder eine Datei noch eine Webadresse.</translation>
    </message>
    <message id="%1: %2 is no web address outside this computer and its network.">
        <source>%1: %2 is no web address outside this computer and its network.</source>
        <translation>%1: %2 ist keine Webadresse außerhalb dieses Computers und seines Netzwerks.</translation>
    </message>
    <message id="%1: the ledger file cannot be written">
        <source>%1: the ledger file cannot be written</source>
        <translation>%1: Die Buchungsdatei kann nicht geschrieben werden</translation>
    </message>
    <message id="%1: the PDF %2 is missing.">
        <source>%1: the PDF %2 is missing.</source>
        <translation>%1: Das PDF %2 fehlt.</translation>
    </message>
    <message id="%1: the PDF %2 lies outside the folder of the list.">
        <source>%1: the PDF %2 lies outside the folder of the list.</source>
        <translation>%1: Das PDF %2 liegt außerhalb des Ordners der Liste.</translation>
    </message>
    <message id="%1: the stored PDF cannot be copied">
        <source>%1: the stored PDF cannot be copied</source>
        <translation>%1: Das gespeicherte PDF kann nicht kopiert werden</translation>
    </message>
    <message id="%1d">
        <source>%1d</source>
        <translation>%1 T.</translation>
    </message>
    <message id="%n are documents again, among the recent imports." numerus="yes">
        <source>%n are documents again, among the recent imports.</source>
        <translation>
            <numerusform>%n ist wieder ein Dokument, unter den letzten Importen.</numerusform>
            <numerusform>%n sind wieder Dokumente, unter den letzten Importen.</numerusform>
        </translation>
    </message>
    <message id="%n documents are filed under it. They stay in the library, without it." numerus="yes">
        <source>%n documents are filed under it. They stay in the library, without it.</source>
        <translation>
            <numerusform>%n Dokument ist darunter abgelegt. Es bleibt in der Bibliothek, nur ohne diese Zuordnung.</numerusform>
            <numerusform>%n Dokumente sind darunter abgelegt. Sie bleiben in der Bibliothek, nur ohne diese Zuordnung.</numerusform>
        </translation>
    </message>
    <message id="%n documents could be read from the damaged database, which could not be read whole; what it held besides is not known." numerus="yes">
        <source>%n documents could be read from the damaged database, which could not be read whole; what it held besides is not known.</source>
        <translation>
            <numerusform>Aus der beschädigten Datenbank, die sich nicht vollständig lesen ließ, wurde %n Dokument gelesen; was sie außerdem enthielt, ist nicht bekannt.</numerusform>
            <numerusform>Aus der beschädigten Datenbank, die sich nicht vollständig lesen ließ, wurden %n Dokumente gelesen; was sie außerdem enthielt, ist nicht bekannt.</numerusform>
        </translation>
    </message>
    <message id="%n documents exported" numerus="yes">
        <source>%n documents exported</source>
        <translation>
            <numerusform>%n Dokument exportiert</numerusform>
            <numerusform>%n Dokumente exportiert</numerusform>
        </translation>
    </message>
    <message id="%n documents imported" numerus="yes">
        <source>%n documents imported</source>
        <translation>
            <numerusform>%n Dokument importiert</numerusform>
            <numerusform>%n Dokumente importiert</numerusform>
        </translation>
    </message>
    <message id="%n documents without an income or expense mark were counted as expenses." numerus="yes">
        <source>%n documents without an income or expense mark were counted as expenses.</source>
        <translation>
            <numerusform>%n Dokument ohne Kennzeichen als Einnahme oder Ausgabe wurde als Ausgabe gezählt.</numerusform>
            <numerusform>%n Dokumente ohne Kennzeichen als Einnahme oder Ausgabe wurden als Ausgaben gezählt.</numerusform>
        </translation>
    </message>
    <message id="%n entries failed to import." numerus="yes">
        <source>%n entries failed to import.</source>
        <translation>
            <numerusform>%n Eintrag konnte nicht importiert werden.</numerusform>
            <numerusform>%n Einträge konnten nicht importiert werden.</numerusform>
        </translation>
    </message>
    <message id="%n files are of a type that is not imported and were skipped: %1" numerus="yes">
        <source>%n files are of a type that is not imported and were skipped: %1</source>
        <translation>
            <numerusform>%n Datei ist von einer Art, die nicht importiert wird, und wurde übersprungen: %1</numerusform>
            <numerusform>%n Dateien sind von einer Art, die nicht importiert wird, und wurden übersprungen: %1</numerusform>
        </translation>
    </message>
    <message id="%n files were already in the library and were skipped." numerus="yes">
        <source>%n files were already in the library and were skipped.</source>
        <translation>
            <numerusform>%n Datei war schon in der Bibliothek und wurde übersprungen.</numerusform>
            <numerusform>%n Dateien waren schon in der Bibliothek und wurden übersprungen.</numerusform>
        </translation>
    </message>
    <message id="%n held what documents of the library have (their files or their texts) and were kept in the folder “%1” inside the library." numerus="yes">
        <source>%n held what documents of the library have (their files or their texts) and were kept in the folder “%1” inside the library.</source>
        <translation>
            <numerusform>%n enthielt, was ein Dokument der Bibliothek schon hat (seine Datei oder seinen Text), und wurde im Ordner „%1“ in der Bibliothek aufbewahrt.</numerusform>
            <numerusform>%n enthielten, was Dokumente der Bibliothek schon haben (ihre Dateien oder ihre Texte), und wurden im Ordner „%1“ in der Bibliothek aufbewahrt.</numerusform>
        </translation>
    </message>
    <message id="%n links were not followed and were skipped: %1" numerus="yes">
        <source>%n links were not followed and were skipped: %1</source>
        <translation>
            <numerusform>%n Verknüpfung wurde nicht verfolgt und übersprungen: %1</numerusform>
            <numerusform>%n Verknüpfungen wurden nicht verfolgt und übersprungen: %1</numerusform>
        </translation>
    </message>
    <message id="%n other stored files that the database holds no record of were kept in the folder “%1” inside the library." numerus="yes">
        <source>%n other stored files that the database holds no record of were kept in the folder “%1” inside the library.</source>
        <translation>
            <numerusform>%n weitere gespeicherte Datei, zu der die Datenbank keinen Eintrag hat, wurde im Ordner „%1“ in der Bibliothek aufbewahrt.</numerusform>
            <numerusform>%n weitere gespeicherte Dateien, zu denen die Datenbank keinen Eintrag hat, wurden im Ordner „%1“ in der Bibliothek aufbewahrt.</numerusform>
        </translation>
    </message>
    <message id="%n pages scanned" numerus="yes">
        <source>%n pages scanned</source>
        <translation>
            <numerusform>%n Seite gescannt</numerusform>
            <numerusform>%n Seiten gescannt</numerusform>
        </translation>
    </message>
    <message id="%n stored PDF documents that the database holds no record of were brought back as documents; they are analysed again and show among the recent imports." numerus="yes">
        <source>%n stored PDF documents that the database holds no record of were brought back as documents; they are analysed again and show among the recent imports.</source>
        <translation>
            <numerusform>%n gespeichertes PDF-Dokument, zu dem die Datenbank keinen Eintrag hat, wurde als Dokument zurückgeholt; es wird neu analysiert und steht unter den letzten Importen.</numerusform>
            <numerusform>%n gespeicherte PDF-Dokumente, zu denen die Datenbank keinen Eintrag hat, wurden als Dokumente zurückgeholt; sie werden neu analysiert und stehen unter den letzten Importen.</numerusform>
        </translation>
    </message>
    <message id="%n stored files brought back went back to the documents the database kept without them." numerus="yes">
        <source>%n stored files brought back went back to the documents the database kept without them.</source>
        <translation>
            <numerusform>%n zurückgeholte gespeicherte Datei ging an das Dokument zurück, das die Datenbank ohne sie behalten hatte.</numerusform>
            <numerusform>%n zurückgeholte gespeicherte Dateien gingen an die Dokumente zurück, die die Datenbank ohne sie behalten hatte.</numerusform>
        </translation>
    </message>
    <message id="&amp;Contact">
        <source>&amp;Contact</source>
        <translation>&amp;Kontakt</translation>
    </message>
    <message id="&amp;Date">
        <source>&amp;Date</source>
        <translation>Dat&amp;um</translation>
    </message>
    <message id="&amp;Gross">
        <source>&amp;Gross</source>
        <translation>B&amp;rutto</translation>
    </message>
    <message id="&amp;Net">
        <source>&amp;Net</source>
        <translation>&amp;Netto</translation>
    </message>
    <message id="&amp;Paid on">
        <source>&amp;Paid on</source>
        <translation>Bezahlt a&amp;m</translation>
    </message>
    <message id="&amp;Payee:">
        <source>&amp;Payee:</source>
        <translation>&amp;Empfänger:</translation>
    </message>
    <message id="&amp;Print…">
        <source>&amp;Print…</source>
        <translation>Dr&amp;ucken…</translation>
    </message>
    <message id="&amp;Reference number">
        <source>&amp;Reference number</source>
        <translation>Re&amp;ferenznummer</translation>
    </message>
    <message id="&amp;Report…">
        <source>&amp;Report…</source>
        <translation>Be&amp;richt…</translation>
    </message>
    <message id="&amp;Stop">
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message id="&amp;Tags">
        <source>&amp;Tags</source>
        <translation>Schlag&amp;wörter</translation>
    </message>
    <message id="&amp;Tax…">
        <source>&amp;Tax…</source>
        <translation>St&amp;euer…</translation>
    </message>
    <message id="'%1' is no amount.">
        <source>'%1' is no amount.</source>
        <translation>„%1“ ist kein Betrag.</translation>
    </message>
    <message id="'%1' is no date.">
        <source>'%1' is no date.</source>
        <translation>„%1“ ist kein Datum.</translation>
    </message>
    <message id="1 %1 = %2 %3, rate of %4">
        <source>1 %1 = %2 %3, rate of %4</source>
        <translation>1 %1 = %2 %3, Kurs vom %4</translation>
    </message>
    <message id="1 %1 = %2 %3, set by hand">
        <source>1 %1 = %2 %3, set by hand</source>
        <translation>1 %1 = %2 %3, von Hand gesetzt</translation>
    </message>
    <message id="12 months">
        <source>12 months</source>
        <translation>12 Monate</translation>
    </message>
    <message id="1st semester">
        <source>1st semester</source>
        <translation>1. Halbjahr</translation>
    </message>
    <message id="1st trimester">
        <source>1st trimester</source>
        <translation>1. Tertial</translation>
    </message>
    <message id="2nd semester">
        <source>2nd semester</source>
        <translation>2. Halbjahr</translation>
    </message>
    <message id="2nd trimester">
        <source>2nd trimester</source>
        <translation>2. Tertial</translation>
    </message>
    <message id="30 days">
        <source>30 days</source>
        <translation>30 Tage</translation>
    </message>
    <message id="3rd trimester">
        <source>3rd trimester</source>
        <translation>3. Tertial</translation>
    </message>
    <message id="90 days">
        <source>90 days</source>
        <translation>90 Tage</translation>
    </message>
    <message id="&lt;b&gt;Ask for help or suggest a feature&lt;/b&gt;">
        <source>&lt;b&gt;Ask for help or suggest a feature&lt;/b&gt;</source>
        <translation>&lt;b&gt;Um Hilfe bitten oder eine Funktion vorschlagen&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Columns of the spreadsheet and the CSV file&lt;/b&gt;">
        <source>&lt;b&gt;Columns of the spreadsheet and the CSV file&lt;/b&gt;</source>
        <translation>&lt;b&gt;Spalten der Tabelle und der CSV-Datei&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Columns&lt;/b&gt;">
        <source>&lt;b&gt;Columns&lt;/b&gt;</source>
        <translation>&lt;b&gt;Spalten&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Currency&lt;/b&gt;">
        <source>&lt;b&gt;Currency&lt;/b&gt;</source>
        <translation>&lt;b&gt;Währung&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Deliver&lt;/b&gt;">
        <source>&lt;b&gt;Deliver&lt;/b&gt;</source>
        <translation>&lt;b&gt;Ausgeben&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Filing reminders&lt;/b&gt;">
        <source>&lt;b&gt;Filing reminders&lt;/b&gt;</source>
        <translation>&lt;b&gt;Erinnerungen ans Ablegen&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Inspector&lt;/b&gt;">
        <source>&lt;b&gt;Inspector&lt;/b&gt;</source>
        <translation>&lt;b&gt;Informationen&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Library window&lt;/b&gt;">
        <source>&lt;b&gt;Library window&lt;/b&gt;</source>
        <translation>&lt;b&gt;Bibliotheksfenster&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Name templates&lt;/b&gt;">
        <source>&lt;b&gt;Name templates&lt;/b&gt;</source>
        <translation>&lt;b&gt;Namensvorlagen&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Reference numbers&lt;/b&gt;">
        <source>&lt;b&gt;Reference numbers&lt;/b&gt;</source>
        <translation>&lt;b&gt;Referenznummern&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Title&lt;/b&gt;">
        <source>&lt;b&gt;Title&lt;/b&gt;</source>
        <translation>&lt;b&gt;Titel&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Updates&lt;/b&gt;">
        <source>&lt;b&gt;Updates&lt;/b&gt;</source>
        <translation>&lt;b&gt;Updates&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;VAT&lt;/b&gt;">
        <source>&lt;b&gt;VAT&lt;/b&gt;</source>
        <translation>&lt;b&gt;Umsatzsteuer&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Watched folders&lt;/b&gt;">
        <source>&lt;b&gt;Watched folders&lt;/b&gt;</source>
        <translation>&lt;b&gt;Überwachte Ordner&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Write&lt;/b&gt;">
        <source>&lt;b&gt;Write&lt;/b&gt;</source>
        <translation>&lt;b&gt;Schreiben&lt;/b&gt;</translation>
    </message>
    <message id="&lt;b&gt;Your account for transfers&lt;/b&gt;">
        <source>&lt;b&gt;Your account for transfers&lt;/b&gt;</source>
        <translation>&lt;b&gt;Ihr Konto für Überweisungen&lt;/b&gt;</translation>
    </message>
    <message id="&lt;Empty&gt;">
        <source>&lt;Empty&gt;</source>
        <translation>&lt;Leer&gt;</translation>
    </message>
    <message id="&lt;h2&gt;Welcome to Ordalo&lt;/h2&gt;">
        <source>&lt;h2&gt;Welcome to Ordalo&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Willkommen bei Ordalo&lt;/h2&gt;</translation>
    </message>
    <message id="A click, F4 or Alt+Down opens the calendar with Today and Document Date">
        <source>A click, F4 or Alt+Down opens the calendar with Today and Document Date</source>
        <translation>Ein Klick, F4 oder Alt+Ab öffnet den Kalender mit „Heute“ und „Dokumentdatum“</translation>
    </message>
    <message id="A collection to archive holds an empty value.">
        <source>A collection to archive holds an empty value.</source>
        <translation>Eine zu archivierende Sammlung enthält einen leeren Wert.</translation>
    </message>
    <message id="A link stands in its place">
        <source>A link stands in its place</source>
        <translation>An ihrer Stelle steht ein Link</translation>
    </message>
    <message id="A name template holds only texts and tokens.">
        <source>A name template holds only texts and tokens.</source>
        <translation>Eine Namensvorlage enthält nur Texte und Platzhalter.</translation>
    </message>
    <message id="A property list cannot hold a text with a lone surrogate.">
        <source>A property list cannot hold a text with a lone surrogate.</source>
        <translation>Eine Property-Liste kann keinen Text mit einem einzelnen Surrogat enthalten.</translation>
    </message>
    <message id="A property list cannot hold a text with a NUL character.">
        <source>A property list cannot hold a text with a NUL character.</source>
        <translation>Eine Property-Liste kann keinen Text mit einem NUL-Zeichen enthalten.</translation>
    </message>
    <message id="A property list cannot hold a value of type %1.">
        <source>A property list cannot hold a value of type %1.</source>
        <translation>Eine Property-Liste kann keinen Wert vom Typ %1 enthalten.</translation>
    </message>
    <message id="A property list cannot hold an empty value.">
        <source>A property list cannot hold an empty value.</source>
        <translation>Eine Property-Liste kann keinen leeren Wert enthalten.</translation>
    </message>
    <message id="A property list cannot hold an invalid date.">
        <source>A property list cannot hold an invalid date.</source>
        <translation>Eine Property-Liste kann kein ungültiges Datum enthalten.</translation>
    </message>
    <message id="A property list cannot hold the integer %1.">
        <source>A property list cannot hold the integer %1.</source>
        <translation>Eine Property-Liste kann die ganze Zahl %1 nicht enthalten.</translation>
    </message>
    <message id="A property list cannot hold the null object.">
        <source>A property list cannot hold the null object.</source>
        <translation>Eine Property-Liste kann das Null-Objekt nicht enthalten.</translation>
    </message>
    <message id="A rate must be above -100%: %1% is not.">
        <source>A rate must be above -100%: %1% is not.</source>
        <translation>Ein Steuersatz muss über -100 % liegen: %1 % tut das nicht.</translation>
    </message>
    <message id="A SEPA transfer cannot be made in %1.">
        <source>A SEPA transfer cannot be made in %1.</source>
        <translation>Eine SEPA-Überweisung ist in %1 nicht möglich.</translation>
    </message>
    <message id="A SEPA transfer file needs the name and IBAN of the account you pay from. Enter them in the library settings, under Banking.">
        <source>A SEPA transfer file needs the name and IBAN of the account you pay from. Enter them in the library settings, under Banking.</source>
        <translation>Eine SEPA-Überweisungsdatei braucht Namen und IBAN des Kontos, von dem Sie zahlen. Tragen Sie sie in den Bibliothekseinstellungen unter „Bank“ ein.</translation>
    </message>
    <message id="A value of type %1 cannot be archived.">
        <source>A value of type %1 cannot be archived.</source>
        <translation>Ein Wert vom Typ %1 kann nicht archiviert werden.</translation>
    </message>
    <message id="About Ordalo">
        <source>About Ordalo</source>
        <translation>Über Ordalo</translation>
    </message>
    <message id="Accept">
        <source>Accept</source>
        <translation>Akzeptieren</translation>
    </message>
    <message id="Access to resource has been denied">
        <source>Access to resource has been denied</source>
        <translation>Der Zugriff auf das Gerät wurde verweigert</translation>
    </message>
    <message id="Account holder">
        <source>Account holder</source>
        <translation>Kontoinhaber</translation>
    </message>
    <message id="Add Folder…">
        <source>Add Folder…</source>
        <translation>Ordner hinzufügen…</translation>
    </message>
    <message id="Add selection to note">
        <source>Add selection to note</source>
        <translation>Auswahl zur Notiz hinzufügen</translation>
    </message>
    <message id="Add tracked folder">
        <source>Add tracked folder</source>
        <translation>Überwachten Ordner hinzufügen</translation>
    </message>
    <message id="Add Tracker">
        <source>Add Tracker</source>
        <translation>Ordner überwachen</translation>
    </message>
    <message id="All">
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message id="All %n documents of the library will be exported." numerus="yes">
        <source>All %n documents of the library will be exported.</source>
        <translation>
            <numerusform>Das einzige Dokument der Bibliothek wird exportiert.</numerusform>
            <numerusform>Alle %n Dokumente der Bibliothek werden exportiert.</numerusform>
        </translation>
    </message>
    <message id="All %n documents of the list will be exported." numerus="yes">
        <source>All %n documents of the list will be exported.</source>
        <translation>
            <numerusform>Das einzige Dokument der Liste wird exportiert.</numerusform>
            <numerusform>Alle %n Dokumente der Liste werden exportiert.</numerusform>
        </translation>
    </message>
    <message id="All Files (*)">
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message id="Also offer beta versions">
        <source>Also offer beta versions</source>
        <translation>Auch Betaversionen anbieten</translation>
    </message>
    <message id="Amo&amp;unt">
        <source>Amo&amp;unt</source>
        <translation>Be&amp;trag</translation>
    </message>
    <message id="Amount">
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message id="Amount in %1">
        <source>Amount in %1</source>
        <translation>Betrag in %1</translation>
    </message>
    <message id="Amount in %@">
        <source>Amount in %@</source>
        <translation>Betrag in %@</translation>
    </message>
    <message id="Amount in the library currency">
        <source>Amount in the library currency</source>
        <translation>Betrag in der Bibliothekswährung</translation>
    </message>
    <message id="Amounts in other currencies are converted into this one at the rate of the document's day.">
        <source>Amounts in other currencies are converted into this one at the rate of the document's day.</source>
        <translation>Beträge in anderen Währungen werden zum Kurs am Tag des Dokuments in diese umgerechnet.</translation>
    </message>
    <message id="An empty token.">
        <source>An empty token.</source>
        <translation>Ein leerer Platzhalter.</translation>
    </message>
    <message id="An error occured while repairing the database. Please contact support.">
        <source>An error occured while repairing the database. Please contact support.</source>
        <translation>Beim Reparieren der Datenbank ist ein Fehler aufgetreten. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message id="An error occurred while migrating your library. Please send the log files via support formular to the author for debugging this beta version. Thanks.">
        <source>An error occurred while migrating your library. Please send the log files via support formular to the author for debugging this beta version. Thanks.</source>
        <translation>Beim Umstellen Ihrer Bibliothek ist ein Fehler aufgetreten. Bitte senden Sie die Protokolldateien über das Supportformular an den Autor, damit er diese Betaversion korrigieren kann. Danke.</translation>
    </message>
    <message id="An export is already running.">
        <source>An export is already running.</source>
        <translation>Es läuft bereits ein Export.</translation>
    </message>
    <message id="An invalid date cannot be archived.">
        <source>An invalid date cannot be archived.</source>
        <translation>Ein ungültiges Datum kann nicht archiviert werden.</translation>
    </message>
    <message id="An object of class &quot;%1&quot; could not be read.">
        <source>An object of class &quot;%1&quot; could not be read.</source>
        <translation>Ein Objekt der Klasse „%1“ konnte nicht gelesen werden.</translation>
    </message>
    <message id="An XML property list cannot hold the control character U+%1.">
        <source>An XML property list cannot hold the control character U+%1.</source>
        <translation>Eine XML-Property-Liste kann das Steuerzeichen U+%1 nicht enthalten.</translation>
    </message>
    <message id="Analyse Again">
        <source>Analyse Again</source>
        <translation>Erneut analysieren</translation>
    </message>
    <message id="At least %n documents of the library are missing from it." numerus="yes">
        <source>At least %n documents of the library are missing from it.</source>
        <translation>
            <numerusform>Mindestens %n Dokument der Bibliothek fehlt darin.</numerusform>
            <numerusform>Mindestens %n Dokumente der Bibliothek fehlen darin.</numerusform>
        </translation>
    </message>
    <message id="Keep Files">
        <source>Keep Files</source>
        <translation>Dateien behalten</translation>
    </message>
    <message id="Move imported files to the Trash?">
        <source>Move imported files to the Trash?</source>
        <translation>Importierte Dateien in den Papierkorb legen?</translation>
    </message>
    <message id="No document of the library is known to be missing from it.">
        <source>No document of the library is known to be missing from it.</source>
        <translation>Von keinem Dokument der Bibliothek ist bekannt, dass es darin fehlt.</translation>
    </message>
    <message id="Ordalo opens web pages (http, https) and a mail address alone. The document's address is:&#10;&#10;%1">
        <source>Ordalo opens web pages (http, https) and a mail address alone. The document's address is:

%1</source>
        <translation>Ordalo öffnet Webseiten (http, https) und eine E-Mail-Adresse allein. Die Adresse des Dokuments lautet:

%1</translation>
    </message>
    <message id="Page %L1 is too large to read (its content unpacks to more than %L2 MB).">
        <source>Page %L1 is too large to read (its content unpacks to more than %L2 MB).</source>
        <translation>Seite %L1 ist zu groß zum Lesen (ihr Inhalt entpackt sich zu mehr als %L2 MB).</translation>
    </message>
    <message id="Page %L1 is too large to render (an image of %L2 × %L3 pixels).">
        <source>Page %L1 is too large to render (an image of %L2 × %L3 pixels).</source>
        <translation>Seite %L1 ist zu groß zum Darstellen (ein Bild von %L2 × %L3 Pixeln).</translation>
    </message>
    <message id="Page %L1 took too long to read (more than %L2 s).">
        <source>Page %L1 took too long to read (more than %L2 s).</source>
        <translation>Das Lesen von Seite %L1 dauerte zu lange (mehr als %L2 s).</translation>
    </message>
    <message id="The document took more than %L1 s to read: its text from page %L2 on was not read.">
        <source>The document took more than %L1 s to read: its text from page %L2 on was not read.</source>
        <translation>Das Lesen des Dokuments dauerte mehr als %L1 s: sein Text ab Seite %L2 wurde nicht gelesen.</translation>
    </message>
    <message id="The mail message has more than %L1 parts: those after the first %L1 were not read.">
        <source>The mail message has more than %L1 parts: those after the first %L1 were not read.</source>
        <translation>Die E-Mail hat mehr als %L1 Teile: die nach den ersten %L1 wurden nicht gelesen.</translation>
    </message>
    <message id="Page %L1 took too long to render (more than %L2 s).">
        <source>Page %L1 took too long to render (more than %L2 s).</source>
        <translation>Das Darstellen von Seite %L1 dauerte zu lange (mehr als %L2 s).</translation>
    </message>
    <message id="The mail message has %L1 MB; messages of at most %L2 MB are read.">
        <source>The mail message has %L1 MB; messages of at most %L2 MB are read.</source>
        <translation>Die E-Mail hat %L1 MB; gelesen werden E-Mails von höchstens %L2 MB.</translation>
    </message>
    <message id="The mail message has a header line longer than %L1 kB, the longest that is read.">
        <source>The mail message has a header line longer than %L1 kB, the longest that is read.</source>
        <translation>Die E-Mail hat eine Kopfzeile von mehr als %L1 kB, der längsten, die gelesen wird.</translation>
    </message>
    <message id="The mail message has a header longer than %L1 kB, the longest that is read.">
        <source>The mail message has a header longer than %L1 kB, the longest that is read.</source>
        <translation>Die E-Mail hat einen Kopf von mehr als %L1 kB, dem längsten, der gelesen wird.</translation>
    </message>
    <message id="The web address was not opened">
        <source>The web address was not opened</source>
        <translation>Die Webadresse wurde nicht geöffnet</translation>
    </message>
    <message id="This library's watched folder is set to move every file it imports to the Trash:&#10;&#10;%1&#10;&#10;Ordalo does so only once you confirm it on this computer.">
        <source>This library's watched folder is set to move every file it imports to the Trash:

%1

Ordalo does so only once you confirm it on this computer.</source>
        <translation>Der überwachte Ordner dieser Bibliothek ist so eingestellt, dass er jede importierte Datei in den Papierkorb legt:

%1

Ordalo tut das erst, wenn Sie es auf diesem Computer bestätigen.</translation>
    </message>
    <message id="and %n more" numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message id="App is already installed.">
        <source>App is already installed.</source>
        <translation>Die App ist bereits installiert.</translation>
    </message>
    <message id="Append PDF document">
        <source>Append PDF document</source>
        <translation>PDF-Dokument anhängen</translation>
    </message>
    <message id="Append PDF document…">
        <source>Append PDF document…</source>
        <translation>PDF-Dokument anhängen…</translation>
    </message>
    <message id="Append the documents">
        <source>Append the documents</source>
        <translation>Dokumente anhängen</translation>
    </message>
    <message id="Archive">
        <source>Archive</source>
        <translation>Archivieren</translation>
    </message>
    <message id="Archive name:">
        <source>Archive name:</source>
        <translation>Name des Archivs:</translation>
    </message>
    <message id="Are there documents waiting to be filed?">
        <source>Are there documents waiting to be filed?</source>
        <translation>Warten Belege darauf, abgelegt zu werden?</translation>
    </message>
    <message id="Are you sure you want to delete &quot;%@&quot;?">
        <source>Are you sure you want to delete &quot;%@&quot;?</source>
        <translation>Möchten Sie „%@“ wirklich löschen?</translation>
    </message>
    <message id="As one ZIP archive">
        <source>As one ZIP archive</source>
        <translation>Als ein ZIP-Archiv</translation>
    </message>
    <message id="Ascending">
        <source>Ascending</source>
        <translation>Aufsteigend</translation>
    </message>
    <message id="Attach">
        <source>Attach</source>
        <translation>Anhängen</translation>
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
    <message id="Attachments:">
        <source>Attachments:</source>
        <translation>Anhänge:</translation>
    </message>
    <message id="Automatically Resize">
        <source>Automatically Resize</source>
        <translation>Automatisch anpassen</translation>
    </message>
    <message id="Backing up the library…">
        <source>Backing up the library…</source>
        <translation>Die Bibliothek wird gesichert…</translation>
    </message>
    <message id="Bank details">
        <source>Bank details</source>
        <translation>Bankverbindung</translation>
    </message>
    <message id="Bottom left stamp">
        <source>Bottom left stamp</source>
        <translation>Stempel unten links</translation>
    </message>
    <message id="Bottom right stamp">
        <source>Bottom right stamp</source>
        <translation>Stempel unten rechts</translation>
    </message>
    <message id="Building the search index…">
        <source>Building the search index…</source>
        <translation>Der Suchindex wird aufgebaut…</translation>
    </message>
    <message id="C&amp;ategory">
        <source>C&amp;ategory</source>
        <translation>Kateg&amp;orie</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="It was left out of the data read from it, and nothing of it was run.">
        <source>It was left out of the data read from it, and nothing of it was run.</source>
        <translation>Es wurde bei den daraus gelesenen Daten weggelassen, und nichts davon wurde ausgeführt.</translation>
    </message>
    <message id="It was not opened, and nothing of it was run. A repair makes a new database of what the library's own tables hold, without it; the old one is kept in the library folder.">
        <source>It was not opened, and nothing of it was run. A repair makes a new database of what the library's own tables hold, without it; the old one is kept in the library folder.</source>
        <translation>Sie wurde nicht geöffnet, und nichts davon wurde ausgeführt. Eine Reparatur legt aus dem, was die eigenen Tabellen der Bibliothek enthalten, eine neue Datenbank an, ohne es; die alte bleibt im Ordner der Bibliothek erhalten.</translation>
    </message>
    <message id="Narrows the sidebar and the list to make room for the page">
        <source>Narrows the sidebar and the list to make room for the page</source>
        <translation>Verschmälert die Seitenleiste und die Liste, damit die Seite Platz hat</translation>
    </message>
    <message id="Show Page">
        <source>Show Page</source>
        <translation>Seite anzeigen</translation>
    </message>
    <message id="The database holds a table &quot;%1&quot; that this program does not make (%2).">
        <source>The database holds a table &quot;%1&quot; that this program does not make (%2).</source>
        <translation>Die Datenbank enthält eine Tabelle „%1“, die dieses Programm nicht anlegt (%2).</translation>
    </message>
    <message id="The database holds a table &quot;%1&quot; made otherwise than this program makes it (%2).">
        <source>The database holds a table &quot;%1&quot; made otherwise than this program makes it (%2).</source>
        <translation>Die Datenbank enthält eine Tabelle „%1“, die anders angelegt ist, als dieses Programm sie anlegt (%2).</translation>
    </message>
    <message id="Its database's path is %1 bytes long, and the database program takes paths of at most %2 bytes. Move the library to a shorter path.">
        <source>Its database's path is %1 bytes long, and the database program takes paths of at most %2 bytes. Move the library to a shorter path.</source>
        <translation>Der Pfad ihrer Datenbank ist %1 Bytes lang, die Datenbank nimmt aber nur Pfade von höchstens %2 Bytes. Verschieben Sie die Bibliothek an einen kürzeren Pfad.</translation>
    </message>
    <message id="Its database file is %1 bytes long, while the %2 pages it counts hold %3 bytes.">
        <source>Its database file is %1 bytes long, while the %2 pages it counts hold %3 bytes.</source>
        <translation>Ihre Datenbankdatei ist %1 Bytes lang, die %2 Seiten, die sie zählt, fassen aber %3 Bytes.</translation>
    </message>
    <message id="The library %1 does not exist: its path holds characters (�) that stand for bytes that are no UTF-8, which were lost on the way. Open it with &quot;Ordalo --library&quot; and its path, or rename it.">
        <source>The library %1 does not exist: its path holds characters (�) that stand for bytes that are no UTF-8, which were lost on the way. Open it with &quot;Ordalo --library&quot; and its path, or rename it.</source>
        <translation>Die Bibliothek %1 existiert nicht: Ihr Pfad enthält Zeichen (�), die für Bytes stehen, die kein UTF-8 sind und unterwegs verloren gingen. Öffnen Sie sie mit „Ordalo --library“ und ihrem Pfad, oder benennen Sie sie um.</translation>
    </message>
    <message id="The database holds a trigger &quot;%1&quot; that this program does not make (%2).">
        <source>The database holds a trigger &quot;%1&quot; that this program does not make (%2).</source>
        <translation>Die Datenbank enthält einen Trigger „%1“, den dieses Programm nicht anlegt (%2).</translation>
    </message>
    <message id="The database holds a view &quot;%1&quot; that this program does not make (%2).">
        <source>The database holds a view &quot;%1&quot; that this program does not make (%2).</source>
        <translation>Die Datenbank enthält eine Ansicht „%1“, die dieses Programm nicht anlegt (%2).</translation>
    </message>
    <message id="The database holds something this program does not make">
        <source>The database holds something this program does not make</source>
        <translation>Die Datenbank enthält etwas, das dieses Programm nicht anlegt</translation>
    </message>
    <message id="The page is hidden: the window is too narrow for it.">
        <source>The page is hidden: the window is too narrow for it.</source>
        <translation>Die Seite ist ausgeblendet: Das Fenster ist zu schmal für sie.</translation>
    </message>
    <message id="cannot move the snapshot to %1">
        <source>cannot move the snapshot to %1</source>
        <translation>die Momentaufnahme kann nicht nach %1 bewegt werden</translation>
    </message>
    <message id="Cannot open %1: %2">
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message id="Cannot read %1: %2">
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message id="cannot write the snapshot %1 to the disk">
        <source>cannot write the snapshot %1 to the disk</source>
        <translation>die Momentaufnahme %1 kann nicht auf den Datenträger geschrieben werden</translation>
    </message>
    <message id="Car">
        <source>Car</source>
        <translation>Auto</translation>
    </message>
    <message id="Categories">
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message id="Categories (Credit)">
        <source>Categories (Credit)</source>
        <translation>Kategorien (Einnahmen)</translation>
    </message>
    <message id="Categories (Debit)">
        <source>Categories (Debit)</source>
        <translation>Kategorien (Ausgaben)</translation>
    </message>
    <message id="Category">
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message id="Changes are saved once the library is backed up.">
        <source>Changes are saved once the library is backed up.</source>
        <translation>Änderungen werden gespeichert, sobald die Bibliothek gesichert ist.</translation>
    </message>
    <message id="Changes are saved once the library is checked.">
        <source>Changes are saved once the library is checked.</source>
        <translation>Änderungen werden gespeichert, sobald die Bibliothek geprüft ist.</translation>
    </message>
    <message id="Check for Beta Updates…">
        <source>Check for Beta Updates…</source>
        <translation>Nach Beta-Updates suchen…</translation>
    </message>
    <message id="Check for updates automatically">
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message id="Check for Updates…">
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message id="Check it and send it from there. The attachments are in %1.">
        <source>Check it and send it from there. The attachments are in %1.</source>
        <translation>Prüfen Sie sie und senden Sie sie von dort ab. Die Anhänge liegen in %1.</translation>
    </message>
    <message id="Checking the library…">
        <source>Checking the library…</source>
        <translation>Die Bibliothek wird geprüft…</translation>
    </message>
    <message id="Choose Fields…">
        <source>Choose Fields…</source>
        <translation>Felder wählen…</translation>
    </message>
    <message id="Choose how to pay">
        <source>Choose how to pay</source>
        <translation>Zahlungsweise wählen</translation>
    </message>
    <message id="Choose the fields shown">
        <source>Choose the fields shown</source>
        <translation>Die angezeigten Felder wählen</translation>
    </message>
    <message id="Click Overview to see the page on the flatbed.">
        <source>Click Overview to see the page on the flatbed.</source>
        <translation>Klicken Sie auf „Übersicht“, um die Seite auf dem Flachbett zu sehen.</translation>
    </message>
    <message id="Click to set date '%@'">
        <source>Click to set date '%@'</source>
        <translation>Klicken setzt das Datum „%@“</translation>
    </message>
    <message id="Click to set the gross to '%@'; Alt+click sets the tax, Alt+Shift+click adds it to the tax">
        <source>Click to set the gross to '%@'; Alt+click sets the tax, Alt+Shift+click adds it to the tax</source>
        <translation>Klicken setzt den Bruttobetrag auf „%@“; Alt+Klick setzt die Steuer, Alt+Umschalt+Klick addiert den Wert zur Steuer</translation>
    </message>
    <message id="Click to set the tax to '%@'; Shift+click or Ctrl+click adds it to the tax">
        <source>Click to set the tax to '%@'; Shift+click or Ctrl+click adds it to the tax</source>
        <translation>Klicken setzt die Steuer auf „%@“; Umschalt+Klick oder Strg+Klick addiert den Wert zur Steuer</translation>
    </message>
    <message id="Close">
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message id="Color">
        <source>Color</source>
        <translation>Farbe</translation>
    </message>
    <message id="Column">
        <source>Column</source>
        <translation>Spalte</translation>
    </message>
    <message id="Combined">
        <source>Combined</source>
        <translation>Zusammen</translation>
    </message>
    <message id="Communication">
        <source>Communication</source>
        <translation>Kommunikation</translation>
    </message>
    <message id="Confirm">
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message id="Confirm and Next">
        <source>Confirm and Next</source>
        <translation>Bestätigen und weiter</translation>
    </message>
    <message id="Confirm and Paid">
        <source>Confirm and Paid</source>
        <translation>Bestätigen und bezahlt</translation>
    </message>
    <message id="Confirmed">
        <source>Confirmed</source>
        <translation>Bestätigt</translation>
    </message>
    <message id="Consolidate Files">
        <source>Consolidate Files</source>
        <translation>Dateien zusammenlegen</translation>
    </message>
    <message id="Contact">
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message id="Contact tokens">
        <source>Contact tokens</source>
        <translation>Merkmale des Kontakts</translation>
    </message>
    <message id="Contacts">
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message id="Contacts (Credit)">
        <source>Contacts (Credit)</source>
        <translation>Kontakte (Einnahmen)</translation>
    </message>
    <message id="Contacts (Debit)">
        <source>Contacts (Debit)</source>
        <translation>Kontakte (Ausgaben)</translation>
    </message>
    <message id="Contacts, categories and tags also show or hide their groups in the sidebar.">
        <source>Contacts, categories and tags also show or hide their groups in the sidebar.</source>
        <translation>Kontakte, Kategorien und Schlagwörter blenden auch ihre Gruppen in der Seitenleiste ein oder aus.</translation>
    </message>
    <message id="Continue">
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message id="Continuing will also delete the corresponding file copies. This operation is not undoable">
        <source>Continuing will also delete the corresponding file copies. This operation is not undoable</source>
        <translation>Dabei werden auch die zugehörigen Dateikopien gelöscht. Dieser Schritt lässt sich nicht rückgängig machen</translation>
    </message>
    <message id="Converted into euros with their exchange rate:">
        <source>Converted into euros with their exchange rate:</source>
        <translation>Mit ihrem Wechselkurs in Euro umgerechnet:</translation>
    </message>
    <message id="Copy">
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message id="Copy Path">
        <source>Copy Path</source>
        <translation>Pfad kopieren</translation>
    </message>
    <message id="Could not load %1">
        <source>Could not load %1</source>
        <translation>%1 konnte nicht geladen werden</translation>
    </message>
    <message id="Could not save the PDF to &quot;%1&quot;: %2">
        <source>Could not save the PDF to &quot;%1&quot;: %2</source>
        <translation>Das PDF konnte nicht unter „%1“ gespeichert werden: %2</translation>
    </message>
    <message id="Could not save the PDF to &quot;%1&quot;: it is not a regular file and is left as it is.">
        <source>Could not save the PDF to &quot;%1&quot;: it is not a regular file and is left as it is.</source>
        <translation>Das PDF konnte nicht unter „%1“ gespeichert werden: Das Ziel ist keine gewöhnliche Datei und bleibt unverändert.</translation>
    </message>
    <message id="Could not save the PDF: &quot;%1&quot; is not a file.">
        <source>Could not save the PDF: &quot;%1&quot; is not a file.</source>
        <translation>Das PDF konnte nicht gespeichert werden: „%1“ ist keine Datei.</translation>
    </message>
    <message id="Count unconfirmed documents in the sidebar">
        <source>Count unconfirmed documents in the sidebar</source>
        <translation>Unbestätigte Dokumente in der Seitenleiste zählen</translation>
    </message>
    <message id="Counter">
        <source>Counter</source>
        <translation>Zähler</translation>
    </message>
    <message id="Crash Test">
        <source>Crash Test</source>
        <translation>Absturztest</translation>
    </message>
    <message id="Create">
        <source>Create</source>
        <translation>Anlegen</translation>
    </message>
    <message id="Create a new library for your receipts and invoices, or open one you already have.">
        <source>Create a new library for your receipts and invoices, or open one you already have.</source>
        <translation>Legen Sie eine neue Bibliothek für Ihre Belege und Rechnungen an, oder öffnen Sie eine vorhandene.</translation>
    </message>
    <message id="Credit">
        <source>Credit</source>
        <translation>Einnahme</translation>
    </message>
    <message id="Credit &amp; Debit">
        <source>Credit &amp; Debit</source>
        <translation>Einnahme &amp; Ausgabe</translation>
    </message>
    <message id="Credit/s">
        <source>Credit/s</source>
        <translation>Einnahme</translation>
    </message>
    <message id="CSV file">
        <source>CSV file</source>
        <translation>CSV-Datei</translation>
    </message>
    <message id="Currency">
        <source>Currency</source>
        <translation>Währung</translation>
    </message>
    <message id="Currency of the document">
        <source>Currency of the document</source>
        <translation>Währung des Dokuments</translation>
    </message>
    <message id="Current Date">
        <source>Current Date</source>
        <translation>Aktuelles Datum</translation>
    </message>
    <message id="Cut">
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message id="Dashboard">
        <source>Dashboard</source>
        <translation>Übersicht</translation>
    </message>
    <message id="Data not found">
        <source>Data not found</source>
        <translation>Keine Daten gefunden</translation>
    </message>
    <message id="Data required!">
        <source>Data required!</source>
        <translation>Daten erforderlich!</translation>
    </message>
    <message id="Date">
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message id="DATEV package">
        <source>DATEV package</source>
        <translation>DATEV-Paket</translation>
    </message>
    <message id="Day: %@">
        <source>Day: %@</source>
        <translation>Tag: %@</translation>
    </message>
    <message id="Debit">
        <source>Debit</source>
        <translation>Ausgabe</translation>
    </message>
    <message id="Debit/s">
        <source>Debit/s</source>
        <translation>Ausgabe</translation>
    </message>
    <message id="Decline">
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message id="Default">
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message id="Default: %@">
        <source>Default: %@</source>
        <translation>Standard: %@</translation>
    </message>
    <message id="Delete">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="Delete Permanently…">
        <source>Delete Permanently…</source>
        <translation>Endgültig löschen…</translation>
    </message>
    <message id="Delete…">
        <source>Delete…</source>
        <translation>Löschen…</translation>
    </message>
    <message id="Descending">
        <source>Descending</source>
        <translation>Absteigend</translation>
    </message>
    <message id="Detail with invalid rate (%1) has been found!">
        <source>Detail with invalid rate (%1) has been found!</source>
        <translation>Ein Einzelwert mit ungültigem Steuersatz (%1) wurde gefunden!</translation>
    </message>
    <message id="Detailed tax info is missing!">
        <source>Detailed tax info is missing!</source>
        <translation>Die Steuer ist nicht nach Sätzen aufgeteilt!</translation>
    </message>
    <message id="Device busy">
        <source>Device busy</source>
        <translation>Das Gerät ist belegt</translation>
    </message>
    <message id="Disclaimer of Liability">
        <source>Disclaimer of Liability</source>
        <translation>Haftungsausschluss</translation>
    </message>
    <message id="Do Begin">
        <source>Do Begin</source>
        <translation>Jetzt anfangen</translation>
    </message>
    <message id="Do you really want to change the default currency of this library?">
        <source>Do you really want to change the default currency of this library?</source>
        <translation>Möchten Sie die Standardwährung dieser Bibliothek wirklich ändern?</translation>
    </message>
    <message id="Document">
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message id="Document Date">
        <source>Document Date</source>
        <translation>Dokumentdatum</translation>
    </message>
    <message id="Document date">
        <source>Document date</source>
        <translation>Dokumentdatum</translation>
    </message>
    <message id="Document Feeder">
        <source>Document Feeder</source>
        <translation>Dokumenteinzug</translation>
    </message>
    <message id="Document feeder jammed">
        <source>Document feeder jammed</source>
        <translation>Papierstau im Vorlageneinzug</translation>
    </message>
    <message id="Document feeder out of documents">
        <source>Document feeder out of documents</source>
        <translation>Keine Vorlagen mehr im Vorlageneinzug</translation>
    </message>
    <message id="Documents">
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message id="Documents moved to the Trash wait here until it is emptied.">
        <source>Documents moved to the Trash wait here until it is emptied.</source>
        <translation>In den Papierkorb gelegte Dokumente warten hier, bis er geleert wird.</translation>
    </message>
    <message id="Documents were brought back from the library's files">
        <source>Documents were brought back from the library's files</source>
        <translation>Dokumente wurden aus den Dateien der Bibliothek zurückgeholt</translation>
    </message>
    <message id="Don't Send">
        <source>Don't Send</source>
        <translation>Nicht senden</translation>
    </message>
    <message id="Done: %n pages scanned." numerus="yes">
        <source>Done: %n pages scanned.</source>
        <translation>
            <numerusform>Fertig: %n Seite gescannt.</numerusform>
            <numerusform>Fertig: %n Seiten gescannt.</numerusform>
        </translation>
    </message>
    <message id="Drag documents onto it in the sidebar to file them here.">
        <source>Drag documents onto it in the sidebar to file them here.</source>
        <translation>Ziehen Sie Dokumente in der Seitenleiste darauf, um sie hier abzulegen.</translation>
    </message>
    <message id="Drag tokens from the list into a template and type text between them. Right-click a token to choose its format.">
        <source>Drag tokens from the list into a template and type text between them. Right-click a token to choose its format.</source>
        <translation>Ziehen Sie Platzhalter aus der Liste in eine Vorlage und tippen Sie Text dazwischen. Ein Rechtsklick auf einen Platzhalter wählt sein Format.</translation>
    </message>
    <message id="Drop a file here to replace the document's file; it is analysed again">
        <source>Drop a file here to replace the document's file; it is analysed again</source>
        <translation>Legen Sie hier eine Datei ab, um die Datei des Dokuments zu ersetzen; sie wird erneut analysiert</translation>
    </message>
    <message id="Drop PDFs, images or mails here to import them.">
        <source>Drop PDFs, images or mails here to import them.</source>
        <translation>Legen Sie PDFs, Bilder oder E-Mails hier ab, um sie zu importieren.</translation>
    </message>
    <message id="Drop receipts and invoices here to import them.">
        <source>Drop receipts and invoices here to import them.</source>
        <translation>Legen Sie Belege und Rechnungen hier ab, um sie zu importieren.</translation>
    </message>
    <message id="Duplicate">
        <source>Duplicate</source>
        <translation>Duplizieren</translation>
    </message>
    <message id="E&amp;xport…">
        <source>E&amp;xport…</source>
        <translation>E&amp;xportieren…</translation>
    </message>
    <message id="Each scanned page is imported into the library as a document of its own.">
        <source>Each scanned page is imported into the library as a document of its own.</source>
        <translation>Jede gescannte Seite wird als eigenes Dokument in die Bibliothek importiert.</translation>
    </message>
    <message id="Edit">
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message id="Email has not been handled due to internal error. Please contact support for help.">
        <source>Email has not been handled due to internal error. Please contact support for help.</source>
        <translation>Die E-Mail wurde wegen eines internen Fehlers nicht verarbeitet. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message id="Empty Trash">
        <source>Empty Trash</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message id="Empty Trash…">
        <source>Empty Trash…</source>
        <translation>Papierkorb leeren…</translation>
    </message>
    <message id="End of file reached">
        <source>End of file reached</source>
        <translation>Das Ende der Daten ist erreicht</translation>
    </message>
    <message id="Enter Full Screen">
        <source>Enter Full Screen</source>
        <translation>Vollbild</translation>
    </message>
    <message id="Entry %1">
        <source>Entry %1</source>
        <translation>Eintrag %1</translation>
    </message>
    <message id="Error during device I/O">
        <source>Error during device I/O</source>
        <translation>Fehler bei der Ein- oder Ausgabe des Geräts</translation>
    </message>
    <message id="Every">
        <source>Every</source>
        <translation>Zeitraum</translation>
    </message>
    <message id="Exchange Rate">
        <source>Exchange Rate</source>
        <translation>Wechselkurs</translation>
    </message>
    <message id="Exchange Rate Date">
        <source>Exchange Rate Date</source>
        <translation>Kursdatum</translation>
    </message>
    <message id="Exit Full Screen">
        <source>Exit Full Screen</source>
        <translation>Vollbild beenden</translation>
    </message>
    <message id="Expected a folder to store application data, found a file (%1).">
        <source>Expected a folder to store application data, found a file (%1).</source>
        <translation>Statt eines Ordners für die Programmdaten wurde eine Datei gefunden (%1).</translation>
    </message>
    <message id="Expenses as negative amounts">
        <source>Expenses as negative amounts</source>
        <translation>Ausgaben als negative Beträge</translation>
    </message>
    <message id="Export">
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message id="Export as ZIP Archive">
        <source>Export as ZIP Archive</source>
        <translation>Als ZIP-Archiv exportieren</translation>
    </message>
    <message id="Export File Name">
        <source>Export File Name</source>
        <translation>Exportdateiname</translation>
    </message>
    <message id="Export into a New Folder">
        <source>Export into a New Folder</source>
        <translation>In einen neuen Ordner exportieren</translation>
    </message>
    <message id="Export the documents in view">
        <source>Export the documents in view</source>
        <translation>Die gezeigten Dokumente exportieren</translation>
    </message>
    <message id="Export, report, print or send the selected documents">
        <source>Export, report, print or send the selected documents</source>
        <translation>Die ausgewählten Dokumente exportieren, drucken, senden oder einen Bericht erstellen</translation>
    </message>
    <message id="Export…">
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message id="Expression">
        <source>Expression</source>
        <translation>Ausdruck</translation>
    </message>
    <message id="Feature Request">
        <source>Feature Request</source>
        <translation>Funktionswunsch</translation>
    </message>
    <message id="Features">
        <source>Features</source>
        <translation>Merkmale</translation>
    </message>
    <message id="Features of the found amounts">
        <source>Features of the found amounts</source>
        <translation>Merkmale der gefundenen Beträge</translation>
    </message>
    <message id="Fetching the exchange rate of %1...">
        <source>Fetching the exchange rate of %1...</source>
        <translation>Der Wechselkurs vom %1 wird geladen…</translation>
    </message>
    <message id="File">
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message id="File name">
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message id="Files that appear in these folders are imported into this library.">
        <source>Files that appear in these folders are imported into this library.</source>
        <translation>Dateien, die in diesen Ordnern erscheinen, werden in diese Bibliothek importiert.</translation>
    </message>
    <message id="Find">
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message id="Finishing the backup of the library…">
        <source>Finishing the backup of the library…</source>
        <translation>Die Sicherung der Bibliothek wird abgeschlossen…</translation>
    </message>
    <message id="Finishing the check of the library…">
        <source>Finishing the check of the library…</source>
        <translation>Die Prüfung der Bibliothek wird abgeschlossen…</translation>
    </message>
    <message id="Finishing the update of the library…">
        <source>Finishing the update of the library…</source>
        <translation>Die Aktualisierung der Bibliothek wird abgeschlossen…</translation>
    </message>
    <message id="Flatbed">
        <source>Flatbed</source>
        <translation>Flachbett</translation>
    </message>
    <message id="Folder creation did fail. Aborting.">
        <source>Folder creation did fail. Aborting.</source>
        <translation>Der Ordner konnte nicht angelegt werden. Der Export wird abgebrochen.</translation>
    </message>
    <message id="Folder name:">
        <source>Folder name:</source>
        <translation>Name des Ordners:</translation>
    </message>
    <message id="Food">
        <source>Food</source>
        <translation>Lebensmittel</translation>
    </message>
    <message id="Name of the account paid to">
        <source>Name of the account paid to</source>
        <translation>Name des Kontos, an das gezahlt wird</translation>
    </message>
    <message id="No file manager could be opened on this desktop. It is here:&#10;%1">
        <source>No file manager could be opened on this desktop. It is here:
%1</source>
        <translation>Auf diesem Desktop ließ sich kein Dateimanager öffnen. Der Ort ist:
%1</translation>
    </message>
    <message id="No notification server answers on this desktop, so reminders cannot be shown. Start the desktop&#x27;s notification service (part of every full desktop) and test again.">
        <source>No notification server answers on this desktop, so reminders cannot be shown. Start the desktop's notification service (part of every full desktop) and test again.</source>
        <translation>Auf diesem Desktop antwortet kein Benachrichtigungsdienst, daher können Erinnerungen nicht erscheinen. Starten Sie den Benachrichtigungsdienst des Desktops (Teil jedes vollständigen Desktops) und testen Sie erneut.</translation>
    </message>
    <message id="No VAT rates to recognise VAT with: none are set above and none are known for your country. Enter the rates your documents use.">
        <source>No VAT rates to recognise VAT with: none are set above and none are known for your country. Enter the rates your documents use.</source>
        <translation>Keine Steuersätze, mit denen sich Umsatzsteuer erkennen lässt: Oben ist keiner eingetragen, und für Ihr Land ist keiner bekannt. Tragen Sie die Sätze Ihrer Dokumente ein.</translation>
    </message>
    <message id="Nothing on the document says what the transfer pays: enter the purpose.">
        <source>Nothing on the document says what the transfer pays: enter the purpose.</source>
        <translation>Nichts auf dem Dokument sagt, wofür die Überweisung zahlt: Geben Sie den Verwendungszweck ein.</translation>
    </message>
    <message id="P&amp;urpose:">
        <source>P&amp;urpose:</source>
        <translation>&amp;Verwendungszweck:</translation>
    </message>
    <message id="Payee">
        <source>Payee</source>
        <translation>Empfänger</translation>
    </message>
    <message id="Purpose">
        <source>Purpose</source>
        <translation>Verwendungszweck</translation>
    </message>
    <message id="Replace the values you entered?">
        <source>Replace the values you entered?</source>
        <translation>Die eingegebenen Werte ersetzen?</translation>
    </message>
    <message id="SEPA Transfer">
        <source>SEPA Transfer</source>
        <translation>SEPA-Überweisung</translation>
    </message>
    <message id="SEPA transfer saved">
        <source>SEPA transfer saved</source>
        <translation>SEPA-Überweisung gespeichert</translation>
    </message>
    <message id="Saved as “%1”.">
        <source>Saved as “%1”.</source>
        <translation>Gespeichert als „%1“.</translation>
    </message>
    <message id="Such as the invoice number">
        <source>Such as the invoice number</source>
        <translation>Etwa die Rechnungsnummer</translation>
    </message>
    <message id="The %n chosen documents will be exported." numerus="yes">
        <source>The %n chosen documents will be exported.</source>
        <translation>
            <numerusform>Das gewählte Dokument wird exportiert.</numerusform>
            <numerusform>Die %n gewählten Dokumente werden exportiert.</numerusform>
        </translation>
    </message>
    <message id="The document names no contact: enter the payee's name.">
        <source>The document names no contact: enter the payee's name.</source>
        <translation>Das Dokument nennt keinen Kontakt: Geben Sie den Namen des Empfängers ein.</translation>
    </message>
    <message id="The stored files brought back were analysed">
        <source>The stored files brought back were analysed</source>
        <translation>Die zurückgeholten gespeicherten Dateien wurden analysiert</translation>
    </message>
    <message id="These values differ from what the analysis found: %1. Analysing again replaces them with what it finds now; Undo brings them back.">
        <source>These values differ from what the analysis found: %1. Analysing again replaces them with what it finds now; Undo brings them back.</source>
        <translation>Diese Werte weichen von dem ab, was die Analyse gefunden hat: %1. Eine erneute Analyse ersetzt sie durch das, was sie jetzt findet; „Rückgängig“ bringt sie zurück.</translation>
    </message>
    <message id="for our answer">
        <source>for our answer</source>
        <translation>für unsere Antwort</translation>
    </message>
    <message id="Force OCR">
        <source>Force OCR</source>
        <translation>Texterkennung erzwingen</translation>
    </message>
    <message id="Forced OCR">
        <source>Forced OCR</source>
        <translation>Erzwungene Texterkennung</translation>
    </message>
    <message id="Free software under the GNU General Public License, version 3 or later.">
        <source>Free software under the GNU General Public License, version 3 or later.</source>
        <translation>Freie Software unter der GNU General Public License, Version 3 oder später.</translation>
    </message>
    <message id="From tracker: %@">
        <source>From tracker: %@</source>
        <translation>Aus überwachtem Ordner: %@</translation>
    </message>
    <message id="German VAT Return…">
        <source>German VAT Return…</source>
        <translation>Umsatzsteuer-Voranmeldung…</translation>
    </message>
    <message id="Gifts">
        <source>Gifts</source>
        <translation>Geschenke</translation>
    </message>
    <message id="Goods">
        <source>Goods</source>
        <translation>Waren</translation>
    </message>
    <message id="Gray">
        <source>Gray</source>
        <translation>Graustufen</translation>
    </message>
    <message id="Gross">
        <source>Gross</source>
        <translation>Brutto</translation>
    </message>
    <message id="Gross amount">
        <source>Gross amount</source>
        <translation>Bruttobetrag</translation>
    </message>
    <message id="Gross less tax">
        <source>Gross less tax</source>
        <translation>Brutto abzüglich Steuer</translation>
    </message>
    <message id="Group and sum documents by their payment date">
        <source>Group and sum documents by their payment date</source>
        <translation>Dokumente nach ihrem Zahlungsdatum gruppieren und summieren</translation>
    </message>
    <message id="Hand the VAT figures of the documents in view to the tax-return application">
        <source>Hand the VAT figures of the documents in view to the tax-return application</source>
        <translation>Die Umsatzsteuerwerte der gezeigten Dokumente an das Steuerprogramm übergeben</translation>
    </message>
    <message id="Help">
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message id="Help on paying documents">
        <source>Help on paying documents</source>
        <translation>Hilfe zum Bezahlen von Dokumenten</translation>
    </message>
    <message id="Hide Archived">
        <source>Hide Archived</source>
        <translation>Archivierte ausblenden</translation>
    </message>
    <message id="Hide archived contacts, categories and tags">
        <source>Hide archived contacts, categories and tags</source>
        <translation>Archivierte Kontakte, Kategorien und Schlagwörter ausblenden</translation>
    </message>
    <message id="Hide Archived Entries">
        <source>Hide Archived Entries</source>
        <translation>Archivierte Einträge ausblenden</translation>
    </message>
    <message id="How to import">
        <source>How to import</source>
        <translation>So wird importiert</translation>
    </message>
    <message id="HTML to PDF conversion did fail">
        <source>HTML to PDF conversion did fail</source>
        <translation>Die Umwandlung von HTML in PDF ist fehlgeschlagen</translation>
    </message>
    <message id="I&amp;BAN to pay to">
        <source>I&amp;BAN to pay to</source>
        <translation>IBAN des Em&amp;pfängers</translation>
    </message>
    <message id="IBAN is missing">
        <source>IBAN is missing</source>
        <translation>Die IBAN fehlt</translation>
    </message>
    <message id="IBAN to pay to">
        <source>IBAN to pay to</source>
        <translation>IBAN des Empfängers</translation>
    </message>
    <message id="Import">
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message id="Import Files">
        <source>Import Files</source>
        <translation>Dateien importieren</translation>
    </message>
    <message id="Import Files…">
        <source>Import Files…</source>
        <translation>Dateien importieren…</translation>
    </message>
    <message id="Import from %1">
        <source>Import from %1</source>
        <translation>Von %1 importieren</translation>
    </message>
    <message id="Import from %1…">
        <source>Import from %1…</source>
        <translation>Von %1 importieren…</translation>
    </message>
    <message id="Import from Scanner">
        <source>Import from Scanner</source>
        <translation>Vom Scanner importieren</translation>
    </message>
    <message id="Import from Scanner…">
        <source>Import from Scanner…</source>
        <translation>Vom Scanner importieren…</translation>
    </message>
    <message id="Importing…">
        <source>Importing…</source>
        <translation>Wird importiert…</translation>
    </message>
    <message id="Imports cut off cannot be resumed">
        <source>Imports cut off cannot be resumed</source>
        <translation>Abgebrochene Importe können nicht fortgesetzt werden</translation>
    </message>
    <message id="Inco&amp;me (credit)">
        <source>Inco&amp;me (credit)</source>
        <translation>&amp;Einnahme</translation>
    </message>
    <message id="Income">
        <source>Income</source>
        <translation>Einnahme</translation>
    </message>
    <message id="Income with a tax that has no tax line at 19 % or 7 %:">
        <source>Income with a tax that has no tax line at 19 % or 7 %:</source>
        <translation>Einnahmen mit Steuer, aber ohne Steuerzeile zu 19 % oder 7 %:</translation>
    </message>
    <message id="Info">
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message id="Inspector">
        <source>Inspector</source>
        <translation>Informationen</translation>
    </message>
    <message id="integrity check: %1">
        <source>integrity check: %1</source>
        <translation>Integritätsprüfung: %1</translation>
    </message>
    <message id="Into the archive “%1”.">
        <source>Into the archive “%1”.</source>
        <translation>In das Archiv „%1“.</translation>
    </message>
    <message id="Into the folder “%1”.">
        <source>Into the folder “%1”.</source>
        <translation>In den Ordner „%1“.</translation>
    </message>
    <message id="Invalid argument">
        <source>Invalid argument</source>
        <translation>Ungültiger Wert</translation>
    </message>
    <message id="ISO: %@">
        <source>ISO: %@</source>
        <translation>ISO: %@</translation>
    </message>
    <message id="it declares a document type">
        <source>it declares a document type</source>
        <translation>er deklariert einen Dokumenttyp</translation>
    </message>
    <message id="it holds no elements">
        <source>it holds no elements</source>
        <translation>er enthält keine Elemente</translation>
    </message>
    <message id="it is no RSS document">
        <source>it is no RSS document</source>
        <translation>er ist kein RSS-Dokument</translation>
    </message>
    <message id="JavaScript Console">
        <source>JavaScript Console</source>
        <translation>JavaScript-Konsole</translation>
    </message>
    <message id="Journal">
        <source>Journal</source>
        <translation>Journal</translation>
    </message>
    <message id="Journal by Half-Year">
        <source>Journal by Half-Year</source>
        <translation>Journal nach Halbjahren</translation>
    </message>
    <message id="Journal by Month">
        <source>Journal by Month</source>
        <translation>Journal nach Monaten</translation>
    </message>
    <message id="Journal by Quarter">
        <source>Journal by Quarter</source>
        <translation>Journal nach Quartalen</translation>
    </message>
    <message id="Journal by Trimester">
        <source>Journal by Trimester</source>
        <translation>Journal nach Tertialen</translation>
    </message>
    <message id="JSON file">
        <source>JSON file</source>
        <translation>JSON-Datei</translation>
    </message>
    <message id="Keeps the receipts and invoices of a household or small business in one library and turns each into booked values.">
        <source>Keeps the receipts and invoices of a household or small business in one library and turns each into booked values.</source>
        <translation>Bewahrt die Belege und Rechnungen eines Haushalts oder kleinen Betriebs in einer Bibliothek auf und macht aus jedem gebuchte Werte.</translation>
    </message>
    <message id="Kind:">
        <source>Kind:</source>
        <translation>Art:</translation>
    </message>
    <message id="Landscape pages">
        <source>Landscape pages</source>
        <translation>Querformat</translation>
    </message>
    <message id="Last 24h group">
        <source>Last 24h group</source>
        <translation>Gruppe der letzten 24 Stunden</translation>
    </message>
    <message id="Last Change">
        <source>Last Change</source>
        <translation>Letzte Änderung</translation>
    </message>
    <message id="Later">
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message id="Left out, as their tax is not a number:">
        <source>Left out, as their tax is not a number:</source>
        <translation>Weggelassen, da ihre Steuer keine Zahl ist:</translation>
    </message>
    <message id="Left out, as they have no exchange rate into euros:">
        <source>Left out, as they have no exchange rate into euros:</source>
        <translation>Weggelassen, da ohne Wechselkurs in Euro:</translation>
    </message>
    <message id="Legal Advice">
        <source>Legal Advice</source>
        <translation>Rechtsberatung</translation>
    </message>
    <message id="Library">
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message id="Library currency">
        <source>Library currency</source>
        <translation>Bibliothekswährung</translation>
    </message>
    <message id="Library Settings">
        <source>Library Settings</source>
        <translation>Bibliothekseinstellungen</translation>
    </message>
    <message id="Library Settings…">
        <source>Library Settings…</source>
        <translation>Bibliothekseinstellungen…</translation>
    </message>
    <message id="Localized: %@">
        <source>Localized: %@</source>
        <translation>Lokal: %@</translation>
    </message>
    <message id="Long: %@">
        <source>Long: %@</source>
        <translation>Lang: %@</translation>
    </message>
    <message id="Mail">
        <source>Mail</source>
        <translation>E-Mail</translation>
    </message>
    <message id="Mail:">
        <source>Mail:</source>
        <translation>E-Mail:</translation>
    </message>
    <message id="Make a report of the documents in view">
        <source>Make a report of the documents in view</source>
        <translation>Einen Bericht über die gezeigten Dokumente erstellen</translation>
    </message>
    <message id="Make room on the disk. Your changes are kept and saved with the next change or when the library closes.">
        <source>Make room on the disk. Your changes are kept and saved with the next change or when the library closes.</source>
        <translation>Schaffen Sie Platz auf dem Datenträger. Ihre Änderungen bleiben erhalten und werden mit der nächsten Änderung oder beim Schließen der Bibliothek gespeichert.</translation>
    </message>
    <message id="Making an overview…">
        <source>Making an overview…</source>
        <translation>Übersicht wird erstellt…</translation>
    </message>
    <message id="Message">
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message id="Missing">
        <source>Missing</source>
        <translation>Fehlt</translation>
    </message>
    <message id="month">
        <source>month</source>
        <translation>Monat</translation>
    </message>
    <message id="Month: %@">
        <source>Month: %@</source>
        <translation>Monat: %@</translation>
    </message>
    <message id="Months">
        <source>Months</source>
        <translation>Monate</translation>
    </message>
    <message id="Move to Trash">
        <source>Move to Trash</source>
        <translation>In den Papierkorb</translation>
    </message>
    <message id="Multiple Values">
        <source>Multiple Values</source>
        <translation>Mehrere Werte</translation>
    </message>
    <message id="N&amp;otes">
        <source>N&amp;otes</source>
        <translation>Noti&amp;zen</translation>
    </message>
    <message id="Name">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="Name as the bank knows it">
        <source>Name as the bank knows it</source>
        <translation>Name, wie ihn die Bank führt</translation>
    </message>
    <message id="Name:">
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message id="Name: %@">
        <source>Name: %@</source>
        <translation>Name: %@</translation>
    </message>
    <message id="Negative Transparency">
        <source>Negative Transparency</source>
        <translation>Durchlicht negativ</translation>
    </message>
    <message id="Net">
        <source>Net</source>
        <translation>Netto</translation>
    </message>
    <message id="Net amount">
        <source>Net amount</source>
        <translation>Nettobetrag</translation>
    </message>
    <message id="Net in %1">
        <source>Net in %1</source>
        <translation>Netto in %1</translation>
    </message>
    <message id="Net in %@">
        <source>Net in %@</source>
        <translation>Netto in %@</translation>
    </message>
    <message id="Never ask again">
        <source>Never ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message id="New Category">
        <source>New Category</source>
        <translation>Neue Kategorie</translation>
    </message>
    <message id="New Contact">
        <source>New Contact</source>
        <translation>Neuer Kontakt</translation>
    </message>
    <message id="New Contact, Category or Tag">
        <source>New Contact, Category or Tag</source>
        <translation>Neuer Kontakt, neue Kategorie oder neues Schlagwort</translation>
    </message>
    <message id="New Document">
        <source>New Document</source>
        <translation>Neues Dokument</translation>
    </message>
    <message id="New Library">
        <source>New Library</source>
        <translation>Neue Bibliothek</translation>
    </message>
    <message id="New Library…">
        <source>New Library…</source>
        <translation>Neue Bibliothek…</translation>
    </message>
    <message id="New Receipt Scan">
        <source>New Receipt Scan</source>
        <translation>Neuer Belegscan</translation>
    </message>
    <message id="New Source">
        <source>New Source</source>
        <translation>Neue Quelle</translation>
    </message>
    <message id="New Tag">
        <source>New Tag</source>
        <translation>Neues Schlagwort</translation>
    </message>
    <message id="Newsletter">
        <source>Newsletter</source>
        <translation>Newsletter</translation>
    </message>
    <message id="Next reference number: %1">
        <source>Next reference number: %1</source>
        <translation>Nächste Referenznummer: %1</translation>
    </message>
    <message id="No">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="No application &quot;%1&quot; is installed.">
        <source>No application &quot;%1&quot; is installed.</source>
        <translation>Es ist kein Programm „%1“ installiert.</translation>
    </message>
    <message id="No longer matches">
        <source>No longer matches</source>
        <translation>Passt nicht mehr</translation>
    </message>
    <message id="No document belongs here yet.">
        <source>No document belongs here yet.</source>
        <translation>Hierher gehört noch kein Dokument.</translation>
    </message>
    <message id="No document has PDF pages">
        <source>No document has PDF pages</source>
        <translation>Kein Dokument hat PDF-Seiten</translation>
    </message>
    <message id="No document here passes the filters above the list.">
        <source>No document here passes the filters above the list.</source>
        <translation>Kein Dokument hier passt zu den Filtern über der Liste.</translation>
    </message>
    <message id="No document matches “%@”.">
        <source>No document matches “%@”.</source>
        <translation>Kein Dokument passt zu „%@“.</translation>
    </message>
    <message id="No Documents">
        <source>No Documents</source>
        <translation>Keine Dokumente</translation>
    </message>
    <message id="no exchange rate">
        <source>no exchange rate</source>
        <translation>kein Wechselkurs</translation>
    </message>
    <message id="No exchange rate from %1 to %2 could be fetched for %3; type the amount in %2.">
        <source>No exchange rate from %1 to %2 could be fetched for %3; type the amount in %2.</source>
        <translation>Für den %3 konnte kein Wechselkurs von %1 in %2 geladen werden; geben Sie den Betrag in %2 ein.</translation>
    </message>
    <message id="No exchange rate yet; type the amount in %1.">
        <source>No exchange rate yet; type the amount in %1.</source>
        <translation>Noch kein Wechselkurs; geben Sie den Betrag in %1 ein.</translation>
    </message>
    <message id="No file was given.">
        <source>No file was given.</source>
        <translation>Es wurde keine Datei angegeben.</translation>
    </message>
    <message id="No free name in the trash for %1.">
        <source>No free name in the trash for %1.</source>
        <translation>Kein freier Name im Papierkorb für %1.</translation>
    </message>
    <message id="No JavaScript context">
        <source>No JavaScript context</source>
        <translation>Kein JavaScript-Kontext</translation>
    </message>
    <message id="No library is open to import the scanned page %1 into.">
        <source>No library is open to import the scanned page %1 into.</source>
        <translation>Es ist keine Bibliothek geöffnet, in die die gescannte Seite %1 importiert werden könnte.</translation>
    </message>
    <message id="No library is open.">
        <source>No library is open.</source>
        <translation>Es ist keine Bibliothek geöffnet.</translation>
    </message>
    <message id="No mail program is set up (xdg-email is missing). Save the request instead and send it yourself.">
        <source>No mail program is set up (xdg-email is missing). Save the request instead and send it yourself.</source>
        <translation>Es ist kein E-Mail-Programm eingerichtet (xdg-email fehlt). Speichern Sie die Anfrage stattdessen und senden Sie sie selbst.</translation>
    </message>
    <message id="No mail program is set up.">
        <source>No mail program is set up.</source>
        <translation>Es ist kein E-Mail-Programm eingerichtet.</translation>
    </message>
    <message id="No Matches">
        <source>No Matches</source>
        <translation>Keine Treffer</translation>
    </message>
    <message id="No Payment Possible">
        <source>No Payment Possible</source>
        <translation>Keine Zahlung möglich</translation>
    </message>
    <message id="No PDF document">
        <source>No PDF document</source>
        <translation>Kein PDF-Dokument</translation>
    </message>
    <message id="No private temporary folder could be made.">
        <source>No private temporary folder could be made.</source>
        <translation>Es konnte kein privater temporärer Ordner angelegt werden.</translation>
    </message>
    <message id="No Recent Imports">
        <source>No Recent Imports</source>
        <translation>Keine neuen Importe</translation>
    </message>
    <message id="No Recent Libraries">
        <source>No Recent Libraries</source>
        <translation>Keine zuletzt benutzten Bibliotheken</translation>
    </message>
    <message id="No scanner currently available.">
        <source>No scanner currently available.</source>
        <translation>Zurzeit ist kein Scanner verfügbar.</translation>
    </message>
    <message id="No SEPA Transfer">
        <source>No SEPA Transfer</source>
        <translation>Keine SEPA-Überweisung</translation>
    </message>
    <message id="No source opens as a PDF">
        <source>No source opens as a PDF</source>
        <translation>Keine der Quellen lässt sich als PDF öffnen</translation>
    </message>
    <message id="No Starred Documents">
        <source>No Starred Documents</source>
        <translation>Keine markierten Dokumente</translation>
    </message>
    <message id="No store model in %1.">
        <source>No store model in %1.</source>
        <translation>Kein Modell der Datenbank in %1.</translation>
    </message>
    <message id="No support address is set: save the request with its attachments as one ZIP file and send it to the support yourself.">
        <source>No support address is set: save the request with its attachments as one ZIP file and send it to the support yourself.</source>
        <translation>Es ist keine Support-Adresse eingestellt: Speichern Sie die Anfrage mit ihren Anhängen als eine ZIP-Datei und senden Sie sie selbst an den Support.</translation>
    </message>
    <message id="No update feed is set: the user default “%1” holds none.">
        <source>No update feed is set: the user default “%1” holds none.</source>
        <translation>Es ist kein Update-Feed eingestellt: Die Benutzervorgabe „%1“ enthält keinen.</translation>
    </message>
    <message id="No valid database found!">
        <source>No valid database found!</source>
        <translation>Keine gültige Datenbank gefunden!</translation>
    </message>
    <message id="no-category">
        <source>no-category</source>
        <translation>Ohne Kategorie</translation>
    </message>
    <message id="no-date">
        <source>no-date</source>
        <translation>Ohne Datum</translation>
    </message>
    <message id="no-provider">
        <source>no-provider</source>
        <translation>Ohne Kontakt</translation>
    </message>
    <message id="no-tags">
        <source>no-tags</source>
        <translation>Ohne Schlagwort</translation>
    </message>
    <message id="None of the documents has a date, so the tax period of the VAT return is unknown.">
        <source>None of the documents has a date, so the tax period of the VAT return is unknown.</source>
        <translation>Keines der Dokumente hat ein Datum; daher ist der Zeitraum der Umsatzsteuer-Voranmeldung unbekannt.</translation>
    </message>
    <message id="Not a web address: %1">
        <source>Not a web address: %1</source>
        <translation>Keine Webadresse: %1</translation>
    </message>
    <message id="Not able to create a reference to file: %1">
        <source>Not able to create a reference to file: %1</source>
        <translation>Es konnte kein Verweis auf die Datei angelegt werden: %1</translation>
    </message>
    <message id="Not Confirmed">
        <source>Not Confirmed</source>
        <translation>Nicht bestätigt</translation>
    </message>
    <message id="Not everything in the import package “%1” could be taken.">
        <source>Not everything in the import package “%1” could be taken.</source>
        <translation>Nicht alles im Importpaket „%1“ konnte übernommen werden.</translation>
    </message>
    <message id="Not in the sum, no exchange rate: %n documents in %@" numerus="yes">
        <source>Not in the sum, no exchange rate: %n documents in %@</source>
        <translation>
            <numerusform>Nicht in der Summe, kein Wechselkurs: %n Dokument in %@</numerusform>
            <numerusform>Nicht in der Summe, kein Wechselkurs: %n Dokumente in %@</numerusform>
        </translation>
    </message>
    <message id="Not summed, the documents are in more than one currency: %@">
        <source>Not summed, the documents are in more than one currency: %@</source>
        <translation>Nicht summiert, die Dokumente sind in mehr als einer Währung: %@</translation>
    </message>
    <message id="Not in the sums, no exchange rate: %@">
        <source>Not in the sums, no exchange rate: %@</source>
        <translation>Nicht in den Summen, ohne Wechselkurs: %@</translation>
    </message>
    <message id="Not Paid">
        <source>Not Paid</source>
        <translation>Nicht bezahlt</translation>
    </message>
    <message id="Not paid">
        <source>Not paid</source>
        <translation>Nicht bezahlt</translation>
    </message>
    <message id="Not Paid/filter">
        <source>Not Paid/filter</source>
        <translation>Nicht bezahlt</translation>
    </message>
    <message id="Not Starred">
        <source>Not Starred</source>
        <translation>Nicht markiert</translation>
    </message>
    <message id="Note">
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message id="Notes">
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message id="Notes:">
        <source>Notes:</source>
        <translation>Notizen:</translation>
    </message>
    <message id="Nothing could be read from the damaged database. The backup of %1 was restored; changes made since then are missing. The damaged files were kept in the library folder.">
        <source>Nothing could be read from the damaged database. The backup of %1 was restored; changes made since then are missing. The damaged files were kept in the library folder.</source>
        <translation>Aus der beschädigten Datenbank ließ sich nichts lesen. Die Sicherung vom %1 wurde wiederhergestellt; seitdem gemachte Änderungen fehlen. Die beschädigten Dateien wurden im Bibliotheksordner aufbewahrt.</translation>
    </message>
    <message id="Nothing could be recovered from the damaged database, and no usable backup was found. The damaged files were kept in the library folder. Please contact support.">
        <source>Nothing could be recovered from the damaged database, and no usable backup was found. The damaged files were kept in the library folder. Please contact support.</source>
        <translation>Aus der beschädigten Datenbank ließ sich nichts wiederherstellen, und es wurde keine brauchbare Sicherung gefunden. Die beschädigten Dateien wurden im Bibliotheksordner aufbewahrt. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message id="Nothing to import">
        <source>Nothing to import</source>
        <translation>Nichts zu importieren</translation>
    </message>
    <message id="OCR PDF not written to %1: %2">
        <source>OCR PDF not written to %1: %2</source>
        <translation>Das OCR-PDF wurde nicht nach %1 geschrieben: %2</translation>
    </message>
    <message id="OCR PDF not written: %1">
        <source>OCR PDF not written: %1</source>
        <translation>Das OCR-PDF wurde nicht geschrieben: %1</translation>
    </message>
    <message id="OCR writer already closed">
        <source>OCR writer already closed</source>
        <translation>Das Schreiben des OCR-PDFs ist schon beendet</translation>
    </message>
    <message id="Office Supplies">
        <source>Office Supplies</source>
        <translation>Büromaterial</translation>
    </message>
    <message id="OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="On">
        <source>On</source>
        <translation>Am</translation>
    </message>
    <message id="One joined PDF">
        <source>One joined PDF</source>
        <translation>Ein zusammengefügtes PDF</translation>
    </message>
    <message id="One PDF per document">
        <source>One PDF per document</source>
        <translation>Ein PDF je Dokument</translation>
    </message>
    <message id="One worksheet per category">
        <source>One worksheet per category</source>
        <translation>Ein Arbeitsblatt je Kategorie</translation>
    </message>
    <message id="Only %1 of at least %2 documents could be read from the damaged database; at least %n are lost from it." numerus="yes">
        <source>Only %1 of at least %2 documents could be read from the damaged database; at least %n are lost from it.</source>
        <translation>
            <numerusform>Aus der beschädigten Datenbank wurden nur %1 von mindestens %2 Dokumenten gelesen; mindestens %n Dokument ist darin verloren.</numerusform>
            <numerusform>Aus der beschädigten Datenbank wurden nur %1 von mindestens %2 Dokumenten gelesen; mindestens %n Dokumente sind darin verloren.</numerusform>
        </translation>
    </message>
    <message id="Only %1 of the %2 documents could be read from the damaged database; %n are lost from it." numerus="yes">
        <source>Only %1 of the %2 documents could be read from the damaged database; %n are lost from it.</source>
        <translation>
            <numerusform>Aus der beschädigten Datenbank wurden nur %1 von %2 Dokumenten gelesen; %n Dokument ist darin verloren.</numerusform>
            <numerusform>Aus der beschädigten Datenbank wurden nur %1 von %2 Dokumenten gelesen; %n Dokumente sind darin verloren.</numerusform>
        </translation>
    </message>
    <message id="Only an amount above 0 can be paid by transfer.">
        <source>Only an amount above 0 can be paid by transfer.</source>
        <translation>Nur ein Betrag über 0 kann überwiesen werden.</translation>
    </message>
    <message id="Only an expense with an amount above 0 can be paid.">
        <source>Only an expense with an amount above 0 can be paid.</source>
        <translation>Nur eine Ausgabe mit einem Betrag über 0 kann bezahlt werden.</translation>
    </message>
    <message id="Only part of the database could be recovered">
        <source>Only part of the database could be recovered</source>
        <translation>Nur ein Teil der Datenbank ließ sich wiederherstellen</translation>
    </message>
    <message id="Open">
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message id="Open anyway">
        <source>Open anyway</source>
        <translation>Trotzdem öffnen</translation>
    </message>
    <message id="Open Default Library">
        <source>Open Default Library</source>
        <translation>Standardbibliothek öffnen</translation>
    </message>
    <message id="Open Download Page">
        <source>Open Download Page</source>
        <translation>Downloadseite öffnen</translation>
    </message>
    <message id="Open Homepage">
        <source>Open Homepage</source>
        <translation>Homepage öffnen</translation>
    </message>
    <message id="Open Imported File">
        <source>Open Imported File</source>
        <translation>Importierte Datei öffnen</translation>
    </message>
    <message id="Open Library">
        <source>Open Library</source>
        <translation>Bibliothek öffnen</translation>
    </message>
    <message id="Open Library…">
        <source>Open Library…</source>
        <translation>Bibliothek öffnen…</translation>
    </message>
    <message id="Open Original">
        <source>Open Original</source>
        <translation>Original öffnen</translation>
    </message>
    <message id="Open Recent">
        <source>Open Recent</source>
        <translation>Zuletzt benutzt</translation>
    </message>
    <message id="Open settings">
        <source>Open settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message id="Open Web Address">
        <source>Open Web Address</source>
        <translation>Webadresse öffnen</translation>
    </message>
    <message id="Opening the scanner…">
        <source>Opening the scanner…</source>
        <translation>Der Scanner wird geöffnet…</translation>
    </message>
    <message id="Operation not supported">
        <source>Operation not supported</source>
        <translation>Der Vorgang wird nicht unterstützt</translation>
    </message>
    <message id="Operation was cancelled">
        <source>Operation was cancelled</source>
        <translation>Der Vorgang wurde abgebrochen</translation>
    </message>
    <message id="Ordalo 2.0 Library">
        <source>Ordalo 2.0 Library</source>
        <translation>Ordalo-2.0-Bibliothek</translation>
    </message>
    <message id="Ordalo crash report.txt">
        <source>Ordalo crash report.txt</source>
        <translation>Ordalo-Absturzbericht.txt</translation>
    </message>
    <message id="Ordalo Dashboard">
        <source>Ordalo Dashboard</source>
        <translation>Ordalo-Übersicht</translation>
    </message>
    <message id="Ordalo Help">
        <source>Ordalo Help</source>
        <translation>Ordalo-Hilfe</translation>
    </message>
    <message id="Ordalo is trying its best to create reasonable values for the tax report. But it cannot be made responsible for the correctness and completeness of data! In any case you have to verify and complete the data personally again. For open questions please contact your accountant.">
        <source>Ordalo is trying its best to create reasonable values for the tax report. But it cannot be made responsible for the correctness and completeness of data! In any case you have to verify and complete the data personally again. For open questions please contact your accountant.</source>
        <translation>Ordalo bemüht sich nach Kräften, plausible Werte für die Steuermeldung zu erstellen, kann aber für die Richtigkeit und Vollständigkeit der Daten nicht verantwortlich gemacht werden! Sie müssen die Daten in jedem Fall selbst prüfen und vervollständigen. Bei offenen Fragen wenden Sie sich bitte an Ihre Steuerberatung.</translation>
    </message>
    <message id="Ordalo Library (*.ordalo)">
        <source>Ordalo Library (*.ordalo)</source>
        <translation>Ordalo-Bibliothek (*.ordalo)</translation>
    </message>
    <message id="Ordalo looks for new versions and tells you; it never installs anything by itself.">
        <source>Ordalo looks for new versions and tells you; it never installs anything by itself.</source>
        <translation>Ordalo sucht nach neuen Versionen und sagt Ihnen Bescheid; es installiert nie etwas von selbst.</translation>
    </message>
    <message id="Ordalo quit unexpectedly the last time it ran.">
        <source>Ordalo quit unexpectedly the last time it ran.</source>
        <translation>Ordalo wurde beim letzten Mal unerwartet beendet.</translation>
    </message>
    <message id="Ordalo Report">
        <source>Ordalo Report</source>
        <translation>Ordalo-Bericht</translation>
    </message>
    <message id="Ordalo supports German VAT registration through the third party app Steuerklärung.app.&#10;&#10;Open product homepage?">
        <source>Ordalo supports German VAT registration through the third party app Steuerklärung.app.

Open product homepage?</source>
        <translation>Ordalo unterstützt die Umsatzsteuer-Voranmeldung über das Programm Steuerklärung.app eines anderen Herstellers.

Die Produktseite öffnen?</translation>
    </message>
    <message id="Original">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="Originals">
        <source>Originals</source>
        <translation>Originale</translation>
    </message>
    <message id="Other">
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message id="Others">
        <source>Others</source>
        <translation>Übrige</translation>
    </message>
    <message id="Out of memory">
        <source>Out of memory</source>
        <translation>Nicht genug Arbeitsspeicher</translation>
    </message>
    <message id="Overview">
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message id="Overview stopped.">
        <source>Overview stopped.</source>
        <translation>Übersicht angehalten.</translation>
    </message>
    <message id="P&amp;DF…">
        <source>P&amp;DF…</source>
        <translation>&amp;PDF…</translation>
    </message>
    <message id="Pa&amp;y">
        <source>Pa&amp;y</source>
        <translation>Bezah&amp;len</translation>
    </message>
    <message id="Page %@">
        <source>Page %@</source>
        <translation>Seite %@</translation>
    </message>
    <message id="Pages turn by quarter turns only.">
        <source>Pages turn by quarter turns only.</source>
        <translation>Seiten lassen sich nur um Vierteldrehungen drehen.</translation>
    </message>
    <message id="Paid">
        <source>Paid</source>
        <translation>Bezahlt</translation>
    </message>
    <message id="Paid on Document Date">
        <source>Paid on Document Date</source>
        <translation>Am Dokumentdatum bezahlt</translation>
    </message>
    <message id="Paid Today">
        <source>Paid Today</source>
        <translation>Heute bezahlt</translation>
    </message>
    <message id="Paste">
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message id="Paused">
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message id="Pay">
        <source>Pay</source>
        <translation>Bezahlen</translation>
    </message>
    <message id="Pay with %1">
        <source>Pay with %1</source>
        <translation>Mit %1 bezahlen</translation>
    </message>
    <message id="Payment">
        <source>Payment</source>
        <translation>Zahlung</translation>
    </message>
    <message id="Payment Date">
        <source>Payment Date</source>
        <translation>Zahlungsdatum</translation>
    </message>
    <message id="Payment date">
        <source>Payment date</source>
        <translation>Zahlungsdatum</translation>
    </message>
    <message id="Payment with purpose">
        <source>Payment with purpose</source>
        <translation>Zahlung mit diesem Verwendungszweck</translation>
    </message>
    <message id="PDF corrupt!">
        <source>PDF corrupt!</source>
        <translation>PDF beschädigt!</translation>
    </message>
    <message id="PDF Document">
        <source>PDF Document</source>
        <translation>PDF-Dokument</translation>
    </message>
    <message id="PDF documents (*.pdf)">
        <source>PDF documents (*.pdf)</source>
        <translation>PDF-Dokumente (*.pdf)</translation>
    </message>
    <message id="PDF documents and images (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif *.webp)">
        <source>PDF documents and images (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif *.webp)</source>
        <translation>PDF-Dokumente und Bilder (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif *.webp)</translation>
    </message>
    <message id="Period">
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message id="Please note that feature request are collected and reviewed but not answered individually.">
        <source>Please note that feature request are collected and reviewed but not answered individually.</source>
        <translation>Bitte beachten Sie, dass Funktionswünsche gesammelt und geprüft, aber nicht einzeln beantwortet werden.</translation>
    </message>
    <message id="Please quit ScanSnap Manager app to continue installation.">
        <source>Please quit ScanSnap Manager app to continue installation.</source>
        <translation>Bitte beenden Sie ScanSnap Manager, um die Installation fortzusetzen.</translation>
    </message>
    <message id="Please select one Bank X account:">
        <source>Please select one Bank X account:</source>
        <translation>Bitte wählen Sie ein Bank-X-Konto:</translation>
    </message>
    <message id="Post">
        <source>Post</source>
        <translation>Senden</translation>
    </message>
    <message id="Postive Transparency">
        <source>Postive Transparency</source>
        <translation>Durchlicht positiv</translation>
    </message>
    <message id="Preparing Pages">
        <source>Preparing Pages</source>
        <translation>Seiten werden vorbereitet</translation>
    </message>
    <message id="Preparing pages…">
        <source>Preparing pages…</source>
        <translation>Seiten werden vorbereitet…</translation>
    </message>
    <message id="Print">
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message id="Print Documents Formatted…">
        <source>Print Documents Formatted…</source>
        <translation>Dokumente formatiert drucken…</translation>
    </message>
    <message id="Print Documents…">
        <source>Print Documents…</source>
        <translation>Dokumente drucken…</translation>
    </message>
    <message id="Print the dashboard">
        <source>Print the dashboard</source>
        <translation>Die Übersicht drucken</translation>
    </message>
    <message id="Print…">
        <source>Print…</source>
        <translation>Drucken…</translation>
    </message>
    <message id="Problem">
        <source>Problem</source>
        <translation>Problem</translation>
    </message>
    <message id="Profit:">
        <source>Profit:</source>
        <translation>Gewinn:</translation>
    </message>
    <message id="Put Back">
        <source>Put Back</source>
        <translation>Zurücklegen</translation>
    </message>
    <message id="quarter">
        <source>quarter</source>
        <translation>Quartal</translation>
    </message>
    <message id="Quarter: %@">
        <source>Quarter: %@</source>
        <translation>Quartal: %@</translation>
    </message>
    <message id="Quit">
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message id="QVSettingsBanking">
        <source>QVSettingsBanking</source>
        <translation>Bank</translation>
    </message>
    <message id="QVSettingsExport">
        <source>QVSettingsExport</source>
        <translation>Exportvorlagen</translation>
    </message>
    <message id="QVSettingsFields">
        <source>QVSettingsFields</source>
        <translation>Felder</translation>
    </message>
    <message id="QVSettingsImport">
        <source>QVSettingsImport</source>
        <translation>Import</translation>
    </message>
    <message id="QVSettingsReminders">
        <source>QVSettingsReminders</source>
        <translation>Erinnerungen</translation>
    </message>
    <message id="QVSettingsTrackedFolders">
        <source>QVSettingsTrackedFolders</source>
        <translation>Überwachte Ordner</translation>
    </message>
    <message id="QVSettingsUpdates">
        <source>QVSettingsUpdates</source>
        <translation>Updates</translation>
    </message>
    <message id="Ready to scan.">
        <source>Ready to scan.</source>
        <translation>Bereit zum Scannen.</translation>
    </message>
    <message id="Reanalyze">
        <source>Reanalyze</source>
        <translation>Neu analysieren</translation>
    </message>
    <message id="Reason: %1&#10;&#10;The report holds the version, where the program stopped and the end of its log, with IBANs and mail addresses masked.">
        <source>Reason: %1

The report holds the version, where the program stopped and the end of its log, with IBANs and mail addresses masked.</source>
        <translation>Grund: %1

Der Bericht enthält die Version, die Stelle, an der das Programm angehalten hat, und das Ende seines Protokolls; IBANs und E-Mail-Adressen sind darin unkenntlich gemacht.</translation>
    </message>
    <message id="Recent Imports">
        <source>Recent Imports</source>
        <translation>Neue Importe</translation>
    </message>
    <message id="Recent libraries:">
        <source>Recent libraries:</source>
        <translation>Zuletzt benutzte Bibliotheken:</translation>
    </message>
    <message id="Recognise VAT in documents">
        <source>Recognise VAT in documents</source>
        <translation>Umsatzsteuer in Dokumenten erkennen</translation>
    </message>
    <message id="Recognised">
        <source>Recognised</source>
        <translation>Erkannt</translation>
    </message>
    <message id="Recognised contact">
        <source>Recognised contact</source>
        <translation>Erkannter Kontakt</translation>
    </message>
    <message id="Recognised currency">
        <source>Recognised currency</source>
        <translation>Erkannte Währung</translation>
    </message>
    <message id="Recognised date">
        <source>Recognised date</source>
        <translation>Erkanntes Datum</translation>
    </message>
    <message id="Recognised gross">
        <source>Recognised gross</source>
        <translation>Erkannter Bruttobetrag</translation>
    </message>
    <message id="Recognised iban">
        <source>Recognised iban</source>
        <translation>Erkannte IBAN</translation>
    </message>
    <message id="Recognised pdf">
        <source>Recognised pdf</source>
        <translation>Erkanntes PDF</translation>
    </message>
    <message id="Recognised tax">
        <source>Recognised tax</source>
        <translation>Erkannte Steuer</translation>
    </message>
    <message id="Recognised tokens">
        <source>Recognised tokens</source>
        <translation>Erkannte Merkmale</translation>
    </message>
    <message id="Redo">
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message id="Redo %1">
        <source>Redo %1</source>
        <translation>Wiederholen: %1</translation>
    </message>
    <message id="Reference">
        <source>Reference</source>
        <translation>Referenz</translation>
    </message>
    <message id="Reference Number">
        <source>Reference Number</source>
        <translation>Referenznummer</translation>
    </message>
    <message id="Reference number">
        <source>Reference number</source>
        <translation>Referenznummer</translation>
    </message>
    <message id="Remind me to file my receipts">
        <source>Remind me to file my receipts</source>
        <translation>Mich ans Ablegen meiner Belege erinnern</translation>
    </message>
    <message id="Reminders come at 10:00 as desktop notifications.">
        <source>Reminders come at 10:00 as desktop notifications.</source>
        <translation>Erinnerungen kommen um 10:00 Uhr als Desktop-Benachrichtigungen.</translation>
    </message>
    <message id="Remove">
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message id="Remove page">
        <source>Remove page</source>
        <translation>Seite entfernen</translation>
    </message>
    <message id="Remove PDF document">
        <source>Remove PDF document</source>
        <translation>PDF-Dokument entfernen</translation>
    </message>
    <message id="Remove the PDF document?">
        <source>Remove the PDF document?</source>
        <translation>Das PDF-Dokument entfernen?</translation>
    </message>
    <message id="Remove Tracker">
        <source>Remove Tracker</source>
        <translation>Überwachung beenden</translation>
    </message>
    <message id="Rename">
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message id="Repair">
        <source>Repair</source>
        <translation>Reparieren</translation>
    </message>
    <message id="Report">
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message id="Report title">
        <source>Report title</source>
        <translation>Titel des Berichts</translation>
    </message>
    <message id="Report…">
        <source>Report…</source>
        <translation>Bericht…</translation>
    </message>
    <message id="Rescan">
        <source>Rescan</source>
        <translation>Neu einlesen</translation>
    </message>
    <message id="Reset List">
        <source>Reset List</source>
        <translation>Liste zurücksetzen</translation>
    </message>
    <message id="Resolution:">
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message id="Restore">
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message id="Revenues">
        <source>Revenues</source>
        <translation>Einnahmen</translation>
    </message>
    <message id="Rotate page to the left">
        <source>Rotate page to the left</source>
        <translation>Seite nach links drehen</translation>
    </message>
    <message id="Rotate page to the right">
        <source>Rotate page to the right</source>
        <translation>Seite nach rechts drehen</translation>
    </message>
    <message id="Run">
        <source>Run</source>
        <translation>Ausführen</translation>
    </message>
    <message id="Save as PDF">
        <source>Save as PDF</source>
        <translation>Als PDF speichern</translation>
    </message>
    <message id="Save as PDF…">
        <source>Save as PDF…</source>
        <translation>Als PDF speichern…</translation>
    </message>
    <message id="Save Crash Report">
        <source>Save Crash Report</source>
        <translation>Absturzbericht speichern</translation>
    </message>
    <message id="Save Report">
        <source>Save Report</source>
        <translation>Bericht speichern</translation>
    </message>
    <message id="Save Report…">
        <source>Save Report…</source>
        <translation>Bericht speichern…</translation>
    </message>
    <message id="Save Support Request">
        <source>Save Support Request</source>
        <translation>Supportanfrage speichern</translation>
    </message>
    <message id="Save the dashboard as a PDF document">
        <source>Save the dashboard as a PDF document</source>
        <translation>Die Übersicht als PDF-Dokument speichern</translation>
    </message>
    <message id="Save the request instead and send it yourself.">
        <source>Save the request instead and send it yourself.</source>
        <translation>Speichern Sie die Anfrage stattdessen und senden Sie sie selbst.</translation>
    </message>
    <message id="Save Transfer">
        <source>Save Transfer</source>
        <translation>Überweisung speichern</translation>
    </message>
    <message id="Save…">
        <source>Save…</source>
        <translation>Speichern…</translation>
    </message>
    <message id="Scan">
        <source>Scan</source>
        <translation>Scannen</translation>
    </message>
    <message id="Scan stopped.">
        <source>Scan stopped.</source>
        <translation>Scan angehalten.</translation>
    </message>
    <message id="Scanner cover is open">
        <source>Scanner cover is open</source>
        <translation>Die Abdeckung des Scanners ist offen</translation>
    </message>
    <message id="Scanner returned no data.">
        <source>Scanner returned no data.</source>
        <translation>Der Scanner hat keine Daten geliefert.</translation>
    </message>
    <message id="Scanner:">
        <source>Scanner:</source>
        <translation>Scanner:</translation>
    </message>
    <message id="Scanners">
        <source>Scanners</source>
        <translation>Scanner</translation>
    </message>
    <message id="Scanners cannot be used: %1">
        <source>Scanners cannot be used: %1</source>
        <translation>Scanner können nicht benutzt werden: %1</translation>
    </message>
    <message id="Scanning page %1…">
        <source>Scanning page %1…</source>
        <translation>Seite %1 wird gescannt…</translation>
    </message>
    <message id="Scanning…">
        <source>Scanning…</source>
        <translation>Wird gescannt…</translation>
    </message>
    <message id="Schedule Again">
        <source>Schedule Again</source>
        <translation>Neu planen</translation>
    </message>
    <message id="Search">
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message id="Searches take longer until the index is built.">
        <source>Searches take longer until the index is built.</source>
        <translation>Suchen dauern länger, bis der Index aufgebaut ist.</translation>
    </message>
    <message id="Select All">
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message id="Send %1 to the support yourself; nothing has been sent.">
        <source>Send %1 to the support yourself; nothing has been sent.</source>
        <translation>Senden Sie %1 selbst an den Support; es wurde nichts gesendet.</translation>
    </message>
    <message id="Send by E-Mail…">
        <source>Send by E-Mail…</source>
        <translation>Per E-Mail senden…</translation>
    </message>
    <message id="Send opens your mail program with the request and its attachments in one ZIP file; you send it from there.">
        <source>Send opens your mail program with the request and its attachments in one ZIP file; you send it from there.</source>
        <translation>„Senden“ öffnet Ihr E-Mail-Programm mit der Anfrage und ihren Anhängen in einer ZIP-Datei; von dort senden Sie sie ab.</translation>
    </message>
    <message id="Send Report…">
        <source>Send Report…</source>
        <translation>Bericht senden…</translation>
    </message>
    <message id="Send to Ordalo: %1">
        <source>Send to Ordalo: %1</source>
        <translation>An Ordalo senden: %1</translation>
    </message>
    <message id="Sender">
        <source>Sender</source>
        <translation>Absender</translation>
    </message>
    <message id="Send…">
        <source>Send…</source>
        <translation>Senden…</translation>
    </message>
    <message id="SEPA Setup">
        <source>SEPA Setup</source>
        <translation>SEPA einrichten</translation>
    </message>
    <message id="Separate rates with commas. Without rates, the rates of your country are used.">
        <source>Separate rates with commas. Without rates, the rates of your country are used.</source>
        <translation>Trennen Sie die Sätze mit Kommas. Ohne Angabe gelten die Sätze Ihres Landes.</translation>
    </message>
    <message id="Set Amount">
        <source>Set Amount</source>
        <translation>Als Betrag setzen</translation>
    </message>
    <message id="Set Date">
        <source>Set Date</source>
        <translation>Als Datum setzen</translation>
    </message>
    <message id="Set selection as contact">
        <source>Set selection as contact</source>
        <translation>Auswahl als Kontakt setzen</translation>
    </message>
    <message id="Set selection as reference">
        <source>Set selection as reference</source>
        <translation>Auswahl als Referenz setzen</translation>
    </message>
    <message id="Set selection as title">
        <source>Set selection as title</source>
        <translation>Auswahl als Titel setzen</translation>
    </message>
    <message id="Set Tax as %@%%">
        <source>Set Tax as %@%%</source>
        <translation>Als Steuer zu %@ %% setzen</translation>
    </message>
    <message id="Set tax at %1%">
        <source>Set tax at %1%</source>
        <translation>Steuer zu %1 % setzen</translation>
    </message>
    <message id="Share">
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message id="Short: %@">
        <source>Short: %@</source>
        <translation>Kurz: %@</translation>
    </message>
    <message id="Show">
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message id="Show as List">
        <source>Show as List</source>
        <translation>Als Liste zeigen</translation>
    </message>
    <message id="Show as Table">
        <source>Show as Table</source>
        <translation>Als Tabelle zeigen</translation>
    </message>
    <message id="Show Imported File in Folder">
        <source>Show Imported File in Folder</source>
        <translation>Importierte Datei im Ordner zeigen</translation>
    </message>
    <message id="Show in Folder">
        <source>Show in Folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message id="Show Original in Folder">
        <source>Show Original in Folder</source>
        <translation>Original im Ordner zeigen</translation>
    </message>
    <message id="Show Skipped Duplicate">
        <source>Show Skipped Duplicate</source>
        <translation>Übersprungenes Duplikat zeigen</translation>
    </message>
    <message id="Show the window title">
        <source>Show the window title</source>
        <translation>Fenstertitel anzeigen</translation>
    </message>
    <message id="Sidebar">
        <source>Sidebar</source>
        <translation>Seitenleiste</translation>
    </message>
    <message id="Single Page">
        <source>Single Page</source>
        <translation>Einzelne Seite</translation>
    </message>
    <message id="Single Page Continuous">
        <source>Single Page Continuous</source>
        <translation>Einzelne Seiten fortlaufend</translation>
    </message>
    <message id="Skip">
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message id="Some documents need a look">
        <source>Some documents need a look</source>
        <translation>Einige Dokumente sollten Sie prüfen</translation>
    </message>
    <message id="Sorry, something went wrong creating the ZIP file">
        <source>Sorry, something went wrong creating the ZIP file</source>
        <translation>Beim Anlegen der ZIP-Datei ist leider etwas schiefgegangen</translation>
    </message>
    <message id="Sort By">
        <source>Sort By</source>
        <translation>Sortieren nach</translation>
    </message>
    <message id="Source:">
        <source>Source:</source>
        <translation>Quelle:</translation>
    </message>
    <message id="Spreadsheet (XLSX)">
        <source>Spreadsheet (XLSX)</source>
        <translation>Tabelle (XLSX)</translation>
    </message>
    <message id="Star">
        <source>Star</source>
        <translation>Mit Stern markieren</translation>
    </message>
    <message id="Star a document to keep it here.">
        <source>Star a document to keep it here.</source>
        <translation>Markieren Sie ein Dokument mit einem Stern, um es hier zu haben.</translation>
    </message>
    <message id="Starred">
        <source>Starred</source>
        <translation>Markiert</translation>
    </message>
    <message id="Start">
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message id="Stop">
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message id="stopped">
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message id="Stopping the backup of the library…">
        <source>Stopping the backup of the library…</source>
        <translation>Die Sicherung der Bibliothek wird abgebrochen…</translation>
    </message>
    <message id="Stopping the imports…">
        <source>Stopping the imports…</source>
        <translation>Die Importe werden angehalten…</translation>
    </message>
    <message id="Stopping…">
        <source>Stopping…</source>
        <translation>Wird angehalten…</translation>
    </message>
    <message id="Stops the open of the library (Esc)">
        <source>Stops the open of the library (Esc)</source>
        <translation>Bricht das Öffnen der Bibliothek ab (Esc)</translation>
    </message>
    <message id="Subject:">
        <source>Subject:</source>
        <translation>Betreff:</translation>
    </message>
    <message id="Subtotal">
        <source>Subtotal</source>
        <translation>Netto</translation>
    </message>
    <message id="Sum (%1) is bigger than the tax value of the biggest tax rate (%2)!">
        <source>Sum (%1) is bigger than the tax value of the biggest tax rate (%2)!</source>
        <translation>Die Summe (%1) ist größer als die Steuer zum höchsten Steuersatz (%2)!</translation>
    </message>
    <message id="Sum (%1) is bigger than the tax value of the tax rate of %2% (%3)!">
        <source>Sum (%1) is bigger than the tax value of the tax rate of %2% (%3)!</source>
        <translation>Die Summe (%1) ist größer als die Steuer zum Satz von %2 % (%3)!</translation>
    </message>
    <message id="Sum of details (%1) is bigger than the sum entered!">
        <source>Sum of details (%1) is bigger than the sum entered!</source>
        <translation>Die Summe der Einzelwerte (%1) ist größer als die eingegebene Summe!</translation>
    </message>
    <message id="Sum row">
        <source>Sum row</source>
        <translation>Summenzeile</translation>
    </message>
    <message id="Sum: income minus expenses">
        <source>Sum: income minus expenses</source>
        <translation>Summe: Einnahmen minus Ausgaben</translation>
    </message>
    <message id="Support Request">
        <source>Support Request</source>
        <translation>Supportanfrage</translation>
    </message>
    <message id="Support Request…">
        <source>Support Request…</source>
        <translation>Supportanfrage…</translation>
    </message>
    <message id="Symbol: %@">
        <source>Symbol: %@</source>
        <translation>Symbol: %@</translation>
    </message>
    <message id="T&amp;itle">
        <source>T&amp;itle</source>
        <translation>T&amp;itel</translation>
    </message>
    <message id="Tag">
        <source>Tag</source>
        <translation>Schlagwort</translation>
    </message>
    <message id="Tags">
        <source>Tags</source>
        <translation>Schlagwörter</translation>
    </message>
    <message id="Tax">
        <source>Tax</source>
        <translation>Steuer</translation>
    </message>
    <message id="Tax %@%%">
        <source>Tax %@%%</source>
        <translation>Steuer %@ %%</translation>
    </message>
    <message id="Tax at %1%">
        <source>Tax at %1%</source>
        <translation>Steuer zu %1 %</translation>
    </message>
    <message id="Tax by rate">
        <source>Tax by rate</source>
        <translation>Steuer nach Satz</translation>
    </message>
    <message id="Tax in %1">
        <source>Tax in %1</source>
        <translation>Steuer in %1</translation>
    </message>
    <message id="Tax in %@">
        <source>Tax in %@</source>
        <translation>Steuer in %@</translation>
    </message>
    <message id="Tax the whole gross at this rate">
        <source>Tax the whole gross at this rate</source>
        <translation>Den ganzen Bruttobetrag mit diesem Satz versteuern</translation>
    </message>
    <message id="Tax values">
        <source>Tax values</source>
        <translation>Steuerwerte</translation>
    </message>
    <message id="Template">
        <source>Template</source>
        <translation>Vorlage</translation>
    </message>
    <message id="Templates…">
        <source>Templates…</source>
        <translation>Vorlagen…</translation>
    </message>
    <message id="Test Reminder">
        <source>Test Reminder</source>
        <translation>Erinnerung testen</translation>
    </message>
    <message id="Text recognition (OCR) did fail, very likely due to a timeout">
        <source>Text recognition (OCR) did fail, very likely due to a timeout</source>
        <translation>Die Texterkennung (OCR) ist fehlgeschlagen, sehr wahrscheinlich wegen einer Zeitüberschreitung</translation>
    </message>
    <message id="The %n documents are already in this library." numerus="yes">
        <source>The %n documents are already in this library.</source>
        <translation>
            <numerusform>Das Dokument ist schon in dieser Bibliothek.</numerusform>
            <numerusform>Die %n Dokumente sind schon in dieser Bibliothek.</numerusform>
        </translation>
    </message>
    <message id="The %n pages scanned before are kept." numerus="yes">
        <source>The %n pages scanned before are kept.</source>
        <translation>
            <numerusform>Die zuvor gescannte Seite bleibt erhalten.</numerusform>
            <numerusform>Die %n zuvor gescannten Seiten bleiben erhalten.</numerusform>
        </translation>
    </message>
    <message id="The %n selected documents will be exported." numerus="yes">
        <source>The %n selected documents will be exported.</source>
        <translation>
            <numerusform>Das ausgewählte Dokument wird exportiert.</numerusform>
            <numerusform>Die %n ausgewählten Dokumente werden exportiert.</numerusform>
        </translation>
    </message>
    <message id="The %n stored files the recovered data does not name are brought back as documents and analysed again; none is deleted." numerus="yes">
        <source>The %n stored files the recovered data does not name are brought back as documents and analysed again; none is deleted.</source>
        <translation>
            <numerusform>Die eine gespeicherte Datei, die die wiederhergestellten Daten nicht nennen, wird als Dokument zurückgeholt und neu analysiert; sie wird nicht gelöscht.</numerusform>
            <numerusform>Die %n gespeicherten Dateien, die die wiederhergestellten Daten nicht nennen, werden als Dokumente zurückgeholt und neu analysiert; keine wird gelöscht.</numerusform>
        </translation>
    </message>
    <message id="The amount cannot be negative.">
        <source>The amount cannot be negative.</source>
        <translation>Der Betrag kann nicht negativ sein.</translation>
    </message>
    <message id="The amount is no number: %1">
        <source>The amount is no number: %1</source>
        <translation>Der Betrag ist keine Zahl: %1</translation>
    </message>
    <message id="The amount “%1” of a tax line is not a number.">
        <source>The amount “%1” of a tax line is not a number.</source>
        <translation>Der Betrag „%1“ einer Steuerzeile ist keine Zahl.</translation>
    </message>
    <message id="The archive cannot be moved to %1">
        <source>The archive cannot be moved to %1</source>
        <translation>Das Archiv kann nicht nach %1 bewegt werden</translation>
    </message>
    <message id="The archive holds no name template.">
        <source>The archive holds no name template.</source>
        <translation>Das Archiv enthält keine Namensvorlage.</translation>
    </message>
    <message id="The attachment %1 could not be written.">
        <source>The attachment %1 could not be written.</source>
        <translation>Der Anhang %1 konnte nicht geschrieben werden.</translation>
    </message>
    <message id="The attachments and system facts are in %1.">
        <source>The attachments and system facts are in %1.</source>
        <translation>Die Anhänge und Systemangaben liegen in %1.</translation>
    </message>
    <message id="The backup could not be used">
        <source>The backup could not be used</source>
        <translation>Die Sicherung konnte nicht verwendet werden</translation>
    </message>
    <message id="The backup of %1 holds %n documents; changes made since then are missing from it." numerus="yes">
        <source>The backup of %1 holds %n documents; changes made since then are missing from it.</source>
        <translation>
            <numerusform>Die Sicherung vom %1 enthält %n Dokument; seitdem gemachte Änderungen fehlen darin.</numerusform>
            <numerusform>Die Sicherung vom %1 enthält %n Dokumente; seitdem gemachte Änderungen fehlen darin.</numerusform>
        </translation>
    </message>
    <message id="The backup of %1 is damaged, so it was not put in place; nothing was changed. Choose again without it.">
        <source>The backup of %1 is damaged, so it was not put in place; nothing was changed. Choose again without it.</source>
        <translation>Die Sicherung vom %1 ist beschädigt und wurde daher nicht eingesetzt; nichts wurde geändert. Wählen Sie erneut ohne sie.</translation>
    </message>
    <message id="The banking application could not be opened">
        <source>The banking application could not be opened</source>
        <translation>Das Bankprogramm konnte nicht geöffnet werden</translation>
    </message>
    <message id="The binary property list has a broken trailer.">
        <source>The binary property list has a broken trailer.</source>
        <translation>Die binäre Property-Liste hat einen beschädigten Trailer.</translation>
    </message>
    <message id="The binary property list is damaged.">
        <source>The binary property list is damaged.</source>
        <translation>Die binäre Property-Liste ist beschädigt.</translation>
    </message>
    <message id="The binary property list is truncated.">
        <source>The binary property list is truncated.</source>
        <translation>Die binäre Property-Liste ist abgeschnitten.</translation>
    </message>
    <message id="The chosen database could not be put in place. Please contact support.">
        <source>The chosen database could not be put in place. Please contact support.</source>
        <translation>Die gewählte Datenbank konnte nicht eingesetzt werden. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message id="The class &quot;%1&quot; is not registered for archiving.">
        <source>The class &quot;%1&quot; is not registered for archiving.</source>
        <translation>Die Klasse „%1“ ist nicht zum Archivieren registriert.</translation>
    </message>
    <message id="The clipboard holds no documents, invoices, transactions, files or web addresses.">
        <source>The clipboard holds no documents, invoices, transactions, files or web addresses.</source>
        <translation>Die Zwischenablage enthält keine Dokumente, Rechnungen, Umsätze, Dateien oder Webadressen.</translation>
    </message>
    <message id="The damaged files were kept in the library folder; Cancel leaves the library closed and offers the choice again at the next open.">
        <source>The damaged files were kept in the library folder; Cancel leaves the library closed and offers the choice again at the next open.</source>
        <translation>Die beschädigten Dateien wurden im Bibliotheksordner aufbewahrt; mit „Abbrechen“ bleibt die Bibliothek geschlossen, und die Wahl wird beim nächsten Öffnen erneut angeboten.</translation>
    </message>
    <message id="The dashboard could not be printed.">
        <source>The dashboard could not be printed.</source>
        <translation>Die Übersicht konnte nicht gedruckt werden.</translation>
    </message>
    <message id="The dashboard has not finished loading.">
        <source>The dashboard has not finished loading.</source>
        <translation>Die Übersicht ist noch nicht fertig geladen.</translation>
    </message>
    <message id="The dashboard was saved">
        <source>The dashboard was saved</source>
        <translation>Die Übersicht wurde gespeichert</translation>
    </message>
    <message id="The data holds more than texts and tokens.">
        <source>The data holds more than texts and tokens.</source>
        <translation>Die Daten enthalten mehr als Texte und Platzhalter.</translation>
    </message>
    <message id="The data is no mail message.">
        <source>The data is no mail message.</source>
        <translation>Die Daten sind keine E-Mail.</translation>
    </message>
    <message id="The data is no PDF document.">
        <source>The data is no PDF document.</source>
        <translation>Die Daten sind kein PDF-Dokument.</translation>
    </message>
    <message id="The data is no PDF document: %1">
        <source>The data is no PDF document: %1</source>
        <translation>Die Daten sind kein PDF-Dokument: %1</translation>
    </message>
    <message id="The data is not a keyed archive.">
        <source>The data is not a keyed archive.</source>
        <translation>Die Daten sind kein Archiv.</translation>
    </message>
    <message id="The data is not a property list.">
        <source>The data is not a property list.</source>
        <translation>Die Daten sind keine Property-Liste.</translation>
    </message>
    <message id="The data is not a property list: %1">
        <source>The data is not a property list: %1</source>
        <translation>Die Daten sind keine Property-Liste: %1</translation>
    </message>
    <message id="The database of this library is missing">
        <source>The database of this library is missing</source>
        <translation>Die Datenbank dieser Bibliothek fehlt</translation>
    </message>
    <message id="The database was restored from a backup">
        <source>The database was restored from a backup</source>
        <translation>Die Datenbank wurde aus einer Sicherung wiederhergestellt</translation>
    </message>
    <message id="The date %1 lies outside the range of a property list.">
        <source>The date %1 lies outside the range of a property list.</source>
        <translation>Das Datum %1 liegt außerhalb des Bereichs einer Property-Liste.</translation>
    </message>
    <message id="The debitor IBAN of the banking settings is not valid.">
        <source>The debitor IBAN of the banking settings is not valid.</source>
        <translation>Die IBAN des Auftraggebers in den Bankeinstellungen ist ungültig.</translation>
    </message>
    <message id="The document %1 could not be read.">
        <source>The document %1 could not be read.</source>
        <translation>Das Dokument %1 konnte nicht gelesen werden.</translation>
    </message>
    <message id="The document feeder is empty. Put the pages in and scan again.">
        <source>The document feeder is empty. Put the pages in and scan again.</source>
        <translation>Der Dokumenteinzug ist leer. Legen Sie die Seiten ein und scannen Sie erneut.</translation>
    </message>
    <message id="The document feeder makes no overview.">
        <source>The document feeder makes no overview.</source>
        <translation>Der Dokumenteinzug macht keine Übersicht.</translation>
    </message>
    <message id="The document feeder scans every page in it.">
        <source>The document feeder scans every page in it.</source>
        <translation>Der Dokumenteinzug scannt jede eingelegte Seite.</translation>
    </message>
    <message id="The document has no stored PDF document.">
        <source>The document has no stored PDF document.</source>
        <translation>Das Dokument hat kein gespeichertes PDF-Dokument.</translation>
    </message>
    <message id="The document has no stored PDF to analyse">
        <source>The document has no stored PDF to analyse</source>
        <translation>Das Dokument hat kein gespeichertes PDF, das analysiert werden könnte</translation>
    </message>
    <message id="The document is gone.">
        <source>The document is gone.</source>
        <translation>Das Dokument gibt es nicht mehr.</translation>
    </message>
    <message id="The document is in no library.">
        <source>The document is in no library.</source>
        <translation>Das Dokument gehört zu keiner Bibliothek.</translation>
    </message>
    <message id="The document stays in the library without its file and without the values found in it.">
        <source>The document stays in the library without its file and without the values found in it.</source>
        <translation>Das Dokument bleibt in der Bibliothek, ohne seine Datei und ohne die darin gefundenen Werte.</translation>
    </message>
    <message id="The documents cannot be written as JSON">
        <source>The documents cannot be written as JSON</source>
        <translation>Die Dokumente können nicht als JSON geschrieben werden</translation>
    </message>
    <message id="The download of %1 failed with HTTP status %2">
        <source>The download of %1 failed with HTTP status %2</source>
        <translation>Der Download von %1 ist mit dem HTTP-Status %2 fehlgeschlagen</translation>
    </message>
    <message id="The download of %1 failed: %2">
        <source>The download of %1 failed: %2</source>
        <translation>Der Download von %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message id="The download of %1 is empty">
        <source>The download of %1 is empty</source>
        <translation>Der Download von %1 ist leer</translation>
    </message>
    <message id="The download of %1 is larger than %2 MB">
        <source>The download of %1 is larger than %2 MB</source>
        <translation>Der Download von %1 ist größer als %2 MB</translation>
    </message>
    <message id="The download of %1 took longer than %2 seconds">
        <source>The download of %1 took longer than %2 seconds</source>
        <translation>Der Download von %1 hat länger als %2 Sekunden gedauert</translation>
    </message>
    <message id="The download of %1 was redirected to the less safe %2">
        <source>The download of %1 was redirected to the less safe %2</source>
        <translation>Der Download von %1 wurde auf das weniger sichere %2 umgeleitet</translation>
    </message>
    <message id="The download of %1 was redirected too often">
        <source>The download of %1 was redirected too often</source>
        <translation>Der Download von %1 wurde zu oft umgeleitet</translation>
    </message>
    <message id="The download of %1 was stopped">
        <source>The download of %1 was stopped</source>
        <translation>Der Download von %1 wurde abgebrochen</translation>
    </message>
    <message id="The edited PDF document cannot be stored: %1">
        <source>The edited PDF document cannot be stored: %1</source>
        <translation>Das bearbeitete PDF-Dokument kann nicht gespeichert werden: %1</translation>
    </message>
    <message id="The edited PDF document has no place in the library.">
        <source>The edited PDF document has no place in the library.</source>
        <translation>Das bearbeitete PDF-Dokument hat keinen Platz in der Bibliothek.</translation>
    </message>
    <message id="The export is incomplete.">
        <source>The export is incomplete.</source>
        <translation>Der Export ist unvollständig.</translation>
    </message>
    <message id="The export stays in %1">
        <source>The export stays in %1</source>
        <translation>Der Export bleibt in %1</translation>
    </message>
    <message id="The feed address “%1” is no web address.">
        <source>The feed address “%1” is no web address.</source>
        <translation>Die Feed-Adresse „%1“ ist keine Webadresse.</translation>
    </message>
    <message id="The file %1 could not be opened.">
        <source>The file %1 could not be opened.</source>
        <translation>Die Datei %1 ließ sich nicht öffnen.</translation>
    </message>
    <message id="The file %1 does not exist.">
        <source>The file %1 does not exist.</source>
        <translation>Die Datei %1 existiert nicht.</translation>
    </message>
    <message id="The file %1 is already there.">
        <source>The file %1 is already there.</source>
        <translation>Die Datei %1 ist schon vorhanden.</translation>
    </message>
    <message id="The file cannot be read: %1">
        <source>The file cannot be read: %1</source>
        <translation>Die Datei kann nicht gelesen werden: %1</translation>
    </message>
    <message id="The file could not be stored in the library: %1">
        <source>The file could not be stored in the library: %1</source>
        <translation>Die Datei konnte nicht in der Bibliothek gespeichert werden: %1</translation>
    </message>
    <message id="The file is a database of another kind (%1).">
        <source>The file is a database of another kind (%1).</source>
        <translation>Die Datei ist eine Datenbank anderer Art (%1).</translation>
    </message>
    <message id="The file is empty.">
        <source>The file is empty.</source>
        <translation>Die Datei ist leer.</translation>
    </message>
    <message id="The file “%1” cannot be read.">
        <source>The file “%1” cannot be read.</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message id="The file “%1” cannot be read: %2">
        <source>The file “%1” cannot be read: %2</source>
        <translation>Die Datei „%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message id="the first day of the period">
        <source>the first day of the period</source>
        <translation>ersten Tag des Zeitraums</translation>
    </message>
    <message id="The folder %1 could not be created.">
        <source>The folder %1 could not be created.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message id="The folder %1 could not be made.">
        <source>The folder %1 could not be made.</source>
        <translation>Der Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message id="The folder cannot be made">
        <source>The folder cannot be made</source>
        <translation>Der Ordner kann nicht angelegt werden</translation>
    </message>
    <message id="The folder could not be shown">
        <source>The folder could not be shown</source>
        <translation>Der Ordner ließ sich nicht zeigen</translation>
    </message>
    <message id="The folder for scanned pages cannot be made.">
        <source>The folder for scanned pages cannot be made.</source>
        <translation>Der Ordner für gescannte Seiten kann nicht angelegt werden.</translation>
    </message>
    <message id="The gross amount in the document's currency, never negative; with the pointer on an amount in the PDF, a click sets it (Alt+click sets the tax)">
        <source>The gross amount in the document's currency, never negative; with the pointer on an amount in the PDF, a click sets it (Alt+click sets the tax)</source>
        <translation>Der Bruttobetrag in der Währung des Dokuments, nie negativ; mit dem Zeiger auf einem Betrag im PDF setzt ihn ein Klick (Alt+Klick setzt die Steuer)</translation>
    </message>
    <message id="The gross cannot be negative; for an income tick “%1”.">
        <source>The gross cannot be negative; for an income tick “%1”.</source>
        <translation>Der Bruttobetrag kann nicht negativ sein; für eine Einnahme kreuzen Sie „%1“ an.</translation>
    </message>
    <message id="The gross in the library currency; typing it sets the exchange rate by hand">
        <source>The gross in the library currency; typing it sets the exchange rate by hand</source>
        <translation>Der Bruttobetrag in der Bibliothekswährung; wer ihn eingibt, setzt den Wechselkurs von Hand</translation>
    </message>
    <message id="The host of %1 cannot be found: %2">
        <source>The host of %1 cannot be found: %2</source>
        <translation>Der Server von %1 ist nicht zu finden: %2</translation>
    </message>
    <message id="The IBAN is required to generate a SEPA XML transaction request.">
        <source>The IBAN is required to generate a SEPA XML transaction request.</source>
        <translation>Für einen SEPA-XML-Überweisungsauftrag wird die IBAN gebraucht.</translation>
    </message>
    <message id="The IBAN the transfer goes to; empty: the one shown in grey">
        <source>The IBAN the transfer goes to; empty: the one shown in grey</source>
        <translation>Die IBAN, an die überwiesen wird; leer: die grau angezeigte</translation>
    </message>
    <message id="The IBAN to pay to is not valid.">
        <source>The IBAN to pay to is not valid.</source>
        <translation>Die IBAN des Empfängers ist ungültig.</translation>
    </message>
    <message id="The image cannot be read.">
        <source>The image cannot be read.</source>
        <translation>Das Bild kann nicht gelesen werden.</translation>
    </message>
    <message id="The image could not be read: %1">
        <source>The image could not be read: %1</source>
        <translation>Das Bild konnte nicht gelesen werden: %1</translation>
    </message>
    <message id="The image is too large for text recognition (%L1 × %L2 pixels).">
        <source>The image is too large for text recognition (%L1 × %L2 pixels).</source>
        <translation>Das Bild ist für die Texterkennung zu groß (%L1 × %L2 Pixel).</translation>
    </message>
    <message id="The import list holds no list of invoices: %1">
        <source>The import list holds no list of invoices: %1</source>
        <translation>Die Importliste enthält keine Liste von Rechnungen: %1</translation>
    </message>
    <message id="The import list “%1” could not be imported.">
        <source>The import list “%1” could not be imported.</source>
        <translation>Die Importliste „%1“ konnte nicht importiert werden.</translation>
    </message>
    <message id="The import package cannot be made at %1.">
        <source>The import package cannot be made at %1.</source>
        <translation>Das Importpaket kann nicht in %1 angelegt werden.</translation>
    </message>
    <message id="The import package cannot be moved into place at %1.">
        <source>The import package cannot be moved into place at %1.</source>
        <translation>Das Importpaket kann nicht an seinen Platz %1 bewegt werden.</translation>
    </message>
    <message id="The import package's Info.plist cannot be written: %1">
        <source>The import package's Info.plist cannot be written: %1</source>
        <translation>Die Info.plist des Importpakets kann nicht geschrieben werden: %1</translation>
    </message>
    <message id="The invoice's PDF could not be stored in the library">
        <source>The invoice's PDF could not be stored in the library</source>
        <translation>Das PDF der Rechnung konnte nicht in der Bibliothek gespeichert werden</translation>
    </message>
    <message id="The item could not be moved to the trash: %1">
        <source>The item could not be moved to the trash: %1</source>
        <translation>Das Objekt konnte nicht in den Papierkorb gelegt werden: %1</translation>
    </message>
    <message id="The item did not arrive in the trash.">
        <source>The item did not arrive in the trash.</source>
        <translation>Das Objekt ist nicht im Papierkorb angekommen.</translation>
    </message>
    <message id="The item is in the trash already.">
        <source>The item is in the trash already.</source>
        <translation>Das Objekt liegt schon im Papierkorb.</translation>
    </message>
    <message id="The key that protects the list of running imports cannot be read (%1: %2). Files still being imported when Ordalo quits or stops unexpectedly are not imported again when the library opens next.">
        <source>The key that protects the list of running imports cannot be read (%1: %2). Files still being imported when Ordalo quits or stops unexpectedly are not imported again when the library opens next.</source>
        <translation>Der Schlüssel, der die Liste der laufenden Importe schützt, kann nicht gelesen werden (%1: %2). Dateien, die noch importiert werden, wenn Ordalo beendet wird oder unerwartet stoppt, werden beim nächsten Öffnen der Bibliothek nicht erneut importiert.</translation>
    </message>
    <message id="The keyed archive expands to more than %1 values.">
        <source>The keyed archive expands to more than %1 values.</source>
        <translation>Das Archiv entfaltet sich zu mehr als %1 Werten.</translation>
    </message>
    <message id="The keyed archive has no root object.">
        <source>The keyed archive has no root object.</source>
        <translation>Das Archiv hat kein Wurzelobjekt.</translation>
    </message>
    <message id="The keyed archive holds %1 where an integer belongs (&quot;%2&quot;).">
        <source>The keyed archive holds %1 where an integer belongs (&quot;%2&quot;).</source>
        <translation>Das Archiv enthält %1, wo eine ganze Zahl stehen muss („%2“).</translation>
    </message>
    <message id="The keyed archive holds a broken decimal number.">
        <source>The keyed archive holds a broken decimal number.</source>
        <translation>Das Archiv enthält eine beschädigte Dezimalzahl.</translation>
    </message>
    <message id="The keyed archive holds a collection without its items.">
        <source>The keyed archive holds a collection without its items.</source>
        <translation>Das Archiv enthält eine Sammlung ohne ihre Elemente.</translation>
    </message>
    <message id="The keyed archive holds a date out of range.">
        <source>The keyed archive holds a date out of range.</source>
        <translation>Das Archiv enthält ein Datum außerhalb des gültigen Bereichs.</translation>
    </message>
    <message id="The keyed archive holds a dictionary key that is no text.">
        <source>The keyed archive holds a dictionary key that is no text.</source>
        <translation>Das Archiv enthält einen Schlüssel eines Dictionarys, der kein Text ist.</translation>
    </message>
    <message id="The keyed archive holds a dictionary with unpaired keys.">
        <source>The keyed archive holds a dictionary with unpaired keys.</source>
        <translation>Das Archiv enthält ein Dictionary mit Schlüsseln ohne Wert.</translation>
    </message>
    <message id="The keyed archive holds a reference in place of an object.">
        <source>The keyed archive holds a reference in place of an object.</source>
        <translation>Das Archiv enthält einen Verweis, wo ein Objekt stehen muss.</translation>
    </message>
    <message id="The keyed archive holds a value where a reference belongs.">
        <source>The keyed archive holds a value where a reference belongs.</source>
        <translation>Das Archiv enthält einen Wert, wo ein Verweis stehen muss.</translation>
    </message>
    <message id="The keyed archive holds an empty collection member.">
        <source>The keyed archive holds an empty collection member.</source>
        <translation>Das Archiv enthält ein leeres Element einer Sammlung.</translation>
    </message>
    <message id="The keyed archive holds an object of the class &quot;%1&quot;, not allowed here.">
        <source>The keyed archive holds an object of the class &quot;%1&quot;, not allowed here.</source>
        <translation>Das Archiv enthält ein Objekt der Klasse „%1“, die hier nicht erlaubt ist.</translation>
    </message>
    <message id="The keyed archive holds an object of the unknown class &quot;%1&quot;.">
        <source>The keyed archive holds an object of the unknown class &quot;%1&quot;.</source>
        <translation>Das Archiv enthält ein Objekt der unbekannten Klasse „%1“.</translation>
    </message>
    <message id="The keyed archive holds an object without a class.">
        <source>The keyed archive holds an object without a class.</source>
        <translation>Das Archiv enthält ein Objekt ohne Klasse.</translation>
    </message>
    <message id="The keyed archive is nested too deeply or refers to itself.">
        <source>The keyed archive is nested too deeply or refers to itself.</source>
        <translation>Das Archiv ist zu tief verschachtelt oder verweist auf sich selbst.</translation>
    </message>
    <message id="The keyed archive refers to a missing object.">
        <source>The keyed archive refers to a missing object.</source>
        <translation>Das Archiv verweist auf ein fehlendes Objekt.</translation>
    </message>
    <message id="the last day of the period">
        <source>the last day of the period</source>
        <translation>letzten Tag des Zeitraums</translation>
    </message>
    <message id="The library %1 cannot be locked: %2">
        <source>The library %1 cannot be locked: %2</source>
        <translation>Die Bibliothek %1 kann nicht gesperrt werden: %2</translation>
    </message>
    <message id="The library %1 cannot be opened: &quot;%2&quot; inside it is a folder, not a file.">
        <source>The library %1 cannot be opened: &quot;%2&quot; inside it is a folder, not a file.</source>
        <translation>Die Bibliothek %1 kann nicht geöffnet werden: „%2“ darin ist ein Ordner, keine Datei.</translation>
    </message>
    <message id="The library %1 cannot be opened: &quot;%2&quot; inside it is a file, not a folder.">
        <source>The library %1 cannot be opened: &quot;%2&quot; inside it is a file, not a folder.</source>
        <translation>Die Bibliothek %1 kann nicht geöffnet werden: „%2“ darin ist eine Datei, kein Ordner.</translation>
    </message>
    <message id="The library %1 cannot be opened: &quot;%2&quot; inside it is neither a file nor a folder.">
        <source>The library %1 cannot be opened: &quot;%2&quot; inside it is neither a file nor a folder.</source>
        <translation>Die Bibliothek %1 kann nicht geöffnet werden: „%2“ darin ist weder eine Datei noch ein Ordner.</translation>
    </message>
    <message id="The library holds links that are not its own">
        <source>The library holds links that are not its own</source>
        <translation>Die Bibliothek enthält Verknüpfungen, die nicht zu ihr gehören</translation>
    </message>
    <message id="The folder “%1” of the stored files holds %n symbolic links, which are no files of the library: %2. They were neither followed nor moved." numerus="yes">
        <source>The folder “%1” of the stored files holds %n symbolic links, which are no files of the library: %2. They were neither followed nor moved.</source>
        <translation>
            <numerusform>Der Ordner „%1“ der gespeicherten Dateien enthält %n symbolischen Link, der keine Datei der Bibliothek ist: %2. Er wurde weder verfolgt noch verschoben.</numerusform>
            <numerusform>Der Ordner „%1“ der gespeicherten Dateien enthält %n symbolische Links, die keine Dateien der Bibliothek sind: %2. Sie wurden weder verfolgt noch verschoben.</numerusform>
        </translation>
    </message>
    <message id="The library %1 cannot be opened: &quot;%2&quot; inside it is a symbolic link.">
        <source>The library %1 cannot be opened: &quot;%2&quot; inside it is a symbolic link.</source>
        <translation>Die Bibliothek %1 kann nicht geöffnet werden: „%2“ darin ist ein symbolischer Link.</translation>
    </message>
    <message id="The library %1 cannot be opened: %2">
        <source>The library %1 cannot be opened: %2</source>
        <translation>Die Bibliothek %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message id="The library %1 could not be opened.">
        <source>The library %1 could not be opened.</source>
        <translation>Die Bibliothek %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message id="The library %1 does not exist.">
        <source>The library %1 does not exist.</source>
        <translation>Die Bibliothek %1 gibt es nicht.</translation>
    </message>
    <message id="The library %1 is already open in another program.">
        <source>The library %1 is already open in another program.</source>
        <translation>Die Bibliothek %1 ist bereits in einem anderen Programm geöffnet.</translation>
    </message>
    <message id="The library %1 is open in another program and cannot be replaced.">
        <source>The library %1 is open in another program and cannot be replaced.</source>
        <translation>Die Bibliothek %1 ist in einem anderen Programm geöffnet und kann nicht ersetzt werden.</translation>
    </message>
    <message id="The library could not be opened: %@">
        <source>The library could not be opened: %@</source>
        <translation>Die Bibliothek konnte nicht geöffnet werden: %@</translation>
    </message>
    <message id="The library could not be saved: %1">
        <source>The library could not be saved: %1</source>
        <translation>Die Bibliothek konnte nicht gespeichert werden: %1</translation>
    </message>
    <message id="The library could not be saved; the document is not in it yet">
        <source>The library could not be saved; the document is not in it yet</source>
        <translation>Die Bibliothek konnte nicht gespeichert werden; das Dokument ist noch nicht darin</translation>
    </message>
    <message id="The library was moved or renamed while it was open, and %1 no longer holds it. Nothing more is stored in it until it is opened where it is now.">
        <source>The library was moved or renamed while it was open, and %1 no longer holds it. Nothing more is stored in it until it is opened where it is now.</source>
        <translation>Die Bibliothek wurde verschoben oder umbenannt, während sie geöffnet war, und %1 enthält sie nicht mehr. Bis sie dort geöffnet wird, wo sie jetzt liegt, wird nichts mehr in ihr gespeichert.</translation>
    </message>
    <message id="The library has no folder to store files in">
        <source>The library has no folder to store files in</source>
        <translation>Die Bibliothek hat keinen Ordner, in dem Dateien gespeichert werden könnten</translation>
    </message>
    <message id="The library holds no database, but a backup of %1 was found. Would you like to restore it? Changes made since then are missing.">
        <source>The library holds no database, but a backup of %1 was found. Would you like to restore it? Changes made since then are missing.</source>
        <translation>Die Bibliothek enthält keine Datenbank, aber eine Sicherung vom %1 wurde gefunden. Soll sie wiederhergestellt werden? Seitdem gemachte Änderungen fehlen darin.</translation>
    </message>
    <message id="The library holds no database, but what an earlier repair found was kept. Would you like to restore the library from it?">
        <source>The library holds no database, but what an earlier repair found was kept. Would you like to restore the library from it?</source>
        <translation>Die Bibliothek enthält keine Datenbank, aber was eine frühere Reparatur gefunden hat, wurde aufbewahrt. Soll die Bibliothek daraus wiederhergestellt werden?</translation>
    </message>
    <message id="The library needs a local folder.">
        <source>The library needs a local folder.</source>
        <translation>Die Bibliothek braucht einen lokalen Ordner.</translation>
    </message>
    <message id="The library settings are damaged">
        <source>The library settings are damaged</source>
        <translation>Die Bibliothekseinstellungen sind beschädigt</translation>
    </message>
    <message id="The library was closed before this work could be saved; its changes are lost.">
        <source>The library was closed before this work could be saved; its changes are lost.</source>
        <translation>Die Bibliothek wurde geschlossen, bevor diese Arbeit gespeichert werden konnte; ihre Änderungen sind verloren.</translation>
    </message>
    <message id="The list holds no invoices.">
        <source>The list holds no invoices.</source>
        <translation>Die Liste enthält keine Rechnungen.</translation>
    </message>
    <message id="The look for scanners was ended.">
        <source>The look for scanners was ended.</source>
        <translation>Die Suche nach Scannern wurde beendet.</translation>
    </message>
    <message id="The mail file has no byte count on its first line.">
        <source>The mail file has no byte count on its first line.</source>
        <translation>Die E-Mail-Datei hat in ihrer ersten Zeile keine Byteanzahl.</translation>
    </message>
    <message id="The mail file is shorter than its byte count says.">
        <source>The mail file is shorter than its byte count says.</source>
        <translation>Die E-Mail-Datei ist kürzer, als ihre Byteanzahl angibt.</translation>
    </message>
    <message id="The mail message &quot;%1&quot; could not be read: %2">
        <source>The mail message &quot;%1&quot; could not be read: %2</source>
        <translation>Die E-Mail „%1“ konnte nicht gelesen werden: %2</translation>
    </message>
    <message id="The mail message is nested more than %1 levels deep.">
        <source>The mail message is nested more than %1 levels deep.</source>
        <translation>Die E-Mail ist mehr als %1 Ebenen tief verschachtelt.</translation>
    </message>
    <message id="The mail program could not be opened (xdg-email ended with status %1).">
        <source>The mail program could not be opened (xdg-email ended with status %1).</source>
        <translation>Das E-Mail-Programm konnte nicht geöffnet werden (xdg-email endete mit Status %1).</translation>
    </message>
    <message id="The mail program could not be opened.">
        <source>The mail program could not be opened.</source>
        <translation>Das E-Mail-Programm konnte nicht geöffnet werden.</translation>
    </message>
    <message id="The mail program could not be opened. The report is kept and offered again at the next start.">
        <source>The mail program could not be opened. The report is kept and offered again at the next start.</source>
        <translation>Das E-Mail-Programm konnte nicht geöffnet werden. Der Bericht bleibt erhalten und wird beim nächsten Start wieder angeboten.</translation>
    </message>
    <message id="The object graph is nested too deeply to archive.">
        <source>The object graph is nested too deeply to archive.</source>
        <translation>Der Objektgraph ist zum Archivieren zu tief verschachtelt.</translation>
    </message>
    <message id="The only page of a PDF document cannot be removed.">
        <source>The only page of a PDF document cannot be removed.</source>
        <translation>Die einzige Seite eines PDF-Dokuments kann nicht entfernt werden.</translation>
    </message>
    <message id="The open of the library was stopped.">
        <source>The open of the library was stopped.</source>
        <translation>Das Öffnen der Bibliothek wurde abgebrochen.</translation>
    </message>
    <message id="The overview failed: %1">
        <source>The overview failed: %1</source>
        <translation>Die Übersicht ist fehlgeschlagen: %1</translation>
    </message>
    <message id="The package folder cannot be made">
        <source>The package folder cannot be made</source>
        <translation>Der Ordner des Pakets kann nicht angelegt werden</translation>
    </message>
    <message id="The page could not be changed.">
        <source>The page could not be changed.</source>
        <translation>Die Seite konnte nicht geändert werden.</translation>
    </message>
    <message id="The pages could not be printed.">
        <source>The pages could not be printed.</source>
        <translation>Die Seiten konnten nicht gedruckt werden.</translation>
    </message>
    <message id="The pages were laid out again before they could be used.">
        <source>The pages were laid out again before they could be used.</source>
        <translation>Die Seiten wurden neu umbrochen, bevor sie benutzt werden konnten.</translation>
    </message>
    <message id="The paper jammed (%1).">
        <source>The paper jammed (%1).</source>
        <translation>Papierstau (%1).</translation>
    </message>
    <message id="The PDF could not be saved.">
        <source>The PDF could not be saved.</source>
        <translation>Das PDF konnte nicht gespeichert werden.</translation>
    </message>
    <message id="The PDF document cannot be shown.">
        <source>The PDF document cannot be shown.</source>
        <translation>Das PDF-Dokument kann nicht angezeigt werden.</translation>
    </message>
    <message id="The PDF document cannot be written: %1">
        <source>The PDF document cannot be written: %1</source>
        <translation>Das PDF-Dokument kann nicht geschrieben werden: %1</translation>
    </message>
    <message id="The PDF document has no page %1.">
        <source>The PDF document has no page %1.</source>
        <translation>Das PDF-Dokument hat keine Seite %1.</translation>
    </message>
    <message id="The PDF document has no pages.">
        <source>The PDF document has no pages.</source>
        <translation>Das PDF-Dokument hat keine Seiten.</translation>
    </message>
    <message id="The PDF document is locked by a password.">
        <source>The PDF document is locked by a password.</source>
        <translation>Das PDF-Dokument ist mit einem Passwort geschützt.</translation>
    </message>
    <message id="The PDF has %1 pages; text is recognised in PDFs of at most %2.">
        <source>The PDF has %1 pages; text is recognised in PDFs of at most %2.</source>
        <translation>Das PDF hat %1 Seiten; Text wird nur in PDFs mit höchstens %2 Seiten erkannt.</translation>
    </message>
    <message id="The PDF is protected by a password and cannot be read. Please save it without the password and import it again.">
        <source>The PDF is protected by a password and cannot be read. Please save it without the password and import it again.</source>
        <translation>Das PDF ist mit einem Passwort geschützt und kann nicht gelesen werden. Bitte sichern Sie es ohne Passwort und importieren Sie es erneut.</translation>
    </message>
    <message id="The printer cannot be used.">
        <source>The printer cannot be used.</source>
        <translation>Der Drucker kann nicht benutzt werden.</translation>
    </message>
    <message id="The private temporary folder cannot be made.">
        <source>The private temporary folder cannot be made.</source>
        <translation>Der private temporäre Ordner kann nicht angelegt werden.</translation>
    </message>
    <message id="The property list %1 could not be read: %2">
        <source>The property list %1 could not be read: %2</source>
        <translation>Die Property-Liste %1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message id="The property list could not be encoded.">
        <source>The property list could not be encoded.</source>
        <translation>Die Property-Liste konnte nicht kodiert werden.</translation>
    </message>
    <message id="The property list could not be written to %1: %2">
        <source>The property list could not be written to %1: %2</source>
        <translation>Die Property-Liste konnte nicht nach %1 geschrieben werden: %2</translation>
    </message>
    <message id="The property list declares entities.">
        <source>The property list declares entities.</source>
        <translation>Die Property-Liste deklariert Entities.</translation>
    </message>
    <message id="The property list holds a date outside the range it can read.">
        <source>The property list holds a date outside the range it can read.</source>
        <translation>Die Property-Liste enthält ein Datum außerhalb des lesbaren Bereichs.</translation>
    </message>
    <message id="The property list holds a dictionary key that is no text.">
        <source>The property list holds a dictionary key that is no text.</source>
        <translation>Die Property-Liste enthält einen Schlüssel eines Dictionarys, der kein Text ist.</translation>
    </message>
    <message id="The property list holds a text with a NUL character.">
        <source>The property list holds a text with a NUL character.</source>
        <translation>Die Property-Liste enthält einen Text mit einem NUL-Zeichen.</translation>
    </message>
    <message id="The property list holds a value of an unknown kind.">
        <source>The property list holds a value of an unknown kind.</source>
        <translation>Die Property-Liste enthält einen Wert unbekannter Art.</translation>
    </message>
    <message id="The property list holds an integer beyond the 64-bit signed range.">
        <source>The property list holds an integer beyond the 64-bit signed range.</source>
        <translation>Die Property-Liste enthält eine ganze Zahl außerhalb des vorzeichenbehafteten 64-Bit-Bereichs.</translation>
    </message>
    <message id="The property list holds bytes that are not base64.">
        <source>The property list holds bytes that are not base64.</source>
        <translation>Die Property-Liste enthält Bytes, die kein Base64 sind.</translation>
    </message>
    <message id="The property list holds the date &quot;%1&quot;, which it cannot read.">
        <source>The property list holds the date &quot;%1&quot;, which it cannot read.</source>
        <translation>Die Property-Liste enthält das Datum „%1“, das nicht gelesen werden kann.</translation>
    </message>
    <message id="The property list holds the integer &quot;%1&quot;, which it cannot read.">
        <source>The property list holds the integer &quot;%1&quot;, which it cannot read.</source>
        <translation>Die Property-Liste enthält die ganze Zahl „%1“, die nicht gelesen werden kann.</translation>
    </message>
    <message id="The property list holds the real &quot;%1&quot;, which it cannot read.">
        <source>The property list holds the real &quot;%1&quot;, which it cannot read.</source>
        <translation>Die Property-Liste enthält die Kommazahl „%1“, die nicht gelesen werden kann.</translation>
    </message>
    <message id="The property list is empty.">
        <source>The property list is empty.</source>
        <translation>Die Property-Liste ist leer.</translation>
    </message>
    <message id="The property list is nested too deeply.">
        <source>The property list is nested too deeply.</source>
        <translation>Die Property-Liste ist zu tief verschachtelt.</translation>
    </message>
    <message id="The property list is too large.">
        <source>The property list is too large.</source>
        <translation>Die Property-Liste ist zu groß.</translation>
    </message>
    <message id="The property list refers to itself.">
        <source>The property list refers to itself.</source>
        <translation>Die Property-Liste verweist auf sich selbst.</translation>
    </message>
    <message id="The rate “%1” of a tax line is not a number.">
        <source>The rate “%1” of a tax line is not a number.</source>
        <translation>Der Satz „%1“ einer Steuerzeile ist keine Zahl.</translation>
    </message>
    <message id="The rates of the tax details that have no row of their own">
        <source>The rates of the tax details that have no row of their own</source>
        <translation>Die Steuersätze der Einzelwerte, die keine eigene Zeile haben</translation>
    </message>
    <message id="The repair did not solve the problem. Please contact support.">
        <source>The repair did not solve the problem. Please contact support.</source>
        <translation>Die Reparatur hat das Problem nicht behoben. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message id="The report could not be printed.">
        <source>The report could not be printed.</source>
        <translation>Der Bericht konnte nicht gedruckt werden.</translation>
    </message>
    <message id="The report could not be saved to %1. It is kept and offered again at the next start.">
        <source>The report could not be saved to %1. It is kept and offered again at the next start.</source>
        <translation>Der Bericht konnte nicht unter %1 gespeichert werden. Er bleibt erhalten und wird beim nächsten Start wieder angeboten.</translation>
    </message>
    <message id="The report could not be saved.">
        <source>The report could not be saved.</source>
        <translation>Der Bericht konnte nicht gespeichert werden.</translation>
    </message>
    <message id="The report has no pages.">
        <source>The report has no pages.</source>
        <translation>Der Bericht hat keine Seiten.</translation>
    </message>
    <message id="The report was not written.">
        <source>The report was not written.</source>
        <translation>Der Bericht wurde nicht geschrieben.</translation>
    </message>
    <message id="The report was saved">
        <source>The report was saved</source>
        <translation>Der Bericht wurde gespeichert</translation>
    </message>
    <message id="The report's pages cannot be read">
        <source>The report's pages cannot be read</source>
        <translation>Die Seiten des Berichts können nicht gelesen werden</translation>
    </message>
    <message id="The request could not be written.">
        <source>The request could not be written.</source>
        <translation>Die Anfrage konnte nicht geschrieben werden.</translation>
    </message>
    <message id="The root folder cannot be moved to the trash.">
        <source>The root folder cannot be moved to the trash.</source>
        <translation>Der Wurzelordner kann nicht in den Papierkorb gelegt werden.</translation>
    </message>
    <message id="The scan failed: %1">
        <source>The scan failed: %1</source>
        <translation>Der Scan ist fehlgeschlagen: %1</translation>
    </message>
    <message id="The scanned page could not be written to %1.">
        <source>The scanned page could not be written to %1.</source>
        <translation>Die gescannte Seite konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message id="The scanner &quot;%1&quot; could not be opened: %2">
        <source>The scanner &quot;%1&quot; could not be opened: %2</source>
        <translation>Der Scanner „%1“ konnte nicht geöffnet werden: %2</translation>
    </message>
    <message id="the scanner did not answer for %1 seconds">
        <source>the scanner did not answer for %1 seconds</source>
        <translation>der Scanner hat %1 Sekunden lang nicht geantwortet</translation>
    </message>
    <message id="The scanner does not offer this mode.">
        <source>The scanner does not offer this mode.</source>
        <translation>Der Scanner bietet diesen Modus nicht an.</translation>
    </message>
    <message id="The scanner has no %1.">
        <source>The scanner has no %1.</source>
        <translation>Der Scanner hat keine Quelle „%1“.</translation>
    </message>
    <message id="The scanner has no mode setting.">
        <source>The scanner has no mode setting.</source>
        <translation>Der Scanner hat keine Einstellung für den Modus.</translation>
    </message>
    <message id="The scanner has no option &quot;%1&quot;.">
        <source>The scanner has no option &quot;%1&quot;.</source>
        <translation>Der Scanner hat keine Option „%1“.</translation>
    </message>
    <message id="The scanner has no resolution setting.">
        <source>The scanner has no resolution setting.</source>
        <translation>Der Scanner hat keine Einstellung für die Auflösung.</translation>
    </message>
    <message id="the scanner helper %1 cannot start: %2">
        <source>the scanner helper %1 cannot start: %2</source>
        <translation>das Hilfsprogramm des Scanners %1 kann nicht starten: %2</translation>
    </message>
    <message id="The scanner is closed.">
        <source>The scanner is closed.</source>
        <translation>Der Scanner ist geschlossen.</translation>
    </message>
    <message id="The scanner is not open.">
        <source>The scanner is not open.</source>
        <translation>Der Scanner ist nicht geöffnet.</translation>
    </message>
    <message id="The scanner option &quot;%1&quot; cannot be set.">
        <source>The scanner option &quot;%1&quot; cannot be set.</source>
        <translation>Die Scanner-Option „%1“ kann nicht gesetzt werden.</translation>
    </message>
    <message id="The scanner refused &quot;%1&quot;: %2">
        <source>The scanner refused &quot;%1&quot;: %2</source>
        <translation>Der Scanner hat „%1“ abgelehnt: %2</translation>
    </message>
    <message id="The scanner's cover is open (%1).">
        <source>The scanner's cover is open (%1).</source>
        <translation>Die Abdeckung des Scanners ist offen (%1).</translation>
    </message>
    <message id="the scanner's helper process ended">
        <source>the scanner's helper process ended</source>
        <translation>das Hilfsprogramm des Scanners wurde beendet</translation>
    </message>
    <message id="the scanner's helper process has stopped">
        <source>the scanner's helper process has stopped</source>
        <translation>das Hilfsprogramm des Scanners ist beendet</translation>
    </message>
    <message id="the scanner's helper process sent a malformed answer">
        <source>the scanner's helper process sent a malformed answer</source>
        <translation>das Hilfsprogramm des Scanners hat eine fehlerhafte Antwort gesendet</translation>
    </message>
    <message id="The settings of the library %1 could not be written.">
        <source>The settings of the library %1 could not be written.</source>
        <translation>Die Einstellungen der Bibliothek %1 konnten nicht geschrieben werden.</translation>
    </message>
    <message id="The settings of this library could not be read. The library opens with default settings; the damaged file was kept as %1.">
        <source>The settings of this library could not be read. The library opens with default settings; the damaged file was kept as %1.</source>
        <translation>Die Einstellungen dieser Bibliothek konnten nicht gelesen werden. Die Bibliothek öffnet sich mit den Standardeinstellungen; die beschädigte Datei wurde als %1 aufbewahrt.</translation>
    </message>
    <message id="The shared file %1 cannot be copied into the import package.">
        <source>The shared file %1 cannot be copied into the import package.</source>
        <translation>Die geteilte Datei %1 kann nicht in das Importpaket kopiert werden.</translation>
    </message>
    <message id="The shared file %1 does not exist.">
        <source>The shared file %1 does not exist.</source>
        <translation>Die geteilte Datei %1 existiert nicht.</translation>
    </message>
    <message id="The stamps cannot be drawn">
        <source>The stamps cannot be drawn</source>
        <translation>Die Stempel können nicht gezeichnet werden</translation>
    </message>
    <message id="The store has no entity number left for &quot;%1&quot; (%2).">
        <source>The store has no entity number left for &quot;%1&quot; (%2).</source>
        <translation>Die Datenbank hat keine Nummer für die Entität „%1“ mehr frei (%2).</translation>
    </message>
    <message id="The store is being checked; changes are saved once it is done (%1).">
        <source>The store is being checked; changes are saved once it is done (%1).</source>
        <translation>Die Datenbank wird geprüft; Änderungen werden gespeichert, sobald die Prüfung fertig ist (%1).</translation>
    </message>
    <message id="The store is closed (%1).">
        <source>The store is closed (%1).</source>
        <translation>Die Datenbank ist geschlossen (%1).</translation>
    </message>
    <message id="The store is damaged or closed; nothing is written to it (%1).">
        <source>The store is damaged or closed; nothing is written to it (%1).</source>
        <translation>Die Datenbank ist beschädigt oder geschlossen; es wird nichts hineingeschrieben (%1).</translation>
    </message>
    <message id="The store was written by another model version and cannot be migrated: %1 (%2).">
        <source>The store was written by another model version and cannot be migrated: %1 (%2).</source>
        <translation>Die Datenbank wurde mit einer anderen Modellversion geschrieben und kann nicht umgestellt werden: %1 (%2).</translation>
    </message>
    <message id="The store's entity table is damaged (entity &quot;%1&quot; has the number %2) in %3.">
        <source>The store's entity table is damaged (entity &quot;%1&quot; has the number %2) in %3.</source>
        <translation>Die Tabelle der Entitäten der Datenbank ist beschädigt (die Entität „%1“ hat die Nummer %2) in %3.</translation>
    </message>
    <message id="The store's key sequence of &quot;%1&quot; is damaged (%2, %3) in %4.">
        <source>The store's key sequence of &quot;%1&quot; is damaged (%2, %3) in %4.</source>
        <translation>Die Schlüsselfolge von „%1“ in der Datenbank ist beschädigt (%2, %3) in %4.</translation>
    </message>
    <message id="The stored file cannot be copied">
        <source>The stored file cannot be copied</source>
        <translation>Die gespeicherte Datei kann nicht kopiert werden</translation>
    </message>
    <message id="The stored file could not be read: %1">
        <source>The stored file could not be read: %1</source>
        <translation>Die gespeicherte Datei konnte nicht gelesen werden: %1</translation>
    </message>
    <message id="The stored file is missing">
        <source>The stored file is missing</source>
        <translation>Die gespeicherte Datei fehlt</translation>
    </message>
    <message id="The support request could not be prepared.">
        <source>The support request could not be prepared.</source>
        <translation>Die Supportanfrage konnte nicht vorbereitet werden.</translation>
    </message>
    <message id="The support request could not be saved.">
        <source>The support request could not be saved.</source>
        <translation>Die Supportanfrage konnte nicht gespeichert werden.</translation>
    </message>
    <message id="The support request is saved.">
        <source>The support request is saved.</source>
        <translation>Die Supportanfrage ist gespeichert.</translation>
    </message>
    <message id="The tax “%1” is not a number.">
        <source>The tax “%1” is not a number.</source>
        <translation>Die Steuer „%1“ ist keine Zahl.</translation>
    </message>
    <message id="The transaction has no %1">
        <source>The transaction has no %1</source>
        <translation>Der Umsatz hat kein Feld „%1“</translation>
    </message>
    <message id="The transaction has no currency">
        <source>The transaction has no currency</source>
        <translation>Der Umsatz hat keine Währung</translation>
    </message>
    <message id="The transaction is no dictionary">
        <source>The transaction is no dictionary</source>
        <translation>Der Umsatz ist kein Wörterbuch</translation>
    </message>
    <message id="The transfer file could not be saved">
        <source>The transfer file could not be saved</source>
        <translation>Die Überweisungsdatei konnte nicht gespeichert werden</translation>
    </message>
    <message id="The transfer file could not be written to %1.">
        <source>The transfer file could not be written to %1.</source>
        <translation>Die Überweisungsdatei konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message id="The trash folder %1 could not be made.">
        <source>The trash folder %1 could not be made.</source>
        <translation>Der Papierkorb-Ordner %1 konnte nicht angelegt werden.</translation>
    </message>
    <message id="The trash folders in %1 could not be made: %2">
        <source>The trash folders in %1 could not be made: %2</source>
        <translation>Die Papierkorb-Ordner in %1 konnten nicht angelegt werden: %2</translation>
    </message>
    <message id="The trash information could not be written: %1">
        <source>The trash information could not be written: %1</source>
        <translation>Die Angaben für den Papierkorb konnten nicht geschrieben werden: %1</translation>
    </message>
    <message id="The update feed could not be loaded: %1">
        <source>The update feed could not be loaded: %1</source>
        <translation>Der Update-Feed konnte nicht geladen werden: %1</translation>
    </message>
    <message id="The update feed is empty.">
        <source>The update feed is empty.</source>
        <translation>Der Update-Feed ist leer.</translation>
    </message>
    <message id="The update feed is larger than %1 KB.">
        <source>The update feed is larger than %1 KB.</source>
        <translation>Der Update-Feed ist größer als %1 KB.</translation>
    </message>
    <message id="The update feed is not valid: %1 (line %2).">
        <source>The update feed is not valid: %1 (line %2).</source>
        <translation>Der Update-Feed ist ungültig: %1 (Zeile %2).</translation>
    </message>
    <message id="The update feed lists no versions.">
        <source>The update feed lists no versions.</source>
        <translation>Der Update-Feed nennt keine Versionen.</translation>
    </message>
    <message id="The update server answered %1 %2.">
        <source>The update server answered %1 %2.</source>
        <translation>Der Update-Server antwortete mit %1 %2.</translation>
    </message>
    <message id="The update server did not answer within %1 seconds.">
        <source>The update server did not answer within %1 seconds.</source>
        <translation>Der Update-Server hat nicht innerhalb von %1 Sekunden geantwortet.</translation>
    </message>
    <message id="The value for &quot;%1&quot; does not fit the option.">
        <source>The value for &quot;%1&quot; does not fit the option.</source>
        <translation>Der Wert für „%1“ passt nicht zur Option.</translation>
    </message>
    <message id="The value for &quot;%1&quot; is too long.">
        <source>The value for &quot;%1&quot; is too long.</source>
        <translation>Der Wert für „%1“ ist zu lang.</translation>
    </message>
    <message id="The VAT figures are handed over as shown below. Check these documents in the tax return:&#10;&#10;%1">
        <source>The VAT figures are handed over as shown below. Check these documents in the tax return:

%1</source>
        <translation>Die Umsatzsteuerwerte werden wie unten gezeigt übergeben. Prüfen Sie diese Dokumente in der Steuererklärung:

%1</translation>
    </message>
    <message id="The VAT figures could not be written: %1">
        <source>The VAT figures could not be written: %1</source>
        <translation>Die Umsatzsteuerwerte konnten nicht geschrieben werden: %1</translation>
    </message>
    <message id="The volume of %1 has no usable trash.">
        <source>The volume of %1 has no usable trash.</source>
        <translation>Das Laufwerk von %1 hat keinen nutzbaren Papierkorb.</translation>
    </message>
    <message id="The workbook cannot be made">
        <source>The workbook cannot be made</source>
        <translation>Die Arbeitsmappe kann nicht angelegt werden</translation>
    </message>
    <message id="The workbook cannot be moved to %1">
        <source>The workbook cannot be moved to %1</source>
        <translation>Die Arbeitsmappe kann nicht nach %1 bewegt werden</translation>
    </message>
    <message id="There is no cloud container.">
        <source>There is no cloud container.</source>
        <translation>Es gibt keinen Cloud-Container.</translation>
    </message>
    <message id="This banking application cannot be used on this system. Choose another way to pay.">
        <source>This banking application cannot be used on this system. Choose another way to pay.</source>
        <translation>Dieses Bankprogramm kann auf diesem System nicht benutzt werden. Wählen Sie eine andere Zahlungsweise.</translation>
    </message>
    <message id="This entry cannot be deleted!">
        <source>This entry cannot be deleted!</source>
        <translation>Dieser Eintrag kann nicht gelöscht werden!</translation>
    </message>
    <message id="This feature requires GrandTotal 4.3 or newer.">
        <source>This feature requires GrandTotal 4.3 or newer.</source>
        <translation>Diese Funktion braucht GrandTotal 4.3 oder neuer.</translation>
    </message>
    <message id="This file require Ordalo 2.0 to open. Please upgrade.">
        <source>This file require Ordalo 2.0 to open. Please upgrade.</source>
        <translation>Diese Datei lässt sich erst mit Ordalo 2.0 öffnen. Bitte aktualisieren Sie Ordalo.</translation>
    </message>
    <message id="This is %1 %2 (%3).">
        <source>This is %1 %2 (%3).</source>
        <translation>Dies ist %1 %2 (%3).</translation>
    </message>
    <message id="This is not a valid IBAN.">
        <source>This is not a valid IBAN.</source>
        <translation>Dies ist keine gültige IBAN.</translation>
    </message>
    <message id="This library has no VAT rates: they are set in the library settings, under Import.">
        <source>This library has no VAT rates: they are set in the library settings, under Import.</source>
        <translation>Diese Bibliothek hat keine Steuersätze: Sie werden in den Bibliothekseinstellungen unter „Import“ festgelegt.</translation>
    </message>
    <message id="This operation might take up to a minute, depending on the size of your library.">
        <source>This operation might take up to a minute, depending on the size of your library.</source>
        <translation>Das kann je nach Größe Ihrer Bibliothek bis zu einer Minute dauern.</translation>
    </message>
    <message id="This will delete permanently">
        <source>This will delete permanently</source>
        <translation>Dies löscht endgültig</translation>
    </message>
    <message id="Title">
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message id="Title:">
        <source>Title:</source>
        <translation>Titel:</translation>
    </message>
    <message id="Titles separated by commas">
        <source>Titles separated by commas</source>
        <translation>Durch Kommas getrennte Titel</translation>
    </message>
    <message id="To have a copy of a document, choose Duplicate in its context menu.">
        <source>To have a copy of a document, choose Duplicate in its context menu.</source>
        <translation>Für eine Kopie eines Dokuments wählen Sie „Duplizieren“ in seinem Kontextmenü.</translation>
    </message>
    <message id="Today">
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message id="Tokens">
        <source>Tokens</source>
        <translation>Platzhalter</translation>
    </message>
    <message id="Toolbar">
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message id="Top left stamp">
        <source>Top left stamp</source>
        <translation>Stempel oben links</translation>
    </message>
    <message id="Top right stamp">
        <source>Top right stamp</source>
        <translation>Stempel oben rechts</translation>
    </message>
    <message id="Total">
        <source>Total</source>
        <translation>Gesamt</translation>
    </message>
    <message id="Total ta&amp;x">
        <source>Total ta&amp;x</source>
        <translation>Steuer &amp;gesamt</translation>
    </message>
    <message id="Total tax">
        <source>Total tax</source>
        <translation>Steuer gesamt</translation>
    </message>
    <message id="Total: %1">
        <source>Total: %1</source>
        <translation>Summe: %1</translation>
    </message>
    <message id="Tracked Folder Not Found">
        <source>Tracked Folder Not Found</source>
        <translation>Überwachter Ordner nicht gefunden</translation>
    </message>
    <message id="Transfer files name this account as the payer.">
        <source>Transfer files name this account as the payer.</source>
        <translation>Überweisungsdateien nennen dieses Konto als Auftraggeber.</translation>
    </message>
    <message id="Transfer reason">
        <source>Transfer reason</source>
        <translation>Verwendungszweck</translation>
    </message>
    <message id="Trash">
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message id="Trash is Empty">
        <source>Trash is Empty</source>
        <translation>Der Papierkorb ist leer</translation>
    </message>
    <message id="Travelling Expenses">
        <source>Travelling Expenses</source>
        <translation>Reisekosten</translation>
    </message>
    <message id="Two Pages">
        <source>Two Pages</source>
        <translation>Zwei Seiten</translation>
    </message>
    <message id="Two Pages Continuous">
        <source>Two Pages Continuous</source>
        <translation>Zwei Seiten fortlaufend</translation>
    </message>
    <message id="Unarchive">
        <source>Unarchive</source>
        <translation>Nicht mehr archivieren</translation>
    </message>
    <message id="Unassigned">
        <source>Unassigned</source>
        <translation>Nicht zugeordnet</translation>
    </message>
    <message id="Unconfirm">
        <source>Unconfirm</source>
        <translation>Bestätigung aufheben</translation>
    </message>
    <message id="Unconfirmed">
        <source>Unconfirmed</source>
        <translation>Unbestätigt</translation>
    </message>
    <message id="Undo">
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message id="Undo %1">
        <source>Undo %1</source>
        <translation>Rückgängig: %1</translation>
    </message>
    <message id="Unique ID">
        <source>Unique ID</source>
        <translation>Eindeutige ID</translation>
    </message>
    <message id="Unknown exception">
        <source>Unknown exception</source>
        <translation>Unbekannte Ausnahme</translation>
    </message>
    <message id="Unstar">
        <source>Unstar</source>
        <translation>Stern entfernen</translation>
    </message>
    <message id="Unsupported file type">
        <source>Unsupported file type</source>
        <translation>Nicht unterstützter Dateityp</translation>
    </message>
    <message id="Untitled">
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message id="Up and Down step a day, Page Up and Page Down a month, Ctrl+Up and Ctrl+Down a year; a click, F4 or Alt+Down opens the calendar">
        <source>Up and Down step a day, Page Up and Page Down a month, Ctrl+Up and Ctrl+Down a year; a click, F4 or Alt+Down opens the calendar</source>
        <translation>Auf und Ab gehen einen Tag weiter, Bild auf und Bild ab einen Monat, Strg+Auf und Strg+Ab ein Jahr; ein Klick, F4 oder Alt+Ab öffnet den Kalender</translation>
    </message>
    <message id="Update feed">
        <source>Update feed</source>
        <translation>Update-Feed</translation>
    </message>
    <message id="Updates cannot be checked.">
        <source>Updates cannot be checked.</source>
        <translation>Nach Updates kann nicht gesucht werden.</translation>
    </message>
    <message id="Updates could not be checked.">
        <source>Updates could not be checked.</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen.</translation>
    </message>
    <message id="Updating the library…">
        <source>Updating the library…</source>
        <translation>Die Bibliothek wird aktualisiert…</translation>
    </message>
    <message id="Use Backup">
        <source>Use Backup</source>
        <translation>Sicherung verwenden</translation>
    </message>
    <message id="Use Recovered Data">
        <source>Use Recovered Data</source>
        <translation>Wiederhergestellte Daten verwenden</translation>
    </message>
    <message id="VAT rates">
        <source>VAT rates</source>
        <translation>Steuersätze</translation>
    </message>
    <message id="VAT-Tax">
        <source>VAT-Tax</source>
        <translation>Umsatzsteuer</translation>
    </message>
    <message id="Version %1 (build %2)">
        <source>Version %1 (build %2)</source>
        <translation>Version %1 (Build %2)</translation>
    </message>
    <message id="Videos">
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message id="View">
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message id="Watch Folder">
        <source>Watch Folder</source>
        <translation>Ordner überwachen</translation>
    </message>
    <message id="Watching">
        <source>Watching</source>
        <translation>Wird überwacht</translation>
    </message>
    <message id="Way to pay">
        <source>Way to pay</source>
        <translation>Zahlungsweise</translation>
    </message>
    <message id="We were not able to locate the following folder?&#10;&#10;%@">
        <source>We were not able to locate the following folder?

%@</source>
        <translation>Der folgende Ordner wurde nicht gefunden:

%@</translation>
    </message>
    <message id="week">
        <source>week</source>
        <translation>Woche</translation>
    </message>
    <message id="Week: %@">
        <source>Week: %@</source>
        <translation>Woche: %@</translation>
    </message>
    <message id="Weekday: %@">
        <source>Weekday: %@</source>
        <translation>Wochentag: %@</translation>
    </message>
    <message id="What happened, or what would you like Ordalo to do?">
        <source>What happened, or what would you like Ordalo to do?</source>
        <translation>Was ist passiert, oder was soll Ordalo können?</translation>
    </message>
    <message id="Whichever you choose, the stored files it does not name (%1 beside the recovered data, %2 beside the backup) are brought back as documents and analysed again; none is deleted.">
        <source>Whichever you choose, the stored files it does not name (%1 beside the recovered data, %2 beside the backup) are brought back as documents and analysed again; none is deleted.</source>
        <translation>Was Sie auch wählen: Die gespeicherten Dateien, die sie nicht nennt (%1 bei den wiederhergestellten Daten, %2 bei der Sicherung), werden als Dokumente zurückgeholt und neu analysiert; keine wird gelöscht.</translation>
    </message>
    <message id="With frame and stamps">
        <source>With frame and stamps</source>
        <translation>Mit Rahmen und Stempeln</translation>
    </message>
    <message id="Without a date:">
        <source>Without a date:</source>
        <translation>Ohne Datum:</translation>
    </message>
    <message id="Without Attachment">
        <source>Without Attachment</source>
        <translation>Ohne Anhang</translation>
    </message>
    <message id="Would you like to automatically import documents that are added to this folder?&#10;&#10;%@">
        <source>Would you like to automatically import documents that are added to this folder?

%@</source>
        <translation>Sollen Belege, die in diesen Ordner gelegt werden, automatisch importiert werden?

%@</translation>
    </message>
    <message id="Would you like to try to repair the database automatically? Please wait for repair to finish completely in the background, it may take some minutes.">
        <source>Would you like to try to repair the database automatically? Please wait for repair to finish completely in the background, it may take some minutes.</source>
        <translation>Soll versucht werden, die Datenbank automatisch zu reparieren? Bitte warten Sie, bis die Reparatur im Hintergrund ganz abgeschlossen ist; das kann einige Minuten dauern.</translation>
    </message>
    <message id="xdg-email could not be started: %1">
        <source>xdg-email could not be started: %1</source>
        <translation>xdg-email konnte nicht gestartet werden: %1</translation>
    </message>
    <message id="XML files (*.xml)">
        <source>XML files (*.xml)</source>
        <translation>XML-Dateien (*.xml)</translation>
    </message>
    <message id="Year: %@">
        <source>Year: %@</source>
        <translation>Jahr: %@</translation>
    </message>
    <message id="Years">
        <source>Years</source>
        <translation>Jahre</translation>
    </message>
    <message id="Yes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="Yesterday">
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message id="You have version %1. Nothing is downloaded or installed by itself: the download page opens in your browser.">
        <source>You have version %1. Nothing is downloaded or installed by itself: the download page opens in your browser.</source>
        <translation>Sie haben Version %1. Es wird nichts von selbst geladen oder installiert: Die Downloadseite öffnet sich in Ihrem Browser.</translation>
    </message>
    <message id="You're up to date.">
        <source>You're up to date.</source>
        <translation>Ordalo ist auf dem neuesten Stand.</translation>
    </message>
    <message id="Your request is ready in your mail program.">
        <source>Your request is ready in your mail program.</source>
        <translation>Ihre Anfrage liegt in Ihrem E-Mail-Programm bereit.</translation>
    </message>
    <message id="ZIP archives (*.zip)">
        <source>ZIP archives (*.zip)</source>
        <translation>ZIP-Archive (*.zip)</translation>
    </message>
    <message id="Zoom In">
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message id="Zoom Out">
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message id="“%1” cannot be read: %2">
        <source>“%1” cannot be read: %2</source>
        <translation>„%1“ kann nicht gelesen werden: %2</translation>
    </message>
    <message id="“%1” could not be shown: %2">
        <source>“%1” could not be shown: %2</source>
        <translation>„%1“ konnte nicht gezeigt werden: %2</translation>
    </message>
    <message id="“%1” is no file.">
        <source>“%1” is no file.</source>
        <translation>„%1“ ist keine Datei.</translation>
    </message>
    <message id="“%1” is not a rate.">
        <source>“%1” is not a rate.</source>
        <translation>„%1“ ist kein Steuersatz.</translation>
    </message>
    <message id="“%1” is not a regular file and is left out.">
        <source>“%1” is not a regular file and is left out.</source>
        <translation>„%1“ ist keine gewöhnliche Datei und wird ausgelassen.</translation>
    </message>
    <message id="“%1” is too large.">
        <source>“%1” is too large.</source>
        <translation>„%1“ ist zu groß.</translation>
    </message>
    <message id="“Files” is a link, which is not followed: the files it leads to are left out.">
        <source>“Files” is a link, which is not followed: the files it leads to are left out.</source>
        <translation>„Files“ ist ein Verweis, dem nicht gefolgt wird: Die Dateien, zu denen er führt, werden ausgelassen.</translation>
    </message>
    <message id="%n web addresses after the first 100 are left out." numerus="yes">
        <source>%n web addresses after the first 100 are left out.</source>
        <translation>
            <numerusform>%n Webadresse nach den ersten 100 wird ausgelassen.</numerusform>
            <numerusform>%n Webadressen nach den ersten 100 werden ausgelassen.</numerusform>
        </translation>
    </message>
    <message id="Its “Info.plist” could not be read: the note and the web addresses it holds are left out.">
        <source>Its “Info.plist” could not be read: the note and the web addresses it holds are left out.</source>
        <translation>Seine „Info.plist“ ließ sich nicht lesen: Die Notiz und die Webadressen darin werden ausgelassen.</translation>
    </message>
    <message id="“%1” is left out: a package brings only web addresses of other machines, without a user name.">
        <source>“%1” is left out: a package brings only web addresses of other machines, without a user name.</source>
        <translation>„%1“ wird ausgelassen: Ein Paket bringt nur Webadressen anderer Rechner, ohne Benutzernamen.</translation>
    </message>
    <message id="no folder given">
        <source>no folder given</source>
        <translation>kein Ordner angegeben</translation>
    </message>
    <message id="%1 is not open">
        <source>%1 is not open</source>
        <translation>%1 ist nicht geöffnet</translation>
    </message>
    <message id="“%1” is no name inside the folder">
        <source>“%1” is no name inside the folder</source>
        <translation>„%1“ ist kein Name innerhalb des Ordners</translation>
    </message>
    <message id="“%1” is %2, not a folder">
        <source>“%1” is %2, not a folder</source>
        <translation>„%1“ ist %2, kein Ordner</translation>
    </message>
    <message id="no folder named">
        <source>no folder named</source>
        <translation>kein Ordner genannt</translation>
    </message>
    <message id="“%1” cannot be made in %2">
        <source>“%1” cannot be made in %2</source>
        <translation>„%1“ kann in %2 nicht angelegt werden</translation>
    </message>
    <message id="no free name for “%1” in %2">
        <source>no free name for “%1” in %2</source>
        <translation>kein freier Name für „%1“ in %2</translation>
    </message>
    <message id="“%1” is no file name in %2">
        <source>“%1” is no file name in %2</source>
        <translation>„%1“ ist kein Dateiname in %2</translation>
    </message>
    <message id="%1 is %2, not a regular file">
        <source>%1 is %2, not a regular file</source>
        <translation>%1 ist %2, keine gewöhnliche Datei</translation>
    </message>
    <message id="%1 is larger than %2 bytes">
        <source>%1 is larger than %2 bytes</source>
        <translation>%1 ist größer als %2 Bytes</translation>
    </message>
    <message id="%1 is %2, not a regular file, and is left as it is">
        <source>%1 is %2, not a regular file, and is left as it is</source>
        <translation>%1 ist %2, keine gewöhnliche Datei, und bleibt, wie es ist</translation>
    </message>
    <message id="%1: no free temporary name">
        <source>%1: no free temporary name</source>
        <translation>%1: kein freier vorläufiger Name</translation>
    </message>
    <message id="“%1” cannot be moved to “%2”">
        <source>“%1” cannot be moved to “%2”</source>
        <translation>„%1“ kann nicht nach „%2“ verschoben werden</translation>
    </message>
    <message id="%1 is %2 and is left as it is">
        <source>%1 is %2 and is left as it is</source>
        <translation>%1 ist %2 und bleibt, wie es ist</translation>
    </message>
    <message id="missing">
        <source>missing</source>
        <translation>nicht vorhanden</translation>
    </message>
    <message id="a folder">
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message id="a file">
        <source>a file</source>
        <translation>eine Datei</translation>
    </message>
    <message id="larger than %1 bytes">
        <source>larger than %1 bytes</source>
        <translation>größer als %1 Bytes</translation>
    </message>
    <message id="a symbolic link">
        <source>a symbolic link</source>
        <translation>ein symbolischer Link</translation>
    </message>
    <message id="neither a file nor a folder">
        <source>neither a file nor a folder</source>
        <translation>weder eine Datei noch ein Ordner</translation>
    </message>
    <message id="“%1” is gone.">
        <source>“%1” is gone.</source>
        <translation>„%1“ ist nicht mehr da.</translation>
    </message>
    <message id="“%1” is no regular file and is left out.">
        <source>“%1” is no regular file and is left out.</source>
        <translation>„%1“ ist keine gewöhnliche Datei und wird ausgelassen.</translation>
    </message>
    <message id="“%1” is left out: only web addresses of other machines are imported again.">
        <source>“%1” is left out: only web addresses of other machines are imported again.</source>
        <translation>„%1“ wird ausgelassen: Nur Webadressen anderer Rechner werden erneut importiert.</translation>
    </message>
    <message id="Not every import cut off could be imported again">
        <source>Not every import cut off could be imported again</source>
        <translation>Nicht jeder abgebrochene Import konnte erneut importiert werden</translation>
    </message>
    <message id="Imports cut off were not resumed">
        <source>Imports cut off were not resumed</source>
        <translation>Abgebrochene Importe wurden nicht fortgesetzt</translation>
    </message>
    <message id="These %n items were still being imported when Ordalo stopped, but the list of them was not written for this library by you, so they were not imported again:" numerus="yes">
        <source>These %n items were still being imported when Ordalo stopped, but the list of them was not written for this library by you, so they were not imported again:</source>
        <translation>
            <numerusform>Dieses Objekt wurde noch importiert, als Ordalo anhielt, aber seine Liste wurde nicht von Ihnen für diese Bibliothek geschrieben; daher wurde es nicht erneut importiert:</numerusform>
            <numerusform>Diese %n Objekte wurden noch importiert, als Ordalo anhielt, aber ihre Liste wurde nicht von Ihnen für diese Bibliothek geschrieben; daher wurden sie nicht erneut importiert:</numerusform>
        </translation>
    </message>
    <message id="Import them again?" numerus="yes">
        <source>Import them again?</source>
        <translation>
            <numerusform>Erneut importieren?</numerusform>
            <numerusform>Alle erneut importieren?</numerusform>
        </translation>
    </message>
    <message id="%n items past the first %1 of the list are not imported again, among them: %2" numerus="yes">
        <source>%n items past the first %1 of the list are not imported again, among them: %2</source>
        <translation>
            <numerusform>Ein Objekt nach den ersten %1 der Liste wird nicht erneut importiert: %2</numerusform>
            <numerusform>%n Objekte nach den ersten %1 der Liste werden nicht erneut importiert, darunter: %2</numerusform>
        </translation>
    </message>
    <message id="Imports that stopped Ordalo were not resumed">
        <source>Imports that stopped Ordalo were not resumed</source>
        <translation>Importe, bei denen Ordalo anhielt, wurden nicht fortgesetzt</translation>
    </message>
    <message id="Ordalo stopped twice while each of these %n items was being imported, so they were not imported again:" numerus="yes">
        <source>Ordalo stopped twice while each of these %n items was being imported, so they were not imported again:</source>
        <translation>
            <numerusform>Ordalo hielt zweimal an, während dieses Objekt importiert wurde; daher wurde es nicht erneut importiert:</numerusform>
            <numerusform>Ordalo hielt zweimal an, während jedes dieser %n Objekte importiert wurde; daher wurden sie nicht erneut importiert:</numerusform>
        </translation>
    </message>
    <message id="The page could not be printed: its renderer ended (it may have run out of memory).">
        <source>The page could not be printed: its renderer ended (it may have run out of memory).</source>
        <translation>Die Seite konnte nicht gedruckt werden: ihr Darstellungsprozess endete (vielleicht fehlte Speicher).</translation>
    </message>
    <message id="The page could not be printed: its job cannot be written (%1).">
        <source>The page could not be printed: its job cannot be written (%1).</source>
        <translation>Die Seite konnte nicht gedruckt werden: ihr Druckauftrag lässt sich nicht schreiben (%1).</translation>
    </message>
    <message id="The page could not be printed: the printer %1 cannot start (%2).">
        <source>The page could not be printed: the printer %1 cannot start (%2).</source>
        <translation>Die Seite konnte nicht gedruckt werden: der Drucker %1 startet nicht (%2).</translation>
    </message>
    <message id="The page could not be printed: the printer did not answer within %1 seconds.">
        <source>The page could not be printed: the printer did not answer within %1 seconds.</source>
        <translation>Die Seite konnte nicht gedruckt werden: der Drucker antwortete nicht innerhalb von %1 Sekunden.</translation>
    </message>
    <message id="The page could not be printed: the printer ended unexpectedly.">
        <source>The page could not be printed: the printer ended unexpectedly.</source>
        <translation>Die Seite konnte nicht gedruckt werden: der Drucker endete unerwartet.</translation>
    </message>
    <message id="The page could not be printed: the printer's answer cannot be read.">
        <source>The page could not be printed: the printer's answer cannot be read.</source>
        <translation>Die Seite konnte nicht gedruckt werden: die Antwort des Druckers lässt sich nicht lesen.</translation>
    </message>
    <message id="The page did not print within %1 seconds.">
        <source>The page did not print within %1 seconds.</source>
        <translation>Die Seite wurde nicht innerhalb von %1 Sekunden gedruckt.</translation>
    </message>
    <message id="The page is nested too deeply to print: more than %1 levels.">
        <source>The page is nested too deeply to print: more than %1 levels.</source>
        <translation>Die Seite ist zu tief verschachtelt, um sie zu drucken: mehr als %1 Ebenen.</translation>
    </message>
    <message id="The page is too large to print: more than %1.">
        <source>The page is too large to print: more than %1.</source>
        <translation>Die Seite ist zu groß, um sie zu drucken: mehr als %1.</translation>
    </message>
    <message id="The page is too long to print: more than %1 lines.">
        <source>The page is too long to print: more than %1 lines.</source>
        <translation>Die Seite ist zu lang, um sie zu drucken: mehr als %1 Zeilen.</translation>
    </message>
    <message id="The page printed nothing.">
        <source>The page printed nothing.</source>
        <translation>Der Druck der Seite ergab nichts.</translation>
    </message>
    <message id="[The rest of this message, %1 of its %2 characters, is not shown: it is too long to print.]">
        <source>[The rest of this message, %1 of its %2 characters, is not shown: it is too long to print.]</source>
        <translation>[Der Rest dieser Nachricht, %1 ihrer %2 Zeichen, wird nicht gezeigt: sie ist zu lang, um sie zu drucken.]</translation>
    </message>
    <message id="Import Again">
        <source>Import Again</source>
        <translation>Erneut importieren</translation>
    </message>
    <message id="Don’t Import">
        <source>Don’t Import</source>
        <translation>Nicht importieren</translation>
    </message>
    <message id="The gross “%1” is not a number.">
        <source>The gross “%1” is not a number.</source>
        <translation>Der Bruttobetrag „%1“ ist keine Zahl.</translation>
    </message>
    <message id="The documents could not be sent by e-mail">
        <source>The documents could not be sent by e-mail</source>
        <translation>Die Dokumente konnten nicht per E-Mail gesendet werden</translation>
    </message>
    <message id="None of the documents has a stored file.">
        <source>None of the documents has a stored file.</source>
        <translation>Keines der Dokumente hat eine gespeicherte Datei.</translation>
    </message>
</context>
</TS>
