<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AddinConnection</name>
    <message>
        <source>A call of the add-in is still running.</source>
        <translation>Ein Aufruf des Add-ins läuft noch.</translation>
    </message>
    <message>
        <source>AppCommand returned no number.</source>
        <translation>AppCommand gab keine Zahl zurück.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Shows a DXF drawing and calls the add-in ZUV_Vennrik17.Application
(coordinate export). Coordinates &gt; Export coordinates... (Ctrl+E) opens the
export dialog; the command line at the bottom sends any command text.</source>
        <translation>Zeigt eine DXF-Zeichnung und ruft das Add-in ZUV_Vennrik17.Application auf
(Koordinatenexport). Koordinaten &gt; Koordinaten exportieren... (Strg+E) öffnet den
Export-Dialog; die Befehlszeile unten sendet beliebige Befehlstexte.</translation>
    </message>
    <message>
        <source>The DXF drawing to open.</source>
        <translation>Die DXF-Zeichnung, die geöffnet wird.</translation>
    </message>
    <message>
        <source>Command text sent to AppCommand once the drawing has loaded (e.g. "#START_DLG").</source>
        <translation>Befehlstext, der an AppCommand gesendet wird, sobald die Zeichnung geladen ist (z. B. "#START_DLG").</translation>
    </message>
    <message>
        <source>Send the command modal.</source>
        <translation>Den Befehl modal senden.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe zeigen.</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>Die Version zeigen.</translation>
    </message>
    <message>
        <source>zuv-host --help shows the options.</source>
        <translation>zuv-host --help zeigt die Optionen.</translation>
    </message>
    <message>
        <source>no display (DISPLAY and WAYLAND_DISPLAY are unset); zuv-export does the export without one.</source>
        <translation>keine Anzeige (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt); zuv-export exportiert ohne Anzeige.</translation>
    </message>
    <message>
        <source>only one drawing can be opened.</source>
        <translation>es kann nur eine Zeichnung geöffnet werden.</translation>
    </message>
    <message>
        <source>--modal needs --command.</source>
        <translation>--modal braucht --command.</translation>
    </message>
