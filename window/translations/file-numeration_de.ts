<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>fnu::BackgroundWork</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>File Numeration Utility</source>
        <translation>Satznummerierung für NC-Dateien</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>Wird angehalten...</translation>
    </message>
</context>
<context>
    <name>fnu::ChangeMarks</name>
    <message>
        <source>kept N%1: the jump on line %2 names this block</source>
        <translation>N%1 behalten: der Sprung in Zeile %2 nennt diesen Satz</translation>
    </message>
    <message>
        <source>was %1%2, block N%3 → now %1%4, block N%5</source>
        <translation>war %1%2, Satz N%3 → jetzt %1%4, Satz N%5</translation>
    </message>
    <message>
        <source>Only block numbers changed.</source>
        <translation>Nur Satznummern wurden geändert.</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
</context>
<context>
    <name>fnu::CoreRefusal</name>
    <message>
        <source>line %1 (%2) jumps to a block number computed while the program runs</source>
        <translation>Zeile %1 (%2) springt zu einer Satznummer, die erst beim Lauf des Programms berechnet wird</translation>
    </message>
    <message>
        <source>line %1 (%2) names its block by no plain number (a sign, no number, or digits split by a blank or comment)</source>
        <translation>Zeile %1 (%2) nennt ihren Satz nicht mit einer einfachen Zahl (ein Vorzeichen, keine Zahl oder Ziffern, die ein Leerzeichen oder Kommentar trennt)</translation>
    </message>
    <message>
        <source>line %1 (%2) names block N%3 of the program that called this one, which cannot be followed from here</source>
        <translation>Zeile %1 (%2) nennt Satz N%3 des Programms, das dieses aufgerufen hat; dem kann von hier aus nicht gefolgt werden</translation>
    </message>
    <message>
        <source>line %1 refers to block N%2 on line %3, whose number this run removes</source>
        <translation>Zeile %1 verweist auf Satz N%2 in Zeile %3, dessen Nummer dieser Lauf entfernt</translation>
    </message>
    <message>
        <source>the program shows signs of both %1 and %2, which read its jumps differently</source>
        <translation>das Programm zeigt Merkmale von %1 und von %2, die seine Sprünge verschieden lesen</translation>
    </message>
    <message>
        <source>line %1 holds a statement in parentheses as %2 writes them, which %3 reads as a comment</source>
        <translation>Zeile %1 enthält eine Anweisung in Klammern, wie %2 sie schreibt, die %3 als Kommentar liest</translation>
    </message>
    <message>
        <source>line %1: cannot tell whether the P and Q of this cycle name blocks (a lathe&apos;s G70-G73) or not (a mill&apos;s)</source>
        <translation>Zeile %1: es ist nicht zu erkennen, ob P und Q dieses Zyklus Sätze nennen (G70-G73 einer Drehmaschine) oder nicht (einer Fräsmaschine)</translation>
    </message>
    <message>
        <source>line %1 (%2) names a block under %3, whose jumps this program does not follow</source>
        <translation>Zeile %1 (%2) nennt einen Satz unter %3, dessen Sprüngen dieses Programm nicht folgt</translation>
    </message>
    <message>
        <source>line %1 (%2) names a block under %3, not under %4, so where it jumps cannot be told</source>
        <translation>Zeile %1 (%2) nennt einen Satz unter %3, nicht unter %4; wohin sie springt, ist nicht zu erkennen</translation>
    </message>
    <message>
        <source>line %1 already has a block number and %2 reads one number per block</source>
        <translation>Zeile %1 hat schon eine Satznummer, und %2 liest eine Nummer je Satz</translation>
    </message>
    <message>
        <source>line %1 would take block number %2, past the largest, %3</source>
        <translation>Zeile %1 bekäme die Satznummer %2, über der größten, %3</translation>
    </message>
    <message>
        <source>line %1 finds no block number that no kept block carries and no jump names</source>
        <translation>Zeile %1 findet keine Satznummer, die kein behaltener Satz trägt und kein Sprung nennt</translation>
    </message>
    <message>
        <source>the starting number %1 is past the largest, %2</source>
        <translation>die Anfangsnummer %1 liegt über der größten, %2</translation>
    </message>
    <message>
        <source>wrapping needs a starting number of 1 or more</source>
        <translation>das Neubeginnen nach der größten Nummer braucht eine Anfangsnummer von 1 oder mehr</translation>
    </message>
