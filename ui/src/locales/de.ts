// German texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const de = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini-Modelle",
  notRunning: "Antigravity ist nicht geöffnet. Öffnen Sie es, um seine Limits zu sehen.",
  notInstalled: "Auf diesem Computer nicht gefunden.",
  readFailed: "Die Limits konnten nicht gelesen werden: {why}",
  refresh: "Aktualisieren",
  quit: "Beenden",
  plan: "Tarif: {plan}",
  settings: "Einstellungen",
  showLimits: "Angezeigte und überwachte Limits",
  launchAtLogin: "Bei der Anmeldung öffnen",
  hide: "Ausblenden",
  ago: "Zuletzt aktualisiert vor {age}",
  dragHere: "Zum Verschieben hier ziehen",
  closeWin: "Schließen",
  pinnedInfo: "Bleibt hier geöffnet, bis Sie es schließen",
  backToBar: "Zurück in den Infobereich",
  backToBarWin: "Zurück in die Taskleiste",
  language: "Sprache",
  langAuto: "Automatisch",
  allowNotify: "Benachrichtigungen erlauben",
  testBody: "Benachrichtigungen sind eingeschaltet.",
  alertsTitle: "Warnen bei einer Nutzung von",
  quitAsk:
    "App beenden? Tallymere verschwindet dann aus dem Infobereich. Um es zurückzuholen, öffnen Sie Tallymere über das Anwendungsmenü.",
  quitAskWin:
    "App beenden? Tallymere verschwindet dann aus der Taskleiste. Um es zurückzuholen, öffnen Sie das Startmenü, geben Sie Tallymere ein und drücken Sie Enter.",
  quitYes: "Ja, beenden",
  timeTick: "Verbleibende Zeit in diesem Zeitraum",
  timeTickUsed: "Verstrichene Zeit in diesem Zeitraum",
  testNotify: "Testbenachrichtigung senden",
  about: "Über",
  madeBy: "Entwickelt von {name}",
  website: "Website",
  reportProblem: "Problem melden",
  checking: "Wird geprüft…",
  version: "Version {v}",
  localOnly:
    "Die meisten Limits werden von den Tools auf diesem Computer gelesen, die mit ihren eigenen Servern kommunizieren. Tallymere selbst geht nur online, um nach Updates zu suchen, die von Ihnen eingerichteten Handy-Benachrichtigungen zu senden und bei den Diensten, für die Sie einen Schlüssel oder eine Anmeldung hinzufügen (etwa Manus oder GitHub), deren Werte abzurufen.",
  localOnlyReports:
    "Die meisten Limits werden von den Tools auf diesem Computer gelesen, die mit ihren eigenen Servern kommunizieren. Tallymere selbst geht nur online, um nach Updates zu suchen, anonyme Fehlerberichte und die von Ihnen eingerichteten Handy-Benachrichtigungen zu senden und bei den Diensten, für die Sie einen Schlüssel oder eine Anmeldung hinzufügen (etwa Manus oder GitHub), deren Werte abzurufen.",
  agClosed: "Antigravity ist geschlossen oder antwortet nicht. Diese Werte sind {age} alt.",
  noClaudeLimits: "Claude Code hat keine Limits für den Tarif gemeldet.",
  lowTitle: "{tool}: {label}",
  lowBody: "{pct}% übrig.",
  lowBodyUsed: "{pct}% verbraucht.",
  fullBody: "Wieder 100% übrig.",
  fullBodyUsed: "Das Limit wurde zurückgesetzt. 0% verbraucht.",
  back: "Zurück",
  updating: "Wird aktualisiert…",
  runsOut: "Bei diesem Tempo ist ein Limit gegen {clock} erschöpft",
  useNow: "{tool} hat gerade am meisten übrig ({pct}%)",
  hideTray: "Tallymere im Infobereich ausblenden",
  hideTrayWin: "Tallymere in der Taskleiste ausblenden",
  foundTitle: "Auf diesem Computer gefunden",
  found: "Gefunden",
  notFound: "Nicht gefunden",
  lastsLine: "Bei diesem Tempo ist kein Limit vor seiner Zurücksetzung erschöpft.",
  leftPct: "{pct}% übrig",
  usedPct: "{pct}% verbraucht",
  tipCell: "{kind}: {left}% übrig, {used}% verbraucht",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Zurückgesetzt, neuer Messwert ausstehend",
  demoOn: "Beispieldaten anzeigen",
  demoBanner: "Beispieldaten. In den Einstellungen ausschalten.",
  signInNeeded: "Anmeldung erforderlich",
  errorReports: "Fehlerberichte senden",
  errorReportsHelp:
    "Anonym: Es werden nur Version, System und Fehler gesendet. Keine Nutzungswerte, Dateien oder Kontodaten.",
  noToolsFound:
    "Auf diesem Computer wurden noch keine KI-Tools mit Limits gefunden. In den Einstellungen steht, wie Sie eines hinzufügen.",
  allSourcesOff:
    "Alle Quellen sind ausgeschaltet. Schalten Sie die gewünschten in den Einstellungen ein.",
  onTopOn:
    "Tallymere bleibt über anderen Fenstern. Klicken, damit andere Fenster es verdecken können.",
  onTopOff: "Andere Fenster können Tallymere verdecken. Klicken, um es im Vordergrund zu halten.",
  dockIcon: "Tallymere im Dock und in der Fensterliste anzeigen",
  dockIconWin: "Taskleistenschaltfläche von Tallymere anzeigen",
  agoSignedOut: "Abgemeldet, zuletzt aktualisiert vor {age}",
  signInShort: "Anmelden",
  cardMoveHint: "Ziehen, um diese Karte zu verschieben. Tastatur: {keys}",

  // Window kinds and durations
  fiveHour: "5-Stunden-Limit",
  week: "Wochenlimit",
  day: "Tageslimit",
  month: "Monatslimit",
  window: "{mins}-Minuten-Limit",
  h5: "5 Std.",
  weekShort: "Woche",
  dayShort: "Tag",
  monthShort: "Monat",
  windowShort: "{mins} Min.",
  durDays: "{d} Tg. {h} Std.",
  durHours: "{h} Std. {m} Min.",
  durMins: "{m} Min.",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude- und GPT-Modelle",
  claudeNoAnswer:
    "Claude Code wurde ausgeführt, aber seine Ausgabe war nicht lesbar. Tallymere versucht es erneut.",
  claudeSignIn:
    "Claude Code ist installiert, aber nicht mit einem Claude-Abo angemeldet und hat daher keine Limits. Wenn Sie ein Abo haben, melden Sie sich einmal an, dann kann Tallymere sie lesen.",
  claudeSignInBtn: "Bei Claude Code anmelden",
  claudeSignInOpened:
    "Ein Terminalfenster wurde geöffnet, und Ihr Browser fordert Sie auf, sich bei Claude anzumelden. Sobald das Fenster meldet, dass Sie angemeldet sind, können Sie es schließen.",
  claudeAppNote:
    "Die Anmeldung in der Claude-App reicht nicht: Claude Code braucht eine eigene Anmeldung, einmalig.",
  claudeOutTitle: "Claude Code ist abgemeldet",
  claudeOutBody:
    "Die Claude-Limits werden nicht mehr aktualisiert. Öffnen Sie Tallymere und melden Sie sich erneut an.",

  // Codex
  codex: "ChatGPT und Codex",
  cxStale: "{tool} antwortet nicht. Diese Werte sind {age} alt.",
  codexNameTitle: "Name für das OpenAI-Limit",
  codexNameHelp: "Beide Namen meinen hier dasselbe Limit. Wählen Sie den, den Sie kennen.",
  cxReached:
    "{tool} hat dieses Limit erreicht. Anfragen funktionieren nach der Zurücksetzung wieder.",
  cxCredits:
    "{tool} hat seine Credits aufgebraucht. Laden Sie Credits nach oder warten Sie auf die Zurücksetzung.",
  cxWorkspace:
    "Ihr Arbeitsbereich hat sein Nutzungslimit für {tool} erreicht. Bitten Sie den Inhaber, es zu erhöhen.",
  cxSpend: "Das für {tool} festgelegte Ausgabenlimit ist erreicht.",
  codexSignIn:
    "Codex ist installiert, aber nicht mit ChatGPT angemeldet und hat daher keine Limits: Nutzungslimits gibt es nur mit einer ChatGPT-Anmeldung, nicht mit einem API-Schlüssel. Melden Sie sich einmal mit Ihrem ChatGPT-Konto bei Codex an, dann kann Tallymere sie lesen.",

  // Grok
  grokHow: "Liest die Nutzung Ihres Grok-Tarifs über die Grok CLI auf diesem Computer.",
  grokNotInstalled: "Die Grok CLI wurde auf diesem Computer nicht gefunden.",
  grokSignIn:
    "Die Grok CLI ist auf diesem Computer vorhanden, aber nicht angemeldet, und hat daher keine Nutzung. Führen Sie einmal grok login in einem Terminal aus und öffnen Sie dieses Panel dann erneut.",
  grokSignInWin:
    "Die Grok CLI ist auf diesem Computer vorhanden, aber nicht angemeldet, und hat daher keine Nutzung. Führen Sie einmal grok login in PowerShell oder der Eingabeaufforderung aus und öffnen Sie dieses Panel dann erneut.",
  grokFreeNoPct: "Grok nennt im Free-Tarif keinen Prozentwert für die Nutzung.",
  grokNoPct: "Grok hat für diesen Tarif keinen Prozentwert für die Nutzung genannt.",
  grokFormatChanged:
    "Grok hat in einer Form geantwortet, die diese Version von Tallymere noch nicht lesen kann. Ein Update behebt das.",

  // Manus
  manusCredits: "Verbleibende Credits: {n}",
  manusKeyRejected:
    "Manus hat diesen API-Schlüssel nicht akzeptiert. Prüfen Sie, ob Sie ihn vollständig kopiert haben, oder erstellen Sie einen neuen.",
  manusKeyWrong: "Das sieht nicht wie ein API-Schlüssel aus. Fügen Sie ihn ohne Leerzeichen ein.",
  manusWhy:
    "Zeigt die verbleibenden Credits Ihres Manus-Kontos. Manus braucht dafür einen API-Schlüssel.",
  manusStep1: "Melden Sie sich im Browser bei Manus an.",
  manusStep2:
    "Öffnen Sie die Seite mit den API-Schlüsseln und erstellen Sie einen neuen Schlüssel.",
  manusStep3:
    "Kopieren Sie den Schlüssel, fügen Sie ihn unten ein und klicken Sie auf „Speichern“.",
  manusOpenKeys: "Manus-API-Schlüssel öffnen",
  manusKeyPlaceholder: "Manus-API-Schlüssel einfügen",
  manusSave: "Speichern",
  manusChecking: "Schlüssel wird bei Manus geprüft…",
  manusSaved: "Gespeichert. Ihre Manus-Credits erscheinen jetzt auf der Hauptseite.",
  manusRemoved:
    "Der Schlüssel wurde von diesem Computer entfernt. Um ihn endgültig ungültig zu machen, löschen Sie ihn auch bei Manus.",
  manusKeyInUse: "Verwendeter Schlüssel: {key}",
  manusRemove: "Schlüssel entfernen",
  manusKeyNote:
    "Wer diesen Schlüssel hat, kann Ihr Manus-Konto nutzen. Tallymere bewahrt ihn im Passwortspeicher des Systems auf und sendet ihn nur an Manus.",

  // Missing tools on the main view
  panelClMissing: "Installieren Sie die Claude-App oder Claude Code, um diese Limits zu sehen.",
  panelCxMissing: "Installieren Sie die Codex-App oder die Codex CLI, um diese Limits zu sehen.",
  panelAgMissing: "Installieren Sie Antigravity, um seine Limits zu sehen.",
  panelGkMissing: "Installieren Sie die Grok CLI, um ihre Limits zu sehen.",

  // Percent mode
  modeLeft: "übrig",
  modeUsed: "verbraucht",
  modeAria: "Anzeigen, was übrig oder was verbraucht ist",

  // Resets
  resetsIn: "Zurücksetzung in {time} ({clock})",
  resets: "Verfügbare Limit-Zurücksetzungen: {n}",
  resetBody:
    "{tool}: Ihr 5-Stunden-Limit wurde zurückgesetzt. Starten Sie jetzt, dann beginnt das nächste früher.",
  resetRemind: "Benachrichtigen, wenn ein 5-Stunden-Limit zurückgesetzt wird",
  resetRemindHelp:
    "Dann können Sie sofort wieder loslegen, und die nächste Zurücksetzung kommt früher. Tallymere sendet dafür keine eigenen Anfragen.",
  resetAsTitle: "Zurücksetzung anzeigen als",
  resetAsClock: "Uhrzeit",
  resetAsLeft: "Restzeit",

  // Notifications
  notifySent: "Eine Testbenachrichtigung sollte jetzt auf Ihrem Bildschirm erscheinen.",
  notifySentWin:
    "Eine Testbenachrichtigung sollte jetzt unten rechts auf dem Bildschirm erscheinen.",
  notifySettings: "Benachrichtigungseinstellungen",
  notifyHelp:
    "Keine Benachrichtigung erschienen? Öffnen Sie die Benachrichtigungseinstellungen Ihres Desktops und erlauben Sie Tallymere.",
  notifyHelpWin:
    "Keine Benachrichtigung erschienen? Öffnen Sie die Benachrichtigungseinstellungen und erlauben Sie Tallymere.",

  // Updates
  updated: "Stand: {clock}",
  updateNow: "Jetzt aktualisieren",
  updateAuto:
    "Version {v} ist verfügbar. Öffnen Sie zum Aktualisieren Tallymere und gehen Sie zu den Einstellungen.",
  checkUpdates: "Nach Updates suchen",
  upToDate: "Sie haben die neueste Version ({v}).",
  updateReady: "Version {v} ist verfügbar.",
  updateFailed: "Prüfung nicht möglich. Versuchen Sie es später erneut.",
  updateNoBuild:
    "Eine neuere Version ist erschienen, aber noch nicht für diesen Computer. Im Moment ist nichts zu tun.",
  updateInstallFailed: "Update fehlgeschlagen. Versuchen Sie es später erneut.",
  updateNotOffered:
    "Update fehlgeschlagen: Das installierte Programm ist nicht die angekündigte Version. Dieses Update wird daher nicht mehr angeboten, bis eine neuere Version erscheint.",
  updateWhy: "Grund: {why}",
  updateManaged:
    "Version {v} ist verfügbar. Tallymere wurde mit der Paketverwaltung des Systems installiert; aktualisieren Sie es mit der Paketverwaltung.",
  updateByPackageManager:
    "Tallymere wurde mit der Paketverwaltung des Systems installiert; aktualisieren Sie es mit der Paketverwaltung.",

  // History
  history: "Letzte 24 Stunden",
  history7: "Letzte 7 Tage",
  historyTitle: "Verlauf",
  historyDays: "{n} Tage",
  historyEmpty: "Noch nicht genug Messwerte.",
  historyAxisLeft: "Die Linie zeigt, was übrig ist, in %.",
  historyAxisUsed: "Die Linie zeigt, was verbraucht ist, in %.",

  // Theme
  themeTitle: "Darstellung",
  themeAuto: "Automatisch",
  themeLight: "Hell",
  themeDark: "Dunkel",
  themeFlip: "Tag / Nacht wechseln",

  // Tray and meter
  barPick: "Welche Modelle sollen im Infobereich erscheinen?",
  barPickWin: "Welche Modelle sollen in der Taskleiste erscheinen?",
  barEmpty:
    "Wenn Sie keines auswählen, zeigt der Infobereich das Limit, von dem am wenigsten übrig ist.",
  barEmptyWin:
    "Wenn Sie keines auswählen, zeigt die Taskleiste das Limit, von dem am wenigsten übrig ist.",
  barNotch:
    "Manche Desktops blenden Symbole im Infobereich aus, wenn die Leiste voll ist. Fehlt ein Ring, wählen Sie weniger Modelle oder nutzen Sie die schwebende Anzeige.",
  barMax:
    "Tallymere zeigt bis zu 5 Modelle im Infobereich. Die schwebende Anzeige hat Platz für alle Modelle.",
  barMaxWin:
    "Tallymere zeigt bis zu 5 Modelle in der Taskleiste. Die schwebende Anzeige hat Platz für alle Modelle.",
  barLead: "Übrig:",
  barTail: "",
  barLeadUsed: "Verbraucht:",
  barTailUsed: "",
  stripOn: "Schwebende Anzeige einblenden",
  stripVertical: "Modelle untereinander anordnen",
  stripHelp: "Eine kleine Anzeige, die Sie an eine beliebige Stelle des Bildschirms ziehen können.",
  stripPick: "Welche Modelle zeigt die schwebende Anzeige?",
  stripMaxSmall:
    "Auf diesem Bildschirm passen bis zu {n} Modelle in die Anzeige. Untereinander angeordnet passen mehr.",
  stripWeekReset: "Zurücksetzungszeiten von Wochen- und Monatslimits auch in der Anzeige zeigen",
  stripRow: "Modelle in einer Reihe anzeigen",

  // Settings block heads
  sbMenuBar: "Infobereich",
  sbMenuBarWin: "Taskleiste",
  sbMeter: "Schwebende Anzeige",
  sbLimits: "Limits",
  sbAlerts: "Benachrichtigungen",
  sbGeneral: "Allgemein",
  sbAutoStart: "Auto-Starter",

  // Phone
  phoneTitle: "Handy-Benachrichtigungen",
  phoneTopic: "Kanalname",
  phoneSent: "Gesendet. Sehen Sie auf Ihrem Handy nach.",
  phoneFailed: "Senden nicht möglich. Prüfen Sie den Kanalnamen und Ihre Verbindung.",
  phoneStep1: "1. Installieren Sie die kostenlose ntfy-App:",
  phoneStep2:
    "2. Wählen Sie einen Namen für Ihren Benachrichtigungskanal. Die ntfy-App nennt ihn „Thema“ (Topic).",
  phoneStep2b: "Tippen Sie in der ntfy-App auf + und geben Sie diesen Namen ein.",
  phoneStep3:
    "3. Klicken Sie auf die Schaltfläche unten. Sie speichert den Namen und sendet eine Testbenachrichtigung.",
  phoneTestBtn: "Speichern und Testnachricht senden",
  phoneAuto: "Für mich erstellen",
  phoneOwn: "Selbst eingeben",
  qrWebLabel:
    "iPhone oder anderes Handy: öffnet die Webseite dieses Kanals. Dadurch wird er nicht zur App hinzugefügt, tragen Sie den Namen also auch in der App ein.",
  qrAndroidLabel: "Android mit installierter ntfy-App: öffnet die App und fügt den Kanal hinzu.",
  qrTooLong: "Dieser Name ist zu lang für einen QR-Code. Geben Sie ihn in der App von Hand ein.",
  qrStoreShow: "QR-Codes für App Store und Google Play",
  qrTopicShow: "Kanal stattdessen per QR-Code hinzufügen",
  topicPublicNote:
    "Kanäle auf dem öffentlichen ntfy-Server sind öffentlich: Wer den Namen kennt, kann Nachrichten lesen und senden. Ein für Sie erstellter Name ist zufällig und schwer zu erraten. Geben Sie ihn nicht weiter.",

  // Welcome
  welcomeTitle: "Willkommen",
  welcomeLogo:
    "Die Farbe jedes Rings im Infobereich zeigt, wie schnell sein Limit verbraucht wird. W steht für das Wochenlimit, S für das 5-Stunden-Limit. Das Wochenlimit erlaubt ein Siebtel pro Tag, das 5-Stunden-Limit ein Fünftel pro Stunde. Grün: bisher unter diesem Anteil. Gelb: etwa in diesem Rahmen. Rot: um einen ganzen Tagesanteil oder mehr darüber (bei S um einen Stundenanteil). Bei 15% oder weniger übrig ist ein Ring immer rot.",
  welcomeLogoWin:
    "Die Farbe jedes Rings in der Taskleiste zeigt, wie schnell sein Limit verbraucht wird. W steht für das Wochenlimit, S für das 5-Stunden-Limit. Das Wochenlimit erlaubt ein Siebtel pro Tag, das 5-Stunden-Limit ein Fünftel pro Stunde. Grün: bisher unter diesem Anteil. Gelb: etwa in diesem Rahmen. Rot: um einen ganzen Tagesanteil oder mehr darüber (bei S um einen Stundenanteil). Bei 15% oder weniger übrig ist ein Ring immer rot.",
  welcomeTrayWin:
    "Windows 11 blendet neue Symbole möglicherweise aus. Wenn die Ringe von Tallymere nicht neben der Uhr stehen, klicken Sie dort auf den Pfeil ^ und ziehen Sie jeden Ring auf die Taskleiste.",
  welcomeNotify:
    "Erlauben Sie Benachrichtigungen, um gewarnt zu werden, wenn ein Limit fast aufgebraucht ist.",
  welcomeLogin:
    "Die App öffnet sich bei Ihrer Anmeldung und bleibt so im Infobereich. Sie können das in den Einstellungen von Tallymere ändern.",
  welcomeLoginWin:
    "Die App öffnet sich, wenn Sie sich bei Windows anmelden, und bleibt so in der Taskleiste. Sie können das in den Einstellungen von Tallymere ändern.",
  welcomeLoginOff:
    "Damit sich Tallymere bei Ihrer Anmeldung öffnet, schalten Sie „Bei der Anmeldung öffnen“ in den Einstellungen von Tallymere ein.",
  welcomeStart: "Los geht’s",
  welcomeToolsTitle: "Ihre Tools",
  welcomeToolsIntro:
    "Richten Sie nur die Tools ein, die Sie nutzen. Tallymere liest sie auf diesem Computer aus.",
  welcomeToolsBrowser: "Es reicht nicht, Claude oder ChatGPT im Browser geöffnet zu haben.",

  // Extra accounts
  acctUnreadable:
    "Die Kontendatei kann nicht gelesen werden. Daher werden keine weiteren Konten angezeigt, und bis sie wieder gelesen werden kann, lassen sich keine Konten hinzufügen, neu anmelden oder entfernen. Der Grund:",
  acctRefused: "Es wurde nichts geändert: Die Kontendatei kann nicht gelesen werden.",
  accountsSetAside:
    "Die Kontendatei konnte nicht gelesen werden und wurde beiseitegelegt. Die weiteren Konten, die sie enthielt, stehen in der alten Datei, die hier aufbewahrt wurde:",
  accountsSetAsideEntries:
    "Die Kontendatei enthielt Einträge, die Tallymere nicht verwenden konnte, und wurde daher beiseitegelegt, bevor die Konten erneut gespeichert wurden. Die alte Datei mit diesen Einträgen wurde hier aufbewahrt:",
  acctTitle: "Konten",
  acctHelp:
    "Zeigen Sie die Limits mehrerer Konten desselben Tools an. Jedes weitere Konto meldet sich separat an, in einem eigenen Ordner. Ihre übliche Anmeldung bleibt unverändert.",
  acctDefault: "Übliche Anmeldung",
  acctAdd: "Weiteres Konto hinzufügen",
  acctSignIn: "Anmelden",
  acctSignedOut: "Nicht angemeldet",
  acctWaiting: "Erster Messwert ausstehend",
  acctNick: "Name (optional)",
  acctRemove: "Entfernen",
  acctRemoveAsk:
    "Dieses Konto aus Tallymere entfernen? Es wird in seinem eigenen Ordner abgemeldet, und der Ordner wird gelöscht. Ihre übliche Anmeldung ist davon nicht betroffen.",
  acctRemoveYes: "Ja, entfernen",
  acctKeep: "Behalten",
  acctOpened:
    "Ein Terminalfenster zur Anmeldung bei {name} wurde geöffnet. Melden Sie sich dort mit dem Konto an, das Sie hinzufügen möchten; seine Limits erscheinen hier innerhalb weniger Minuten.",
  acctNumber: "Konto {n}",
  acctMax: "Höchstens {n} weitere Konten.",
  acctFailed:
    "Die Anmeldung bei {name} konnte nicht gestartet werden. Versuchen Sie es erneut oder prüfen Sie, ob {name} installiert ist.",

  // Auto-Starter
  asTitle: "5-Stunden-Fenster automatisch starten",
  asEnable: "5-Stunden-Fenster zur gewählten Zeit starten",
  asTime: "Zeitplan (HH:MM)",
  asTimeDesc:
    "Ein Start, der verpasst wurde, weil der Computer aus oder im Ruhezustand war, wird innerhalb von 3 Stunden nachgeholt. Ein fehlgeschlagener Start wird alle 30 Minuten wiederholt, höchstens 3 Versuche insgesamt.",
  asClaudeCodeDesc:
    "Claude Code: führt claude einmal mit einem Ein-Wort-Prompt an das leichteste Modell Ihres Tarifs aus. Das startet das 5-Stunden-Fenster und verbraucht ein wenig von dessen Limit.",
  asCodexDesc:
    "Codex: führt codex einmal mit einem Ein-Wort-Prompt an das leichteste Modell Ihres Tarifs aus. Das startet das 5-Stunden-Fenster und verbraucht ein wenig von dessen Limit.",
  asAgyDesc:
    "Führt agy einmal mit dem Ein-Wort-Prompt „OK“ an das leichteste Gemini- oder Claude-Modell Ihres eigenen Kontos aus. Das startet das 5-Stunden-Fenster dieser Modellgruppe und verbraucht ein wenig von dessen Limit.",
  asToolsHint:
    "Codex und Claude Code lassen sich hier auswählen, wenn das Tool auf diesem Computer installiert ist, Sie darin angemeldet sind und Ihr Tarif dafür ein 5-Stunden-Fenster hat.",
  asRepeat: "Im Intervall wiederholen",
  asInterval: "Intervall (H:MM)",
  asInvalid:
    "Geben Sie das Intervall als H:MM ein, von 1:00 bis 24:00, zum Beispiel 5:01. Das gespeicherte Intervall ({interval}) bleibt in Kraft.",
  asRecommended: "Empfohlen: {interval} (das 5-Stunden-Fenster plus 1 Minute)",
  asRepeatDesc:
    "Nach dem Start um {time} wird für den Rest des Tages im Abstand von {interval} erneut gestartet.",
  asPerDay:
    "Starts pro Tag mit diesem Intervall: höchstens {count}. Jeder Start sendet eine echte Anfrage an die gewählten Modelle und verbraucht ein wenig vom Limit.",
  asNext: "Nächster Start: {when}",
  asToday: "heute um {time}",
  asTomorrow: "morgen um {time}",
  asLastOk: "Letzter Start: {time} ({targets})",
  asFailed: "Der Auto-Starter ist für {models} fehlgeschlagen: {reason}.",
  asPartial:
    "Der Auto-Starter hat den Prompt an {okModels} gesendet, bei {failedModels} ist er aber fehlgeschlagen: {reason}.",
  asRetry:
    "Neuer Versuch in {minutes} Minuten, höchstens {times} Versuche insgesamt für diesen Start.",
  asGiveUp: "Dieser Start wird nicht erneut versucht. Der nächste Start ist um {time}.",
  asTimeout: "keine Antwort innerhalb von 2 Minuten",
  asToolExit: "{name} wurde mit Code {code} beendet",
  asNotReady:
    "{name} ist auf diesem Computer nicht bereit (nicht installiert, nicht angemeldet oder kein 5-Stunden-Fenster)",
  asAgyRemind: "Nur erinnern",
  asAgyAuto: "Automatisch starten",
  asRemindNote:
    "Mit „Nur erinnern“ wird nichts gesendet: Zur gewählten Zeit kommt eine Benachrichtigung, und Sie starten das Fenster selbst.",
  asReminderTitle: "⏰ Zeit, das 5-Stunden-Fenster zu starten ({time})",
  asReminderBody:
    "Ihr 5-Stunden-Fenster kann jetzt beginnen: Senden Sie einen beliebigen Prompt in Antigravity, um es zu starten.",
  asConsentTitle: "Dem Auto-Starter erlauben, Prompts zu senden?",
  asConsentAccept: "Ich stimme zu, weiter",
  asConsentTerms: "Bedingungen lesen",
  asAgyTerms:
    "Der Hersteller von Antigravity unterstützt die Nutzung von agy aus anderen Apps in seinen Verbrauchertarifen nicht. Die Entscheidung liegt bei Ihnen.",
  asAgyMissing:
    "Antigravity ist nicht aufgeführt, weil sein Befehlszeilentool agy auf diesem Computer nicht gefunden wurde.",

  // Start now
  startNow: "{name}: 5-Stunden-Fenster jetzt starten (eine kurze Anfrage)",
  startNowBusy: "Wird gestartet…",
  startNowOk: "Gestartet",
  startNowFail: "Nicht gestartet",
  startNowOut: "Abgemeldet",
  startNowOutFull:
    "{name} ist abgemeldet, daher kann sein 5-Stunden-Fenster nicht gestartet werden. Melden Sie sich zuerst an.",
  startNowShow: "Klicken, um es im Panel zu sehen",
  startNowConsent: "Tallymere erlauben, einen Prompt an Antigravity zu senden?",
  startWhyModel: "das Standardmodell ist mit diesem Konto nicht verfügbar",
  startWhyRetried:
    "mit {model} gesendet, weil das Standardmodell mit diesem Konto nicht verfügbar ist",
  startWhyLimit: "das Nutzungslimit ist erreicht",
  startWhySignedOut: "{name} ist nicht angemeldet",
  startWhyNetwork: "keine Verbindung zum Dienst",
  startWhyNoStart: "{name} konnte auf diesem Computer nicht gestartet werden",

  // Sources, general
  srcTitle: "Quellen",
  srcIntro:
    "Tallymere liest diese Quellen. Schalten Sie die aus, die Sie nicht möchten; bei den anderen steht, wie Sie sie hinzufügen.",
  srcNoneFound:
    "Auf diesem Computer wurde noch nichts gefunden. Bei den Quellen unten steht, wie Sie eine hinzufügen.",
  srcMore: "Weitere Quellen zum Hinzufügen",
  srcHow: "So richten Sie es ein",
  srcSwitchAria: "{name} anzeigen",
  srcOk: "Funktioniert",
  srcWaiting: "Gefunden, erster Messwert ausstehend",
  srcNeedsKey: "Gefunden, Ihr Schlüssel fehlt",
  srcFormat: "Antwort geändert, ein Update behebt das",
  srcNotRunning: "Gerade nicht geöffnet",
  srcOrg: "Von Ihrer Organisation verwaltet",
  srcOrgNote: "Ihre Organisation verwaltet dieses Konto und gibt seine Nutzungswerte nicht weiter.",
  srcError: "Gerade nicht lesbar",
  srcOff: "Aus, wird nicht gelesen",
  srcAlso: "Außerdem auf diesem Computer: {names}.",
  srcAlsoSetup: "In den Einstellungen einrichten",
  srcOpenFailed:
    "{name} konnte nicht geöffnet werden. Öffnen Sie es selbst über das Anwendungsmenü.",
  srcOpenFailedWin: "{name} konnte nicht geöffnet werden. Öffnen Sie es selbst über das Startmenü.",
  saveRefused: "Die Änderung konnte nicht gespeichert werden: Die Einstellungen zeigen, was gespeichert ist.",
  saveRefusedSettings: "Die Einstellungen können nicht gespeichert werden: Sie zeigen, was gespeichert ist.",
  settingsUnreadable: "Die Einstellungen können gerade weder gelesen noch gespeichert werden: Tallymere lässt die Datei unverändert, bis sie wieder gelesen werden kann.",
  srcOffRefused: "{name} wurde nicht ausgeschaltet: Die Änderung konnte nicht gespeichert werden.",
  srcOnRefused: "{name} wurde nicht eingeschaltet: Die Änderung konnte nicht gespeichert werden.",
  historySetAside: "Die Verlaufsdatei ist weit größer, als ein Nutzungsverlauf sein kann, daher beginnt Tallymere einen neuen Verlauf. Die alte Datei wurde hier aufbewahrt:",
  historySetAsideForeign: "Die Verlaufsdatei enthielt keinen Nutzungsverlauf (vielleicht den Text einer anderen Datei), daher beginnt Tallymere einen neuen Verlauf. Die alte Datei wurde hier aufbewahrt:",
  historySetAsideEntries: "Die Verlaufsdatei enthielt Zeilen, die keine Nutzungspunkte sind, oder Punkte, die der Verlauf nicht mehr behält, daher hat Tallymere sie ohne diese neu geschrieben. Die alte Datei wurde hier aufbewahrt:",
  historySetAsideFull: "Die Verlaufsdatei enthält Zeilen, die keine Nutzungspunkte sind, oder Punkte, die der Verlauf nicht mehr behält, konnte aber nicht beiseitegelegt werden: Ihre früheren Kopien, history.jsonl.bad und history.jsonl.2.bad bis history.jsonl.9.bad, belegen jeden Namen dafür. Tallymere arbeitet mit der Datei weiter, wie sie ist. Die erste Kopie liegt hier:",
  historyUnreadable: "Der Nutzungsverlauf kann gerade weder gelesen noch gespeichert werden: Tallymere lässt die Datei unverändert, bis sie wieder gelesen werden kann, und behält die neuen Werte bis dahin.",
  settingsSetAside: "Die Einstellungsdatei konnte nicht gelesen werden, daher verwendet Tallymere die Standardeinstellungen. Die alte Datei wurde hier aufbewahrt:",
  settingsSetAsideSaved: "Die Einstellungsdatei konnte nicht gelesen werden, daher wurde die Änderung in einer neuen Datei gespeichert. Die alte Datei wurde hier aufbewahrt:",
  settingsSetAsideAgain: "Die Einstellungsdatei konnte nicht gelesen werden, daher wurde sie beiseitegelegt, und Tallymere speichert seine aktuellen Einstellungen erneut in einer neuen Datei. Die alte Datei wurde hier aufbewahrt:",
  noticeOk: "OK",
  srcStepDone: "Danach zeigt Tallymere die Limits hier von selbst an.",
  srcSetUp: "Einrichten",
  srcStateReady: "Bereit",
  srcStateMissing: "Nicht installiert",
  srcStateSignedOut: "Anmeldung erforderlich",
  srcStateClosed: "Nicht geöffnet",
  srcStateKey: "API-Schlüssel erforderlich",
  srcEmpty:
    "Nichts mehr übrig: Anfragen werden abgelehnt, bis Sie aufladen oder das Limit zurückgesetzt wird.",
  srcNoNumbers: "Die Antwort enthielt weder Limits noch ein Guthaben.",
  tokensCut: "Eine beschädigte Protokolldatei wurde nur teilweise gelesen; ihr Rest fehlt in den Token-Summen.",
  srcBalance: "Guthaben: {amount}",
  srcKeyLeft: "Übrig für diesen Schlüssel: {amount}",
  srcUsedAll: "Bisher verbraucht: {amount}",
  srcSpendMonth: "Ausgaben in diesem Monat: {amount}",
  srcExtraCredits: "Zusätzliche Credits: {n}",
  srcBonusLeft: "Verbleibende Bonus-Credits: {n}",
  srcTopUpLeft: "Verbleibende aufgeladene Credits: {n}",
  srcCreditsLeft: "Verbleibende Credits: {n}",

  // Sources, keys
  srcKeyChecking: "Schlüssel wird bei {name} geprüft…",
  srcKeySaved: "Gespeichert. {name} erscheint jetzt auf der Hauptseite.",
  srcKeyRemoved:
    "Der Schlüssel wurde von diesem Computer entfernt. Um ihn endgültig ungültig zu machen, löschen Sie ihn auch bei {name}.",
  srcKeyRejected:
    "{name} hat diesen Schlüssel nicht akzeptiert. Prüfen Sie, ob Sie ihn vollständig kopiert haben, oder erstellen Sie einen neuen.",
  srcKeyWrong: "Das sieht nicht wie ein API-Schlüssel aus. Fügen Sie ihn ohne Leerzeichen ein.",
  srcKeyPlaceholder: "API-Schlüssel einfügen",
  srcKeyStepRegion:
    "Öffnen Sie die Schlüsselseite der Region Ihres Kontos: die internationale Website oder die chinesische, wenn Ihr Konto dort liegt.",
  srcKeyStepCreate: "Erstellen Sie einen neuen API-Schlüssel und kopieren Sie ihn.",
  srcKeyStepSave: "Fügen Sie den Schlüssel unten ein und klicken Sie auf „Speichern“.",
  srcKeyWarn:
    "Wer diesen Schlüssel hat, kann Ihr Konto nutzen. Tallymere bewahrt ihn im Passwortspeicher des Systems auf und sendet ihn nur an diesen Dienst.",
  srcAdminPlaceholder: "Admin-Schlüssel einfügen",
  srcAdminStepCreate:
    "Erstellen Sie auf der Seite für Admin-Schlüssel einen Admin-Schlüssel (das können nur Administratoren der Organisation) und kopieren Sie ihn.",
  srcAdminStepSave: "Fügen Sie den Admin-Schlüssel unten ein und klicken Sie auf „Speichern“.",
  srcAdminWarn:
    "Mit einem Admin-Schlüssel lässt sich Ihre ganze Organisation verwalten. Tallymere liest damit nur Kosten, bewahrt ihn im Passwortspeicher des Systems auf und sendet ihn nur an diesen Dienst.",
  srcAdminRejected:
    "{name} hat diesen Schlüssel nicht akzeptiert. Für die Kosten der Organisation ist ein Admin-Schlüssel von der Seite für Admin-Schlüssel nötig, kein Projekt- oder Arbeitsbereichsschlüssel.",
  srcAdminNotAdmin:
    "Das ist kein Admin-Schlüssel, daher hat Tallymere ihn nirgendwohin gesendet. Für die Kosten der Organisation ist ein Admin-Schlüssel von der Seite für Admin-Schlüssel nötig.",

  // Sources, per source
  srcAgWhy:
    "Liest die Limits Ihrer Antigravity-Modelle aus der Antigravity-App, solange sie geöffnet ist.",
  srcAgStep1: "Installieren Sie Antigravity und melden Sie sich an.",
  srcAgStep2: "Lassen Sie Antigravity während der Arbeit geöffnet.",
  srcAgStep3: "Tallymere liest die Limits immer, wenn Antigravity geöffnet ist.",
  srcAgAgy:
    "Zum Starten des 5-Stunden-Fensters ist außerdem agy nötig, das Befehlszeilentool von Antigravity.",
  srcAgOpen: "Antigravity öffnen",
  srcAgDownload: "Antigravity herunterladen",
  srcCxWhy:
    "Liest die Limits von ChatGPT und Codex über die Codex-App oder die Codex CLI auf diesem Computer.",
  srcCxStep1: "Installieren Sie die Codex-App oder die Codex CLI.",
  srcCxStep2:
    "Melden Sie sich einmal mit Ihrem ChatGPT-Konto an: in der Codex-App, oder führen Sie codex in einem Terminal aus und wählen Sie „Sign in with ChatGPT“.",
  srcCxStep2Win:
    "Melden Sie sich einmal mit Ihrem ChatGPT-Konto an: in der Codex-App, oder führen Sie codex in PowerShell aus und wählen Sie „Sign in with ChatGPT“.",
  srcCxDocs: "Anleitung zur Codex CLI",
  srcCxApp: "Codex-App",
  srcClWhy: "Liest die Claude-Code-Limits Ihres Claude-Abos.",
  srcClStep1: "Installieren Sie Claude Code.",
  srcClStep2: "Melden Sie sich einmal mit Ihrem Claude-Abo bei Claude Code an.",
  srcClDocs: "Anleitung zu Claude Code",
  srcClApp: "Claude-App",
  srcGkStep1: "Installieren Sie die Grok CLI.",
  srcGkStep2: "Führen Sie einmal grok login in einem Terminal aus und melden Sie sich an.",
  srcGkStep2Win: "Führen Sie einmal grok login in PowerShell aus und melden Sie sich an.",
  srcGkDocs: "Anleitung zur Grok CLI",
  srcOrWhy: "Zeigt die verbleibenden Credits Ihres OpenRouter-Kontos.",
  srcOrStep1: "Melden Sie sich bei OpenRouter an und öffnen Sie die Seite „Keys“.",
  srcOrKeys: "OpenRouter-Schlüssel öffnen",
  srcDsWhy: "Zeigt das Guthaben Ihres DeepSeek-API-Kontos.",
  srcDsStep1: "Melden Sie sich bei der DeepSeek-Plattform an und öffnen Sie „API keys“.",
  srcDsKeys: "DeepSeek-API-Schlüssel öffnen",
  srcKmWhy: "Zeigt das Guthaben Ihres Kimi-API-Kontos.",
  srcKmKeys: "Kimi-Schlüssel (international)",
  srcKmKeysCn: "Kimi-Schlüssel (China)",
  srcMmWhy: "Zeigt Guthaben und Limits Ihres MiniMax-API-Kontos.",
  srcMmKeys: "MiniMax-Schlüssel (international)",
  srcMmKeysCn: "MiniMax-Schlüssel (China)",
  srcOaWhy: "Zeigt, was Ihre OpenAI-Organisation für die API ausgibt.",
  srcOaStep1: "Melden Sie sich als Inhaber Ihrer Organisation bei der OpenAI-Plattform an.",
  srcOaKeys: "OpenAI-Admin-Schlüssel öffnen",
  srcAnWhy: "Zeigt, was Ihre Anthropic-Organisation für die API ausgibt.",
  srcAnStep1: "Melden Sie sich als Administrator Ihrer Organisation bei der Anthropic Console an.",
  srcAnKeys: "Anthropic-Admin-Schlüssel öffnen",
  srcAnNote:
    "Admin-Schlüssel gibt es nur für Organisationen, daher haben ein persönliches Console-Konto und der Team-Tarif von Claude keine.",
  srcCpWhy: "Zeigt Ihre Premium-Anfragen und KI-Credits für GitHub Copilot.",
  srcCpStep1: "Installieren Sie die GitHub CLI (gh).",
  srcCpStep2: "Führen Sie einmal gh auth login in einem Terminal aus und melden Sie sich an.",
  srcCpStep2Win: "Führen Sie einmal gh auth login in PowerShell aus und melden Sie sich an.",
  srcCpInstall: "GitHub CLI installieren",
  srcCpUsage: "Copilot-Nutzung auf GitHub",
  srcCpNote: "Tallymere fragt die GitHub CLI nach Ihrer Nutzung. Ihr GitHub-Passwort sieht es nie.",
  srcCpOrgStatus: "Keine persönliche Copilot-Nutzung",
  srcCpOrgNote:
    "Ihre Copilot-Lizenz wird von einer Organisation bezahlt, daher zeigt GitHub dafür keine persönliche Nutzung.",
  srcCpAiCredits: "Verbrauchte KI-Credits: {n}",
  srcCpPremium: "Verbrauchte Premium-Anfragen: {n}",
  srcKrWhy: "Liest Ihre Kiro-Nutzung über die Kiro CLI auf diesem Computer.",
  srcKrStep1: "Installieren Sie die Kiro CLI.",
  srcKrStep2: "Führen Sie einmal kiro-cli login in einem Terminal aus und melden Sie sich an.",
  srcKrStep2Win: "Führen Sie einmal kiro-cli login in PowerShell aus und melden Sie sich an.",
  srcKrDocs: "Anleitung zur Kiro CLI",
  srcKrNote: "Kiro zählt die Nutzung in Credits pro Monat.",
  srcKrOrgNote:
    "Ihre Organisation verwaltet diesen Kiro-Tarif und gibt seine Nutzungswerte nicht weiter.",
  srcKrLogin:
    "Die Kiro CLI ist nicht angemeldet. Führen Sie kiro-cli login in einem Terminal aus und klicken Sie dann auf „Aktualisieren“.",
  srcJbWhy: "Liest Ihr JetBrains-AI-Kontingent aus den JetBrains-IDEs auf diesem Computer.",
  srcJbStep1: "Melden Sie sich in einer Ihrer JetBrains-IDEs bei JetBrains AI an.",
  srcJbDocs: "Anleitung zu JetBrains AI",
  srcJbNote: "Das Kontingent wird aktualisiert, wenn Sie KI in einer JetBrains-IDE nutzen.",

  // GitHub
  srcGhScope:
    "Die GitHub CLI braucht eine weitere Berechtigung. Führen Sie {cmd} in einem Terminal aus und klicken Sie dann auf „Aktualisieren“.",
  srcGhLogin:
    "Die GitHub CLI ist nicht angemeldet. Führen Sie gh auth login in einem Terminal aus und klicken Sie dann auf „Aktualisieren“.",
  srcGhAppOr: "Keine GitHub CLI? Melden Sie sich stattdessen mit GitHub an.",
  srcGhAppSignIn: "Mit GitHub anmelden",
  srcGhAppCode: "Geben Sie diesen Code auf GitHub ein:",
  srcGhAppOpen: "Anmeldeseite von GitHub öffnen",
  srcGhAppWaiting: "Warten, bis Sie Tallymere auf GitHub genehmigen…",
  srcGhAppCancel: "Abbrechen",
  srcGhAppDenied: "Die Anmeldung wurde auf GitHub abgebrochen. Sie können neu beginnen.",
  srcGhAppExpired:
    "Der Code ist abgelaufen, bevor die Anmeldung abgeschlossen war. Beginnen Sie neu, um einen neuen Code zu erhalten.",
  srcGhAppFailed: "Anmeldung mit GitHub fehlgeschlagen: {why}",
  srcGhAppSignedIn:
    "Mit GitHub angemeldet. Die Anmeldung wird im Passwortspeicher des Systems aufbewahrt und nur an GitHub gesendet. Wenn die GitHub CLI funktioniert, fragt Tallymere zuerst diese.",
  srcGhAppSignOut: "Von GitHub abmelden",
  srcGhAppSignedOut: "Abgemeldet. Tallymere bewahrt keine GitHub-Anmeldung mehr auf.",
  srcGhAppRevoke:
    "Die Abmeldung hier entfernt Tallymere nicht aus Ihrem GitHub-Konto. Widerrufen Sie dazu den Zugriff unter „Authorized GitHub Apps“.",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "Die GitHub-Anmeldung von Tallymere ist abgelaufen oder wurde auf GitHub widerrufen. Melden Sie sich erneut an.",
  srcGhAppAgainBtn: "Erneut anmelden",
} satisfies Record<TextKey, string>;