</context>
<context>
    <name>ReaderMessage</name>
    <message>
        <source>header variables after the end of the HEADER section; read as such</source>
        <translation>Kopfvariablen nach dem Ende des Abschnitts HEADER; als solche gelesen</translation>
    </message>
    <message>
        <source>a block definition without a name; left out, with its references</source>
        <translation>eine Blockdefinition ohne Namen; samt ihren Referenzen ausgelassen</translation>
    </message>
    <message>
        <source>the file is empty, not a DXF file</source>
        <translation>die Datei ist leer, keine DXF-Datei</translation>
    </message>
    <message>
        <source>not a DXF file (no SECTION at the start)</source>
        <translation>keine DXF-Datei (kein SECTION am Anfang)</translation>
    </message>
    <message>
        <source>not a binary DXF file</source>
        <translation>keine binäre DXF-Datei</translation>
    </message>
    <message>
        <source>expected the start of a section, found group code %1</source>
        <translation>Anfang eines Abschnitts erwartet, Gruppencode %1 gefunden</translation>
    </message>
    <message>
        <source>expected SECTION or EOF, found "%1"</source>
        <translation>SECTION oder EOF erwartet, „%1“ gefunden</translation>
    </message>
    <message>
        <source>a section without a name</source>
        <translation>ein Abschnitt ohne Namen</translation>
    </message>
    <message>
        <source>the file has no ENTITIES section</source>
        <translation>die Datei hat keinen ENTITIES-Abschnitt</translation>
    </message>
    <message>
        <source>the file ends before its EOF marker (truncated file?)</source>
        <translation>die Datei endet vor ihrer EOF-Marke (abgeschnittene Datei?)</translation>
    </message>
    <message>
        <source>section %1 has no ENDSEC (truncated file?)</source>
        <translation>Abschnitt %1 hat kein ENDSEC (abgeschnittene Datei?)</translation>
    </message>
    <message>
        <source>unexpected "%1" in the HEADER section</source>
        <translation>unerwartetes „%1“ im HEADER-Abschnitt</translation>
    </message>
    <message>
        <source>a block definition without a name</source>
        <translation>eine Blockdefinition ohne Namen</translation>
    </message>
    <message>
        <source>block "%1" has no ENDBLK (truncated file?)</source>
        <translation>Block „%1“ hat kein ENDBLK (abgeschnittene Datei?)</translation>
    </message>
    <message>
        <source>block "%1" has no ENDBLK</source>
        <translation>Block „%1“ hat kein ENDBLK</translation>
    </message>
    <message>
        <source>a point of this %1 lies outside the range of numbers in world coordinates</source>
        <translation>ein Punkt dieses %1 liegt in Weltkoordinaten außerhalb des Zahlenbereichs</translation>
    </message>
    <message>
        <source>not enough memory to load the drawing</source>
        <translation>nicht genug Speicher, um die Zeichnung zu laden</translation>
    </message>
    <message>
        <source>is a folder, not a file</source>
        <translation>ist ein Ordner, keine Datei</translation>
    </message>
    <message>
        <source>cannot open: %1</source>
        <translation>kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>read failed: %1</source>
        <translation>Lesen fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>expected a group code, found "%1" (not a DXF file, or a damaged one)</source>
        <translation>Gruppencode erwartet, „%1“ gefunden (keine oder eine beschädigte DXF-Datei)</translation>
    </message>
    <message>
        <source>group code %1 does not exist in DXF (damaged file?)</source>
        <translation>Gruppencode %1 gibt es in DXF nicht (beschädigte Datei?)</translation>
    </message>
    <message>
        <source>the file ends after a group code, without its value (truncated file?)</source>
        <translation>die Datei endet nach einem Gruppencode, ohne seinen Wert (abgeschnittene Datei?)</translation>
    </message>
    <message>
        <source>group code %1 needs a finite number, found "%2"</source>
        <translation>Gruppencode %1 braucht eine endliche Zahl, „%2“ gefunden</translation>
    </message>
    <message>
        <source>group code %1 needs %2, found "%3"</source>
        <translation>Gruppencode %1 braucht %2, „%3“ gefunden</translation>
    </message>
    <message>
        <source>the file ends inside %1 (truncated file?)</source>
        <translation>die Datei endet innerhalb %1 (abgeschnittene Datei?)</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>eine Zahl</translation>
    </message>
    <message>
        <source>a flag (0 or 1)</source>
        <translation>einen Schalter (0 oder 1)</translation>
    </message>
    <message>
        <source>an integer</source>
        <translation>eine ganze Zahl</translation>
    </message>
    <message>
        <source>a group code</source>
        <translation>eines Gruppencodes</translation>
    </message>
    <message>
        <source>the value of group code %1</source>
        <translation>des Werts von Gruppencode %1</translation>
    </message>
    <message>
        <source>the text of group code %1</source>
        <translation>des Texts von Gruppencode %1</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>Zeile %1</translation>
    </message>
    <message>
        <source>byte offset %1</source>
        <translation>Byte-Position %1</translation>
    </message>
</context>
<context>
    <name>zuv::hostapp::DrawingLoader</name>
    <message>
        <source>Unknown failure while reading %1.</source>
        <translation>Unbekannter Fehler beim Lesen von %1.</translation>
    </message>
</context>
<context>
    <name>zuv::hostapp::MainWindow</name>
    <message>
        <source>Invalid procedure call or argument</source>
        <translation>Unzulässiger Prozeduraufruf oder unzulässiges Argument</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Speicher</translation>
    </message>
    <message>
        <source>Type mismatch</source>
        <translation>Typen unverträglich</translation>
    </message>
    <message>
        <source>Object variable not set</source>
        <translation>Objektvariable nicht festgelegt</translation>
    </message>
    <message>
        <source>Object required</source>
        <translation>Objekt erforderlich</translation>
    </message>
    <message>
        <source>Object doesn't support this property or method</source>
        <translation>Objekt unterstützt diese Eigenschaft oder Methode nicht</translation>
    </message>
    <message>
        <source>Unknown failure</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>No drawing is open.

File &gt; Open... (Ctrl+O) opens a DXF drawing,
or drop a DXF file onto this window.</source>
        <translation>Keine Zeichnung geöffnet.

Datei &gt; Öffnen... (Strg+O) öffnet eine DXF-Zeichnung,
oder ziehen Sie eine DXF-Datei auf dieses Fenster.</translation>
    </message>
    <message>
        <source>Loading the drawing:
%1</source>
        <translation>Zeichnung wird geladen:
%1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Loading cancelled: %1</source>
        <translation>Laden abgebrochen: %1</translation>
    </message>
    <message>
        <source>Ready. File &gt; Open loads a drawing (DXF).</source>
        <translation>Bereit. Datei &gt; Öffnen lädt eine Zeichnung (DXF).</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <source>Open &amp;recent</source>
        <translation>Zuletzt &amp;geöffnet</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Zoom &amp;extents</source>
        <translation>&amp;Zoom Grenzen</translation>
    </message>
    <message>
        <source>&amp;Command log</source>
        <translation>Befehls&amp;protokoll</translation>
    </message>
    <message>
        <source>&amp;Entity inspector</source>
        <translation>&amp;Elementinfo</translation>
    </message>
    <message>
        <source>&amp;Coordinates</source>
        <translation>&amp;Koordinaten</translation>
    </message>
    <message>
        <source>&amp;Export coordinates...</source>
        <translation>Koordinaten &amp;exportieren...</translation>
    </message>
    <message>
        <source>&amp;Show export dialog</source>
        <translation>Export-Dialog &amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Unload add-in</source>
        <translation>Add-in e&amp;ntladen</translation>
    </message>
    <message>
        <source>&amp;Selection</source>
        <translation>A&amp;uswahl</translation>
    </message>
    <message>
        <source>Select by &amp;filter...</source>
        <translation>Auswahl nach &amp;Filter...</translation>
    </message>
    <message>
        <source>&amp;Clear selection</source>
        <translation>Auswahl &amp;aufheben</translation>
    </message>
    <message>
        <source>Co&amp;mmand:</source>
        <translation>Be&amp;fehl:</translation>
    </message>
    <message>
        <source>Command text for AppCommand, e.g. #START_DLG</source>
        <translation>Befehlstext für AppCommand, z. B. #START_DLG</translation>
    </message>
    <message>
        <source>mo&amp;dal</source>
        <translation>&amp;modal</translation>
    </message>
    <message>
        <source>Se&amp;nd</source>
        <translation>Se&amp;nden</translation>
    </message>
    <message>
        <source>Command log</source>
        <translation>Befehlsprotokoll</translation>
    </message>
    <message>
        <source>Entity</source>
        <translation>Element</translation>
    </message>
    <message numerus="yes">
        <source>%n entities</source>
        <translation><numerusform>%n Element</numerusform><numerusform>%n Elemente</numerusform></translation>
    </message>
    <message>
        <source>No drawing</source>
        <translation>Keine Zeichnung</translation>
    </message>
    <message>
        <source>A call of the add-in is still running.</source>
        <translation>Ein Aufruf des Add-ins läuft noch.</translation>
    </message>
    <message>
        <source>Opening the export dialog...</source>
        <translation>Export-Dialog wird geöffnet...</translation>
    </message>
    <message>
        <source>Running the command...</source>
        <translation>Befehl läuft...</translation>
    </message>
    <message>
        <source>%1: not made (%2)</source>
        <translation>%1: nicht ausgeführt (%2)</translation>
    </message>
    <message>
        <source>The add-in is not available.</source>
        <translation>Das Add-in ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>The add-in %1 is not available.

%2</source>
        <translation>Das Add-in %1 ist nicht verfügbar.

%2</translation>
    </message>
    <message>
        <source>Error %1: %2</source>
        <translation>Fehler %1: %2</translation>
    </message>
    <message>
        <source>No drawing is open: the add-in did nothing.</source>
        <translation>Keine Zeichnung geöffnet: das Add-in hat nichts getan.</translation>
    </message>
    <message>
        <source>Export dialog closed</source>
        <translation>Export-Dialog geschlossen</translation>
    </message>
    <message>
        <source>The export dialog is already loaded: Coordinates &gt; Show export dialog brings it back</source>
        <translation>Der Export-Dialog ist schon geladen: Koordinaten &gt; Export-Dialog zeigen holt ihn zurück</translation>
    </message>
    <message>
        <source>Export dialog opened</source>
        <translation>Export-Dialog geöffnet</translation>
    </message>
    <message>
        <source>Export dialog unloaded, its choices saved</source>
        <translation>Export-Dialog entladen, seine Auswahl gespeichert</translation>
    </message>
    <message>
        <source>Command done</source>
        <translation>Befehl ausgeführt</translation>
    </message>
    <message>
        <source>Export dialog shown</source>
        <translation>Export-Dialog gezeigt</translation>
    </message>
    <message>
        <source>Command done: no export dialog is loaded</source>
        <translation>Befehl ausgeführt: kein Export-Dialog geladen</translation>
    </message>
    <message>
        <source>Open a drawing first: File &gt; Open...</source>
        <translation>Erst eine Zeichnung öffnen: Datei &gt; Öffnen...</translation>
    </message>
    <message>
        <source>Open drawing</source>
        <translation>Zeichnung öffnen</translation>
    </message>
    <message>
        <source>DXF drawings (*.dxf *.DXF);;All files (*)</source>
        <translation>DXF-Zeichnungen (*.dxf *.DXF);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Loading %1 ...</source>
        <translation>Lade %1 ...</translation>
    </message>
    <message>
        <source>Loading %1</source>
        <translation>Lade %1</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Warnung: %1</translation>
    </message>
    <message>
        <source>%1 loaded</source>
        <translation>%1 geladen</translation>
    </message>
    <message numerus="yes">
        <source> (display shortened: %n entities not or not wholly shown, too many block entities)</source>
        <translation><numerusform> (Anzeige gekürzt: %n Element nicht oder nicht ganz gezeigt, zu viele Blockelemente)</numerusform><numerusform> (Anzeige gekürzt: %n Elemente nicht oder nicht ganz gezeigt, zu viele Blockelemente)</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%1: %n model-space entities</source>
        <translation><numerusform>%1: %n Element im Modellbereich</numerusform><numerusform>%1: %n Elemente im Modellbereich</numerusform></translation>
    </message>
    <message>
        <source>Not loaded: %1</source>
        <translation>Nicht geladen: %1</translation>
    </message>
    <message>
        <source>The drawing cannot be read.