</context>
<context>
    <name>fnu::CoreText</name>
    <message>
        <source>Cannot open %1</source>
        <translation>%1 kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot open %1 for reading</source>
        <translation>%1 kann nicht zum Lesen geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot open %1 for writing</source>
        <translation>%1 kann nicht zum Schreiben geöffnet werden</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Cannot read %1 again</source>
        <translation>%1 kann nicht erneut gelesen werden</translation>
    </message>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Cannot replace %1</source>
        <translation>%1 kann nicht ersetzt werden</translation>
    </message>
    <message>
        <source>Cannot restore %1</source>
        <translation>%1 kann nicht wiederhergestellt werden</translation>
    </message>
    <message>
        <source>Cannot remove %1</source>
        <translation>%1 kann nicht entfernt werden</translation>
    </message>
    <message>
        <source>Cannot number %1</source>
        <translation>%1 kann nicht nummeriert werden</translation>
    </message>
    <message>
        <source>Cannot create a temporary file in %1</source>
        <translation>In %1 kann keine temporäre Datei angelegt werden</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is a symbolic link</source>
        <translation>es ist ein symbolischer Link</translation>
    </message>
    <message>
        <source>its folder is append-only</source>
        <translation>sein Ordner erlaubt nur Anhängen</translation>
    </message>
    <message>
        <source>it was replaced by another program meanwhile</source>
        <translation>es wurde inzwischen von einem anderen Programm ersetzt</translation>
    </message>
    <message>
        <source>its temporary file was changed by another program</source>
        <translation>seine temporäre Datei wurde von einem anderen Programm geändert</translation>
    </message>
    <message>
        <source>it was not read whole</source>
        <translation>es wurde nicht ganz gelesen</translation>
    </message>
    <message>
        <source>it was changed by another program while it was being saved</source>
        <translation>es wurde von einem anderen Programm geändert, während es gespeichert wurde</translation>
    </message>
    <message>
        <source>it changed while it was being read</source>
        <translation>es hat sich geändert, während es gelesen wurde</translation>
    </message>
    <message>
        <source>it changed on disk while it was being restored</source>
        <translation>es hat sich auf der Festplatte geändert, während es wiederhergestellt wurde</translation>
    </message>
    <message>
        <source>it changed on disk since it was read</source>
        <translation>es hat sich auf der Festplatte geändert, seit es gelesen wurde</translation>
    </message>
    <message>
        <source>it changed on disk since it was numbered</source>
        <translation>es hat sich auf der Festplatte geändert, seit es nummeriert wurde</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Datei oder Verzeichnis nicht gefunden</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Keine Berechtigung</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Die Operation ist nicht erlaubt</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Auf dem Gerät ist kein Speicherplatz mehr verfügbar</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Der zugewiesene Plattenplatz (Quota) ist überschritten</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Ist ein Verzeichnis</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Ist kein Verzeichnis</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Das Dateisystem ist nur lesbar</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Die Datei existiert bereits</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Der Dateiname ist zu lang</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Die Datei ist zu groß</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Zu viele Ebenen von symbolischen Links</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Eingabe-/Ausgabefehler</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Zu viele offene Dateien</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Nicht genügend Hauptspeicher verfügbar</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Das Gerät oder die Ressource ist belegt</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Das Programm kann nicht ausgeführt oder verändert werden (busy)</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Kein solches Gerät oder keine solche Adresse</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>Das Argument ist ungültig</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>fnu::Engine</name>
    <message>
        <source>Checking %1...</source>
        <translation>%1 wird geprüft...</translation>
    </message>
    <message>
        <source>Emptying the fields...</source>
        <translation>Die Felder werden geleert...</translation>
    </message>
    <message>
        <source>File Numeration</source>
        <translation>Satznummerierung</translation>
    </message>
    <message>
        <source>Loading %1...</source>
        <translation>%1 wird geladen...</translation>
    </message>
    <message>
        <source>Only block numbers changed.</source>
        <translation>Nur Satznummern wurden geändert.</translation>
    </message>
    <message>
        <source>Renumbering %1...</source>
        <translation>%1 wird nummeriert...</translation>
    </message>
    <message>
        <source>Save these changes?</source>
        <translation>Diese Änderungen speichern?</translation>
    </message>
    <message>
        <source>Saving %1...</source>
        <translation>%1 wird gespeichert...</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; cannot be used: it holds characters that this system&apos;s language settings cannot write, or that stand for bytes the field cannot show.

Choose the file with Ctrl+O, or drop it on the window.</source>
        <translation>Der Name „%1“ kann nicht verwendet werden: Er enthält Zeichen, die mit den Spracheinstellungen dieses Systems nicht geschrieben werden können, oder die für Bytes stehen, die das Feld nicht zeigen kann.

Wählen Sie die Datei mit Strg+O, oder ziehen Sie sie auf das Fenster.</translation>
    </message>
    <message>
        <source>load %1</source>
        <translation>%1 zu laden</translation>
    </message>
    <message>
        <source>look for an interrupted save of %1</source>
        <translation>nach einem unterbrochenen Speichern von %1 zu suchen</translation>
    </message>
    <message>
        <source>renumber %1</source>
        <translation>%1 zu nummerieren</translation>
    </message>
    <message>
        <source>reset the fields</source>
        <translation>die Felder zu leeren</translation>
    </message>
    <message>
        <source>save %1</source>
        <translation>%1 zu speichern</translation>
    </message>
</context>
<context>
    <name>fnu::FailureMessage</name>
    <message>
        <source>No file is named in the File field.

Type the file&apos;s path there, press Ctrl+O to choose the file, or drop the file on the window.</source>
        <translation>Im Feld „Datei“ ist keine Datei genannt.

Geben Sie dort den Pfad der Datei ein, wählen Sie die Datei mit Strg+O, oder ziehen Sie sie auf das Fenster.</translation>
    </message>
    <message>
        <source>Not enough memory to %1.</source>
        <translation>Nicht genug Speicher, um %1.</translation>
    </message>
    <message>
        <source>Could not %1: an unknown error.</source>
        <translation>Es war nicht möglich, %1: ein unbekannter Fehler.</translation>
    </message>
</context>
<context>
    <name>fnu::FindDialog</name>
    <message>
        <source>Replace &amp;with:</source>
        <translation>Ersetzen &amp;durch:</translation>
    </message>
    <message>
        <source>Match &amp;case</source>
        <translation>&amp;Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <source>Replace &amp;All</source>
        <translation>&amp;Alle ersetzen</translation>
    </message>
    <message>
        <source>Fi&amp;nd what:</source>
        <translation>&amp;Suchen nach:</translation>
    </message>
    <message>
        <source>&amp;Find Next</source>
        <translation>&amp;Weitersuchen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>This text cannot hold the replacement</source>
        <translation>Dieser Text kann die Ersetzung nicht aufnehmen</translation>
    </message>
    <message>
        <source>1 replaced</source>
        <translation>1 ersetzt</translation>
    </message>
    <message>
        <source>%1 replaced</source>
        <translation>%1 ersetzt</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Go to Line</source>
        <translation>Gehe zu Zeile</translation>
    </message>
    <message>
        <source>Line number (1 - %1):</source>
        <translation>Zeilennummer (1 - %1):</translation>
    </message>
    <message>
        <source>Nothing replaced</source>
        <translation>Nichts ersetzt</translation>
    </message>
</context>
<context>
    <name>fnu::Form1</name>
    <message>
        <source>File Numeration</source>
        <translation>Satznummerierung</translation>
    </message>
    <message>
        <source>File Numeration Utility</source>
        <translation>Satznummerierung für NC-Dateien</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Keys, Marks and Colours</source>
        <translation>&amp;Tasten, Markierungen und Farben</translation>
    </message>
    <message>
        <source>cnc.txt</source>
        <translation>cnc.txt</translation>
    </message>
    <message>
        <source>The file to renumber, load or save: type its path, press Ctrl+O to choose it, or drop the file here or anywhere on the window.</source>
        <translation>Die Datei zum Nummerieren, Laden oder Speichern: Pfad eingeben, mit Strg+O wählen oder die Datei hierher oder irgendwo auf das Fenster ziehen.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Starting Number</source>
        <translation>Startnummer</translation>
    </message>
    <message>
        <source>Increment</source>
        <translation>Schrittweite</translation>
    </message>
    <message>
        <source>Renumber</source>
        <translation>Nummerieren</translation>
    </message>
    <message>
        <source>Load File</source>
        <translation>Datei laden</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>%1 changed on disk since it was loaded.