%1</source>
        <translation>Die Zeichnung kann nicht gelesen werden.

%1</translation>
    </message>
    <message>
        <source>X %1  Y %2</source>
        <translation>X %1  Y %2</translation>
    </message>
    <message>
        <source>Invalid filter pattern: %1</source>
        <translation>Ungültiges Filtermuster: %1</translation>
    </message>
    <message>
        <source>The selection failed: %1</source>
        <translation>Die Auswahl ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>layer %1</source>
        <translation>Layer %1</translation>
    </message>
    <message>
        <source>block %1</source>
        <translation>Block %1</translation>
    </message>
    <message numerus="yes">
        <source>%n selected</source>
        <translation><numerusform>%n ausgewählt</numerusform><numerusform>%n ausgewählt</numerusform></translation>
    </message>
    <message>
        <source>%1 (%2): an export writes these</source>
        <translation>%1 (%2): diese schreibt ein Export</translation>
    </message>
    <message>
        <source>Selection %1: %2</source>
        <translation>Auswahl %1: %2</translation>
    </message>
    <message>
        <source>Click an entity in the view: its type, layer and the point an export writes for it show here.</source>
        <translation>Klicken Sie ein Element in der Ansicht an: hier stehen sein Typ, sein Layer und der Punkt, den ein Export für es schreibt.</translation>
    </message>
    <message>
        <source>insertion point (alignment %1)</source>
        <translation>Einfügepunkt (Ausrichtung %1)</translation>
    </message>
    <message>
        <source>insertion point</source>
        <translation>Einfügepunkt</translation>
    </message>
    <message>
        <source>alignment point (alignment %1)</source>
        <translation>Ausrichtungspunkt (Ausrichtung %1)</translation>
    </message>
    <message>
        <source>centre</source>
        <translation>Mittelpunkt</translation>
    </message>
    <message>
        <source>position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Layer: %1</source>
        <translation>Layer: %1</translation>
    </message>
    <message>
        <source>Block: %1</source>
        <translation>Block: %1</translation>
    </message>
    <message>
        <source>Exported point: %1</source>
        <translation>Exportierter Punkt: %1</translation>
    </message>
    <message>
        <source>Close the add-in's open window first.</source>
        <translation>Erst das offene Fenster des Add-ins schließen.</translation>
    </message>
    <message>
        <source>(block %1)</source>
        <translation>(Block %1)</translation>
    </message>
    <message>
        <source>%1 on layer %2%3: %4 X %5 Y %6 Z %7</source>
        <translation>%1 auf Layer %2%3: %4 X %5 Y %6 Z %7</translation>
    </message>
</context>
<context>
    <name>zuv::hostapp::SelectionDialog</name>
    <message>
        <source>Select by filter</source>
        <translation>Auswahl nach Filter</translation>
    </message>
    <message>
        <source>&amp;Element type:</source>
        <translation>&amp;Elementtyp:</translation>
    </message>
    <message>
        <source>&amp;Layer:</source>
        <translation>&amp;Layer:</translation>
    </message>
    <message>
        <source>&amp;Block name:</source>
        <translation>&amp;BlockName:</translation>
    </message>
    <message>
        <source>Patterns as in the export dialog: * any text, ? one character, # one digit, [abc] one of the list, [!abc] none of it.</source>
        <translation>Muster wie im Export-Dialog: * beliebiger Text, ? ein Zeichen, # eine Ziffer, [abc] eines der Liste, [!abc] keines davon.</translation>
    </message>
    <message>
        <source>&amp;Select</source>
        <translation>Aus&amp;wählen</translation>
    </message>
</context>
</TS>