Replace it with the text shown here?</source>
        <translation>%1 wurde auf der Festplatte geändert, seit es geladen wurde.

Durch den hier gezeigten Text ersetzen?</translation>
    </message>
    <message>
        <source>Choose a File</source>
        <translation>Datei wählen</translation>
    </message>
    <message>
        <source>NC programs (%1);;Text files (*.txt *.TXT);;All files (*)</source>
        <translation>NC-Programme (%1);;Textdateien (*.txt *.TXT);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>fnu::HelpBox</name>
    <message>
        <source>block-skip mark /</source>
        <translation>Satzunterdrückungszeichen /</translation>
    </message>
    <message>
        <source>block number (N10)</source>
        <translation>Satznummer (N10)</translation>
    </message>
    <message>
        <source>program name or start (O1234, %)</source>
        <translation>Programmname oder -anfang (O1234, %)</translation>
    </message>
    <message>
        <source>G code</source>
        <translation>G-Code</translation>
    </message>
    <message>
        <source>M code</source>
        <translation>M-Code</translation>
    </message>
    <message>
        <source>axis and arc words</source>
        <translation>Achs- und Kreiswörter</translation>
    </message>
    <message>
        <source>feed and speed</source>
        <translation>Vorschub und Drehzahl</translation>
    </message>
    <message>
        <source>tool and offsets</source>
        <translation>Werkzeug und Korrekturen</translation>
    </message>
    <message>
        <source>other words</source>
        <translation>andere Wörter</translation>
    </message>
    <message>
        <source>macro variables and expressions</source>
        <translation>Makrovariablen und Ausdrücke</translation>
    </message>
    <message>
        <source>jump and the block number it names</source>
        <translation>Sprung und die Satznummer, die er nennt</translation>
    </message>
    <message>
        <source>comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>File Numeration Utility Help</source>
        <translation>Hilfe zur Satznummerierung</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Tasten</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Strg+O</translation>
    </message>
    <message>
        <source>choose the file; a file can also be dropped on the window</source>
        <translation>Datei wählen; eine Datei kann auch auf das Fenster gezogen werden</translation>
    </message>
    <message>
        <source>Ctrl+S</source>
        <translation>Strg+S</translation>
    </message>
    <message>
        <source>save the editor&apos;s text to the file, as Save File does</source>
        <translation>den Text des Editors in die Datei speichern, wie „Speichern“</translation>
    </message>
    <message>
        <source>Ctrl+F, F3</source>
        <translation>Strg+F, F3</translation>
    </message>
    <message>
        <source>find, find the next match</source>
        <translation>suchen, weitersuchen</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Strg+H</translation>
    </message>
    <message>
        <source>replace one match or all of them</source>
        <translation>einen oder alle Treffer ersetzen</translation>
    </message>
    <message>
        <source>Ctrl+G</source>
        <translation>Strg+G</translation>
    </message>
    <message>
        <source>go to a line</source>
        <translation>zu einer Zeile gehen</translation>
    </message>
    <message>
        <source>Ctrl+click, F12</source>
        <translation>Strg+Klick, F12</translation>
    </message>
    <message>
        <source>on a jump (GOTO 30, M97 P30, G71 P45, a label): go to the block it names</source>
        <translation>auf einem Sprung (GOTO 30, M97 P30, G71 P45, eine Marke): zu dem Satz gehen, den er nennt</translation>
    </message>
    <message>
        <source>Alt+Left</source>
        <translation>Alt+Links</translation>
    </message>
    <message>
        <source>back to the jump that was followed</source>
        <translation>zurück zu dem Sprung, dem gefolgt wurde</translation>
    </message>
    <message>
        <source>F8, Shift+F8</source>
        <translation>F8, Umschalt+F8</translation>
    </message>
    <message>
        <source>next, previous problem mark</source>
        <translation>nächste, vorige Problemmarkierung</translation>
    </message>
    <message>
        <source>Tab, Enter, Space</source>
        <translation>Tab, Eingabe, Leertaste</translation>
    </message>
    <message>
        <source>move between the controls, press the focused button</source>
        <translation>zwischen den Elementen wechseln, die gewählte Schaltfläche drücken</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>this help</source>
        <translation>diese Hilfe</translation>
    </message>
    <message>
        <source>Marks</source>
        <translation>Markierungen</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Red squiggle&lt;/b&gt;: a problem the next Renumber would meet: a jump to a block that no line or several lines carry, N0, a number above the control&apos;s largest, an N before the block-skip mark. Hovering it says which; the text is never changed.&lt;/p&gt;&lt;p&gt;In Renumber&apos;s preview, an &lt;b&gt;orange box&lt;/b&gt; is a jump number that was rewritten to follow its block, a &lt;b&gt;blue box&lt;/b&gt; a block number kept because a jump names it; hovering one says what it was. &lt;b&gt;Show Details...&lt;/b&gt; in the question lists every change by line.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Rote Wellenlinie&lt;/b&gt;: ein Problem, auf das das nächste Nummerieren stoßen würde: ein Sprung zu einem Satz, den keine oder mehrere Zeilen tragen, N0, eine Nummer über der größten der Steuerung, ein N vor dem Satzunterdrückungszeichen. Der Tooltip sagt, welches; der Text wird nie geändert.&lt;/p&gt;&lt;p&gt;In der Vorschau des Nummerierens ist ein &lt;b&gt;oranger Kasten&lt;/b&gt; eine Sprungnummer, die umgeschrieben wurde, um ihrem Satz zu folgen, ein &lt;b&gt;blauer Kasten&lt;/b&gt; eine Satznummer, die behalten wurde, weil ein Sprung sie nennt; der Tooltip sagt, was sie war. &lt;b&gt;Details einblenden...&lt;/b&gt; in der Frage listet jede Änderung nach Zeile.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Colours</source>
        <translation>Farben</translation>
    </message>
    <message>
        <source>&lt;p&gt;A text read as an NC program is coloured by the dialect it is read in; other text, such as the start-up instructions, stays plain.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Ein Text, der als NC-Programm gelesen wird, wird nach dem Dialekt gefärbt, in dem er gelesen wird; anderer Text, etwa die Anleitung beim Start, bleibt schlicht.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Rules and Dialect</source>
        <translation>Regeln und Dialekt</translation>
    </message>
    <message>
        <source>&lt;p&gt;The &lt;b&gt;Rules&lt;/b&gt; menu sets what the next Renumber does besides numbering. In its &lt;b&gt;Dialect&lt;/b&gt; group, &lt;b&gt;Auto&lt;/b&gt; tells the control from the program itself; choosing a control (%1) reads the program as that control writes it: its comments, labels, jumps and largest block number, for the colours, the marks, the jumps to follow and Renumber. &lt;b&gt;Fanuc Set&lt;/b&gt; checks the rules Fanuc-family controls expect; &lt;b&gt;All Off&lt;/b&gt; returns to the plain numbering.&lt;/p&gt;</source>
        <translation>&lt;p&gt;Das Menü &lt;b&gt;Regeln&lt;/b&gt; legt fest, was das nächste Nummerieren außer dem Nummerieren tut. In seiner Gruppe &lt;b&gt;Dialekt&lt;/b&gt; erkennt &lt;b&gt;Auto&lt;/b&gt; die Steuerung am Programm selbst; eine gewählte Steuerung (%1) liest das Programm so, wie diese Steuerung es schreibt: ihre Kommentare, Marken, Sprünge und größte Satznummer, für die Farben, die Markierungen, die Sprünge und das Nummerieren. &lt;b&gt;Fanuc-Satz&lt;/b&gt; setzt die Regeln, die Steuerungen der Fanuc-Familie erwarten; &lt;b&gt;Alle aus&lt;/b&gt; kehrt zum schlichten Nummerieren zurück.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>label, where it stands and where a jump names it</source>
        <translation>Marke, wo sie steht und wo ein Sprung sie nennt</translation>
    </message>
</context>
<context>
    <name>fnu::JumpNavigator</name>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
</context>
<context>
    <name>fnu::LongReplace</name>
    <message>
        <source>replace all</source>
        <translation>alles zu ersetzen</translation>
    </message>
    <message>
        <source>Replacing...</source>
        <translation>Wird ersetzt...</translation>
    </message>
    <message>
        <source>redo the replacement</source>
        <translation>das Ersetzen zu wiederholen</translation>
    </message>
    <message>
        <source>undo the replacement</source>
        <translation>das Ersetzen rückgängig zu machen</translation>
    </message>
    <message>
        <source>Replacing again...</source>
        <translation>Wird erneut ersetzt...</translation>
    </message>
    <message>
        <source>Taking back the replacement...</source>
        <translation>Das Ersetzen wird zurückgenommen...</translation>
    </message>
</context>
<context>
    <name>fnu::ProblemMarks</name>
    <message>
        <source>Jump to block N%1, which no line of this program carries</source>
        <translation>Sprung zu Satz N%1, den keine Zeile dieses Programms trägt</translation>
    </message>
    <message>
        <source>Jump to block N%1, which lines %2 all carry</source>
        <translation>Sprung zu Satz N%1, den die Zeilen %2 alle tragen</translation>
    </message>
    <message>
        <source>N0 is no block number: controls take block numbers from 1</source>
        <translation>N0 ist keine Satznummer: Steuerungen nehmen Satznummern ab 1</translation>
    </message>
    <message>
        <source>N%1 is above %2, the largest block number of this control</source>
        <translation>N%1 liegt über %2, der größten Satznummer dieser Steuerung</translation>
    </message>
    <message>
        <source>The block number stands before the block-skip mark; the mark must come first</source>
        <translation>Die Satznummer steht vor dem Satzunterdrückungszeichen; das Zeichen muss zuerst kommen</translation>
    </message>
</context>
<context>
    <name>fnu::RecoveryBox</name>
    <message>
        <source>%1 bytes, last changed %2</source>
        <translation>%1 Bytes, zuletzt geändert %2</translation>
    </message>
    <message>
        <source>The file cannot be read now.</source>
        <translation>Die Datei kann jetzt nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The backup cannot be read now.</source>
        <translation>Die Sicherung kann jetzt nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The save was stopped before it changed anything: the file still holds its old text whole, byte for byte the same as the backup.</source>
        <translation>Das Speichern wurde angehalten, bevor es etwas geändert hat: Die Datei enthält noch ihren alten Text vollständig, Byte für Byte gleich der Sicherung.</translation>
    </message>
    <message>
        <source>The file differs from the backup: it may hold part of the old text and part of the new.</source>
        <translation>Die Datei weicht von der Sicherung ab: Sie kann einen Teil des alten und einen Teil des neuen Textes enthalten.</translation>
    </message>
    <message>
        <source>A save of %1 was interrupted before it ended.</source>
        <translation>Ein Speichern von %1 wurde vor seinem Ende unterbrochen.</translation>
    </message>
    <message>
        <source>The file: %1.</source>
        <translation>Die Datei: %1.</translation>
    </message>
    <message>
        <source>Restore the file from the backup?</source>
        <translation>Die Datei aus der Sicherung wiederherstellen?</translation>
    </message>
    <message>
        <source>File Numeration</source>
        <translation>Satznummerierung</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>&amp;Delete Backup</source>
        <translation>Sicherung &amp;löschen</translation>
    </message>
    <message>
        <source>The backup %1 holds the whole text from before that save</source>
        <translation>Die Sicherung %1 enthält den ganzen Text von vor diesem Speichern</translation>
    </message>
</context>
<context>
    <name>fnu::RefusalMessage</name>
    <message>
        <source>and</source>
        <translation>und</translation>
    </message>
    <message>
        <source>Line %1 names block N%2, which no line carries.</source>
        <translation>Zeile %1 nennt Satz N%2, den keine Zeile trägt.</translation>
    </message>
    <message>
        <source>Line %1 names block N%2, which lines %3 all carry.</source>
        <translation>Zeile %1 nennt Satz N%2, den die Zeilen %3 alle tragen.</translation>
    </message>
    <message>
        <source>Line %1 names block N%2, which would become N%3, a number lines %4 would all carry.</source>
        <translation>Zeile %1 nennt Satz N%2, der zu N%3 würde, einer Nummer, die die Zeilen %4 alle tragen würden.</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Rules → Keep referenced keeps the numbers such jumps name.</source>
        <translation>Regeln → Angesprungene behalten lässt den Sätzen, die solche Sprünge nennen, ihre Nummern.</translation>
    </message>
    <message>
        <source>Choose Rules → Lathe or Rules → Mill to say which machine the program is for.</source>
        <translation>Wählen Sie Regeln → Drehen oder Regeln → Fräsen, um zu sagen, für welche Maschine das Programm ist.</translation>
    </message>
    <message>
        <source>Choose the control in Rules → Dialect: %1.</source>
        <translation>Wählen Sie die Steuerung unter Regeln → Dialekt: %1.</translation>
    </message>
    <message>
        <source>or</source>
        <translation>oder</translation>
    </message>
    <message>
        <source>Choose Rules → Replace to put the new number in place of the old one.</source>
        <translation>Wählen Sie Regeln → Alte Nummern ersetzen, um die neue Nummer an die Stelle der alten zu setzen.</translation>
    </message>
    <message>
        <source>Cannot number %1:</source>
        <translation>%1 kann nicht nummeriert werden:</translation>
    </message>
    <message numerus="yes">
        <source>... and %n more.</source>
        <translation>
            <numerusform>... und %n weiteres.</numerusform>
            <numerusform>... und %n weitere.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>fnu::RulesMenu</name>
    <message>
        <source>&amp;Rules</source>
        <translation>&amp;Regeln</translation>
    </message>
    <message>
        <source>Up to N%1, then wrap</source>
        <translation>Bis N%1, dann von vorn</translation>
    </message>
    <message>
        <source>Numbers go no higher than %1; past it they start again at the starting number</source>
        <translation>Nummern gehen nicht über %1; danach beginnen sie wieder bei der Startnummer</translation>
    </message>
    <message>
        <source>&amp;Fanuc Set</source>
        <translation>&amp;Fanuc-Satz</translation>
    </message>
    <message>
        <source>Checks the rules Fanuc-family controls expect</source>
        <translation>Setzt die Regeln, die Steuerungen der Fanuc-Familie erwarten</translation>
    </message>
    <message>
        <source>&amp;All Off</source>
        <translation>&amp;Alle aus</translation>
    </message>
    <message>
        <source>The plain numbering of the Renumber button</source>
        <translation>Das schlichte Nummerieren der Schaltfläche „Nummerieren“</translation>
    </message>
    <message>
        <source>Dialect</source>
        <translation>Dialekt</translation>
    </message>
    <message>
        <source>&amp;Auto</source>
        <translation>&amp;Auto</translation>
    </message>
    <message>
        <source>Tell the control from the program</source>
        <translation>Die Steuerung am Programm erkennen</translation>
    </message>
    <message>
        <source>Read the program as %1 writes it</source>
        <translation>Das Programm so lesen, wie %1 es schreibt</translation>
    </message>
    <message>
        <source>plain numbering</source>
        <translation>schlichtes Nummerieren</translation>
    </message>
    <message>
        <source>Fanuc Set</source>
        <translation>Fanuc-Satz</translation>
    </message>
    <message>
        <source>Skip blank</source>
        <translation>Leerzeilen auslassen</translation>
    </message>
    <message>
        <source>Blank lines take no number</source>
        <translation>Leere Zeilen erhalten keine Nummer</translation>
    </message>
    <message>
        <source>Skip comments</source>
        <translation>Kommentare auslassen</translation>
    </message>
    <message>
        <source>Lines holding only a comment take no number</source>
        <translation>Zeilen, die nur einen Kommentar enthalten, erhalten keine Nummer</translation>
    </message>
    <message>
        <source>Skip program lines</source>
        <translation>Programmzeilen auslassen</translation>
    </message>
    <message>
        <source>&quot;%&quot; and program-number lines (O1234, :1234) take no number</source>
        <translation>„%“ und Programmnummernzeilen (O1234, :1234) erhalten keine Nummer</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Alte Nummern ersetzen</translation>
    </message>
    <message>
        <source>Replace an existing N word instead of keeping it behind the new one</source>
        <translation>Ein vorhandenes N-Wort ersetzen, statt es hinter dem neuen zu behalten</translation>
    </message>
    <message>
        <source>After slash</source>
        <translation>Nach dem Schrägstrich</translation>
    </message>
    <message>
        <source>On a block-skip line (/ or /1../9), number after the skip mark</source>
        <translation>In einer Zeile mit Satzunterdrückung (/ oder /1../9) hinter dem Zeichen nummerieren</translation>
    </message>
    <message>
        <source>No space</source>
        <translation>Ohne Leerzeichen</translation>
    </message>
    <message>
        <source>No blank between the number and the block</source>
        <translation>Kein Leerzeichen zwischen Nummer und Satz</translation>
    </message>
    <message>
        <source>Only numbered</source>
        <translation>Nur nummerierte</translation>
    </message>
    <message>
        <source>Renumber only blocks that already carry an N word</source>
        <translation>Nur Sätze neu nummerieren, die schon ein N-Wort tragen</translation>
    </message>
    <message>
        <source>Tool changes</source>
        <translation>Nur Werkzeugwechsel</translation>
    </message>
    <message>
        <source>Number only tool-change blocks (M6, or T on a program without M6)</source>
        <translation>Nur Werkzeugwechselsätze nummerieren (M6, oder T in einem Programm ohne M6)</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Nummern entfernen</translation>
    </message>
    <message>
        <source>Remove block numbers instead of adding them</source>
        <translation>Satznummern entfernen, statt sie hinzuzufügen</translation>
    </message>
    <message>
        <source>Keep referenced</source>
        <translation>Angesprungene behalten</translation>
    </message>
    <message>
        <source>Blocks that a jump names keep their numbers (also every block a computed jump may reach); new numbers avoid them</source>
        <translation>Sätze, die ein Sprung nennt, behalten ihre Nummern (auch jeder Satz, den ein berechneter Sprung erreichen kann); neue Nummern meiden sie</translation>
    </message>
    <message>
        <source>Restart per program</source>
        <translation>Je Programm neu beginnen</translation>
    </message>
    <message>
        <source>Start each program (O-number line) again at the start number</source>
        <translation>Jedes Programm (O-Nummern-Zeile) wieder mit der Startnummer beginnen</translation>
    </message>
    <message>
        <source>Lathe</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Lathe cycles&apos; P/Q name blocks (G70-G73, or G72-G75 in G-code system C); default: told by the program</source>
        <translation>P/Q der Drehzyklen nennen Sätze (G70-G73, oder G72-G75 im G-Code-System C); ohne Wahl: vom Programm erkannt</translation>
    </message>
    <message>
        <source>Mill</source>
        <translation>Fräsen</translation>
    </message>
    <message>
        <source>G70-G73 P/Q are cycle data, not blocks (peck drilling, bolt holes)</source>
        <translation>P/Q bei G70-G73 sind Zyklusdaten, keine Sätze (Tieflochbohren, Lochkreise)</translation>
    </message>
</context>
<context>
    <name>fnu::StatusLine</name>
    <message>
        <source>Rules: %1</source>
        <translation>Regeln: %1</translation>
    </message>
    <message>
        <source>Dialect: Auto</source>
        <translation>Dialekt: Auto</translation>
    </message>
    <message>
        <source>%1 (detected)</source>
        <translation>%1 (erkannt)</translation>
    </message>
    <message>
        <source>Lathe</source>
        <translation>Drehen</translation>
    </message>
    <message>
        <source>Mill</source>
        <translation>Fräsen</translation>
    </message>
    <message>
        <source>Lathe (detected)</source>
        <translation>Drehen (erkannt)</translation>
    </message>
    <message>
        <source>Mill (detected)</source>
        <translation>Fräsen (erkannt)</translation>
    </message>
    <message>
        <source>Lathe or mill: Auto</source>
        <translation>Drehen oder Fräsen: Auto</translation>
    </message>
</context>
</TS>
