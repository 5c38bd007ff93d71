// Latvian texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const lv = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini modeļi",
  notRunning: "Antigravity nav atvērts. Atveriet to, lai redzētu tā limitus.",
  notInstalled: "Šajā datorā nav atrasts.",
  readFailed: "Neizdevās nolasīt limitus: {why}",
  refresh: "Atsvaidzināt",
  quit: "Iziet",
  plan: "Plāns: {plan}",
  settings: "Iestatījumi",
  showLimits: "Rādāmie un uzraugāmie limiti",
  launchAtLogin: "Atvērt pēc pierakstīšanās",
  hide: "Paslēpt",
  ago: "Pēdējoreiz atjaunināts pirms {age}",
  dragHere: "Velciet šo joslu, lai pārvietotu logu",
  closeWin: "Aizvērt",
  pinnedInfo: "Paliek atvērts šeit, līdz to aizverat",
  backToBar: "Atgriezties teknē",
  backToBarWin: "Atgriezties uzdevumjoslā",
  language: "Valoda",
  langAuto: "Automātiski",
  allowNotify: "Atļaut paziņojumus",
  testBody: "Paziņojumi ir ieslēgti.",
  alertsTitle: "Brīdināt, kad lietojums sasniedz",
  quitAsk:
    "Iziet no lietotnes? Tā pazudīs no teknes. Lai to atgrieztu, atveriet Tallymere no lietotņu izvēlnes.",
  quitAskWin:
    "Iziet no lietotnes? Tā pazudīs no uzdevumjoslas. Lai to atgrieztu, atveriet izvēlni Sākt, ierakstiet Tallymere un nospiediet Enter.",
  quitYes: "Jā, iziet",
  timeTick: "Šajā periodā atlikušais laiks",
  timeTickUsed: "Šajā periodā pagājušais laiks",
  testNotify: "Sūtīt testa paziņojumu",
  about: "Par lietotni",
  madeBy: "Izstrādātājs: {name}",
  website: "Tīmekļa vietne",
  reportProblem: "Ziņot par problēmu",
  checking: "Pārbauda…",
  version: "Versija {v}",
  localOnly:
    "Lielāko daļu limitu nolasa no šī datora rīkiem, kas sazinās ar saviem serveriem. Pati Tallymere izmanto internetu tikai atjauninājumiem, jūsu iestatītajiem brīdinājumiem tālrunī un pakalpojumiem, kuriem pievienojat atslēgu vai pierakstīšanos (piemēram, Manus vai GitHub), lai nolasītu to skaitļus.",
  localOnlyReports:
    "Lielāko daļu limitu nolasa no šī datora rīkiem, kas sazinās ar saviem serveriem. Pati Tallymere izmanto internetu tikai atjauninājumiem, anonīmiem kļūdu ziņojumiem, jūsu iestatītajiem brīdinājumiem tālrunī un pakalpojumiem, kuriem pievienojat atslēgu vai pierakstīšanos (piemēram, Manus vai GitHub), lai nolasītu to skaitļus.",
  agClosed: "Antigravity ir aizvērts vai neatbild. Šie dati ir {age} veci.",
  noClaudeLimits: "Claude Code nenorādīja plāna limitus.",
  lowTitle: "{tool}: {label}",
  lowBody: "Atlikuši {pct}%.",
  lowBodyUsed: "Izlietoti {pct}%.",
  fullBody: "Atkal atlikuši 100%.",
  fullBodyUsed: "Limits ir atiestatīts. Izlietoti 0%.",
  back: "Atpakaļ",
  updating: "Atjaunina…",
  runsOut: "Šādā tempā kāds limits beigsies ap {clock}",
  useNow: "Pašlaik visvairāk atlicis rīkam {tool} ({pct}%)",
  hideTray: "Paslēpt Tallymere no teknes",
  hideTrayWin: "Paslēpt Tallymere no uzdevumjoslas",
  foundTitle: "Atrasti šajā datorā",
  found: "Atrasts",
  notFound: "Nav atrasts",
  lastsLine: "Šādā tempā neviens limits nebeigsies pirms atiestatīšanas.",
  leftPct: "atlikuši {pct}%",
  usedPct: "izlietoti {pct}%",
  tipCell: "{kind}: atlikuši {left}%, izlietoti {used}%",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Atiestatīts, gaida jaunu nolasījumu",
  demoOn: "Rādīt parauga datus",
  demoBanner: "Parauga dati. Izslēdziet tos iestatījumos.",
  signInNeeded: "Jāpierakstās",
  errorReports: "Sūtīt kļūdu ziņojumus",
  errorReportsHelp:
    "Anonīmi: tiek sūtīta tikai versija, sistēma un kļūda. Lietojuma skaitļi, faili un konta dati netiek sūtīti.",
  noToolsFound:
    "Šajā datorā vēl nav atrasts neviens MI rīks ar limitiem. Iestatījumos ir norādīts, kā to pievienot.",
  allSourcesOff:
    "Visi avoti ir izslēgti. Ieslēdziet iestatījumos tos, kurus vēlaties redzēt.",
  onTopOn: "Tallymere paliek virs citiem logiem. Noklikšķiniet, lai tie varētu to aizsegt.",
  onTopOff: "Citi logi var aizsegt Tallymere. Noklikšķiniet, lai paturētu to virspusē.",
  dockIcon: "Rādīt Tallymere dokā un logu sarakstā",
  dockIconWin: "Rādīt Tallymere pogu uzdevumjoslā",
  agoSignedOut: "Izrakstīts, pēdējoreiz atjaunināts pirms {age}",
  signInShort: "Pierakstīties",
  cardMoveHint: "Velciet, lai pārvietotu šo karti. Tastatūra: {keys}",

  // Window kinds and durations
  fiveHour: "5 stundu limits",
  week: "Nedēļas limits",
  day: "Dienas limits",
  month: "Mēneša limits",
  window: "{mins} minūšu limits",
  h5: "5 h",
  weekShort: "Nedēļa",
  dayShort: "Diena",
  monthShort: "Mēnesis",
  windowShort: "{mins} min",
  durDays: "{d} d {h} h",
  durHours: "{h} h {m} min",
  durMins: "{m} min",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude un GPT modeļi",
  claudeNoAnswer:
    "Claude Code tika palaists, bet tā izvadi neizdevās nolasīt. Tallymere mēģinās vēlreiz.",
  claudeSignIn:
    "Claude Code ir instalēts, bet nav pierakstīts ar Claude abonementu, tāpēc tam nav limitu, ko rādīt. Ja jums ir abonements, vienreiz pierakstieties, un Tallymere varēs tos nolasīt.",
  claudeSignInBtn: "Pierakstīties rīkā Claude Code",
  claudeSignInOpened:
    "Ir atvērts termināļa logs, un pārlūks lūgs pierakstīties pakalpojumā Claude. Kad logā redzams, ka pierakstīšanās ir izdevusies, varat to aizvērt.",
  claudeAppNote:
    "Nepietiek pierakstīties Claude lietotnē: Claude Code vienreiz vajadzīga sava pierakstīšanās.",
  claudeOutTitle: "Claude Code ir izrakstīts",
  claudeOutBody: "Claude limiti vairs netiek atjaunināti. Atveriet Tallymere un pierakstieties vēlreiz.",

  // Codex
  codex: "ChatGPT un Codex",
  cxStale: "{tool} neatbild. Šie dati ir {age} veci.",
  codexNameTitle: "OpenAI limita nosaukums",
  codexNameHelp: "Šeit abi nosaukumi apzīmē vienu un to pašu limitu. Izvēlieties to, kuru pazīstat.",
  cxReached: "{tool} ir sasniedzis šo limitu. Pieprasījumi atkal darbosies pēc atiestatīšanas.",
  cxCredits: "{tool} ir izlietojis savus kredītus. Pievienojiet kredītus vai gaidiet atiestatīšanu.",
  cxWorkspace:
    "Jūsu darbvieta ir sasniegusi {tool} lietojuma limitu. Lūdziet tās īpašniekam to palielināt.",
  cxSpend: "Ir sasniegts {tool} iestatītais tēriņu limits.",
  codexSignIn:
    "Codex ir instalēts, bet nav pierakstīts ar ChatGPT, tāpēc tam nav limitu, ko rādīt: lietojuma limitiem vajag pierakstīšanos ar ChatGPT, nevis API atslēgu. Vienreiz pierakstieties rīkā Codex ar savu ChatGPT kontu, un Tallymere varēs tos nolasīt.",

  // Grok
  grokHow: "Nolasa jūsu Grok plāna lietojumu, izmantojot šajā datorā esošo Grok CLI.",
  grokNotInstalled: "Šajā datorā netika atrasts Grok CLI.",
  grokSignIn:
    "Grok CLI ir šajā datorā, bet nav pierakstīts, tāpēc nav lietojuma, ko rādīt. Vienreiz palaidiet terminālī grok login un pēc tam atveriet šo paneli vēlreiz.",
  grokSignInWin:
    "Grok CLI ir šajā datorā, bet nav pierakstīts, tāpēc nav lietojuma, ko rādīt. Vienreiz palaidiet programmā PowerShell vai komandu uzvednē grok login un pēc tam atveriet šo paneli vēlreiz.",
  grokFreeNoPct: "Grok plānā Free nesniedz lietojuma procentus.",
  grokNoPct: "Grok šim plānam nesniedza lietojuma procentus.",
  grokFormatChanged:
    "Grok atbildēja formā, ko šī Tallymere versija vēl nespēj nolasīt. To novērsīs atjauninājums.",

  // Manus
  manusCredits: "Atlikušie kredīti: {n}",
  manusKeyRejected:
    "Manus nepieņēma šo API atslēgu. Pārbaudiet, vai nokopējāt to visu, vai izveidojiet jaunu.",
  manusKeyWrong: "Tā neizskatās pēc API atslēgas. Ielīmējiet to bez atstarpēm.",
  manusWhy:
    "Rāda jūsu Manus kontā atlikušos kredītus. Šim nolūkam Manus ir vajadzīga API atslēga.",
  manusStep1: "Pārlūkā pierakstieties pakalpojumā Manus.",
  manusStep2: "Atveriet API atslēgu lapu un izveidojiet jaunu atslēgu.",
  manusStep3: "Nokopējiet atslēgu, ielīmējiet to zemāk un noklikšķiniet uz Saglabāt.",
  manusOpenKeys: "Atvērt Manus API atslēgas",
  manusKeyPlaceholder: "Ielīmējiet savu Manus API atslēgu",
  manusSave: "Saglabāt",
  manusChecking: "Atslēga tiek pārbaudīta pakalpojumā Manus…",
  manusSaved: "Saglabāts. Jūsu Manus kredīti tagad redzami galvenajā lapā.",
  manusRemoved:
    "Atslēga ir noņemta no šī datora. Lai to anulētu pavisam, izdzēsiet to arī pakalpojumā Manus.",
  manusKeyInUse: "Izmantotā atslēga: {key}",
  manusRemove: "Noņemt atslēgu",
  manusKeyNote:
    "Ikviens, kam ir šī atslēga, var izmantot jūsu Manus kontu. Tallymere to glabā sistēmas paroļu krātuvē un sūta tikai uz Manus.",

  // Missing tools on the main view
  panelClMissing: "Instalējiet Claude lietotni vai Claude Code, lai redzētu šos limitus.",
  panelCxMissing: "Instalējiet Codex lietotni vai Codex CLI, lai redzētu šos limitus.",
  panelAgMissing: "Instalējiet Antigravity, lai redzētu tā limitus.",
  panelGkMissing: "Instalējiet Grok CLI, lai redzētu tā limitus.",

  // Percent mode
  modeLeft: "atlikuši",
  modeUsed: "izlietoti",
  modeAria: "Rādīt atlikušo vai izlietoto daļu",

  // Resets
  resetsIn: "Atiestatīšana pēc {time} ({clock})",
  resets: "Pieejamās limita atiestatīšanas: {n}",
  resetBody:
    "{tool}: jūsu 5 stundu limits ir atiestatīts. Sāciet tūlīt, lai nākamais periods sāktos ātrāk.",
  resetRemind: "Paziņot, kad 5 stundu limits tiek atiestatīts",
  resetRemindHelp:
    "Tad varat atsākt uzreiz, un nākamā atiestatīšana pienāk ātrāk. Tallymere šim nolūkam nesūta savus pieprasījumus.",
  resetAsTitle: "Kā rādīt limitu atiestatīšanu",
  resetAsClock: "Pulksteņa laiks",
  resetAsLeft: "Atlikušais laiks",

  // Notifications
  notifySent: "Ekrānā tagad jāparādās testa paziņojumam.",
  notifySentWin: "Ekrāna apakšējā labajā stūrī tagad jāparādās testa paziņojumam.",
  notifySettings: "Paziņojumu iestatījumi",
  notifyHelp:
    "Paziņojums neparādījās? Atveriet savas darbvirsmas paziņojumu iestatījumus un atļaujiet Tallymere.",
  notifyHelpWin: "Paziņojums neparādījās? Atveriet paziņojumu iestatījumus un atļaujiet Tallymere.",

  // Updates
  updated: "Atjaunināts: {clock}",
  updateNow: "Atjaunināt tūlīt",
  updateAuto:
    "Ir pieejama versija {v}. Lai atjauninātu, atveriet Tallymere un dodieties uz iestatījumiem.",
  checkUpdates: "Meklēt atjauninājumus",
  upToDate: "Jums ir jaunākā versija ({v}).",
  updateReady: "Ir pieejama versija {v}.",
  updateFailed: "Neizdevās pārbaudīt. Vēlāk mēģiniet vēlreiz.",
  updateNoBuild:
    "Ir iznākusi jaunāka versija, bet vēl ne šim datoram. Pagaidām nekas nav jādara.",
  updateInstallFailed: "Atjaunināšana neizdevās. Vēlāk mēģiniet vēlreiz.",
  updateNotOffered:
    "Atjaunināšana neizdevās: instalētā programma nav paziņotā versija, tāpēc šis laidiens vairs netiks piedāvāts, līdz iznāks jauns.",
  updateWhy: "Iemesls: {why}",
  updateManaged:
    "Ir pieejama versija {v}. Tallymere tika instalēta ar sistēmas pakotņu pārvaldnieku; atjauniniet to ar pakotņu pārvaldnieku.",
  updateByPackageManager:
    "Tallymere tika instalēta ar sistēmas pakotņu pārvaldnieku; atjauniniet to ar pakotņu pārvaldnieku.",

  // History
  history: "Pēdējās 24 stundas",
  history7: "Pēdējās 7 dienas",
  historyTitle: "Vēsture",
  historyDays: "{n} dienas",
  historyEmpty: "Vēl nav pietiekami daudz nolasījumu.",
  historyAxisLeft: "Līnija rāda atlikušo daļu procentos.",
  historyAxisUsed: "Līnija rāda izlietoto daļu procentos.",

  // Theme
  themeTitle: "Izskats",
  themeAuto: "Automātiski",
  themeLight: "Gaišs",
  themeDark: "Tumšs",
  themeFlip: "Pārslēgt dienu / nakti",

  // Tray and meter
  barPick: "Kurus modeļus rādīt teknē?",
  barPickWin: "Kurus modeļus rādīt uzdevumjoslā?",
  barEmpty: "Ja neatzīmēsiet nevienu, teknē būs redzams limits, kuram atlicis vismazāk.",
  barEmptyWin:
    "Ja neatzīmēsiet nevienu, uzdevumjoslā būs redzams limits, kuram atlicis vismazāk.",
  barNotch:
    "Dažas darbvirsmas paslēpj teknes ikonas, kad josla ir pilna. Ja kāda gredzena trūkst, izvēlieties mazāk modeļu vai izmantojiet peldošo mērītāju.",
  barMax:
    "Tallymere teknē rāda līdz 5 modeļiem. Peldošajā mērītājā vietas pietiek visiem modeļiem.",
  barMaxWin:
    "Tallymere uzdevumjoslā rāda līdz 5 modeļiem. Peldošajā mērītājā vietas pietiek visiem modeļiem.",
  barLead: "Atlikuši:",
  barTail: "",
  barLeadUsed: "Izlietoti:",
  barTailUsed: "",
  stripOn: "Rādīt peldošo mērītāju",
  stripVertical: "Kārtot modeļus vertikāli",
  stripHelp: "Mazs mērītājs, ko varat pārvilkt uz jebkuru ekrāna vietu.",
  stripPick: "Kurus modeļus rāda peldošais mērītājs?",
  stripMaxSmall:
    "Šajā ekrānā mērītājā ietilpst līdz {n} modeļiem. Ja modeļus kārto vertikāli, ietilpst vairāk.",
  stripWeekReset: "Rādīt mērītājā arī nedēļas un mēneša limitu atiestatīšanas laiku",
  stripRow: "Rādīt modeļus vienā rindā",

  // Settings block heads
  sbMenuBar: "Tekne",
  sbMenuBarWin: "Uzdevumjosla",
  sbMeter: "Peldošais mērītājs",
  sbLimits: "Limiti",
  sbAlerts: "Paziņojumi",
  sbGeneral: "Vispārīgi",
  sbAutoStart: "Autostarts",

  // Phone
  phoneTitle: "Brīdinājumi tālrunī",
  phoneTopic: "Kanāla nosaukums",
  phoneSent: "Nosūtīts. Pārbaudiet tālruni.",
  phoneFailed: "Neizdevās nosūtīt. Pārbaudiet kanāla nosaukumu un savienojumu.",
  phoneStep1: "1. Instalējiet bezmaksas lietotni ntfy:",
  phoneStep2:
    "2. Izvēlieties brīdinājumu kanāla nosaukumu. Lietotnē ntfy to sauc par tēmu (topic).",
  phoneStep2b: "Lietotnē ntfy pieskarieties + un ievadiet šo nosaukumu.",
  phoneStep3:
    "3. Noklikšķiniet uz zemāk esošās pogas. Tā saglabā nosaukumu un nosūta testa paziņojumu.",
  phoneTestBtn: "Saglabāt un sūtīt testa paziņojumu",
  phoneAuto: "Izveidot manā vietā",
  phoneOwn: "Ievadīt savu",
  qrWebLabel:
    "iPhone vai jebkurš cits tālrunis: atver šī kanāla tīmekļa lapu. Tas nepievieno kanālu lietotnei, tāpēc pievienojiet nosaukumu arī lietotnē.",
  qrAndroidLabel: "Android ar instalētu lietotni ntfy: atver lietotni un pievieno kanālu.",
  qrTooLong: "Šis nosaukums ir par garu QR kodam. Ievadiet to lietotnē manuāli.",
  qrStoreShow: "QR kodi App Store un Google Play",
  qrTopicShow: "Pievienot kanālu ar QR kodu",
  topicPublicNote:
    "Kanāli publiskajā ntfy serverī ir publiski: ikviens, kurš zina nosaukumu, var lasīt un sūtīt ziņas. Jums izveidots nosaukums ir nejaušs un grūti uzminams. Nedalieties ar to.",

  // Welcome
  welcomeTitle: "Laipni lūdzam",
  welcomeLogo:
    "Katra teknes gredzena krāsa rāda, cik ātri tiek izlietots tā limits. W ir nedēļas limits, S — 5 stundu limits. Nedēļas limits atļauj vienu septīto daļu dienā, 5 stundu limits — vienu piekto daļu stundā. Zaļš: līdz šim mazāk par šo normu. Dzeltens: aptuveni atbilst normai. Sarkans: norma pārsniegta par veselas dienas normu vai vairāk (S — par stundas normu). Ja atlikuši 15% vai mazāk, gredzens vienmēr ir sarkans.",
  welcomeLogoWin:
    "Katra uzdevumjoslas gredzena krāsa rāda, cik ātri tiek izlietots tā limits. W ir nedēļas limits, S — 5 stundu limits. Nedēļas limits atļauj vienu septīto daļu dienā, 5 stundu limits — vienu piekto daļu stundā. Zaļš: līdz šim mazāk par šo normu. Dzeltens: aptuveni atbilst normai. Sarkans: norma pārsniegta par veselas dienas normu vai vairāk (S — par stundas normu). Ja atlikuši 15% vai mazāk, gredzens vienmēr ir sarkans.",
  welcomeTrayWin:
    "Windows 11 var paslēpt jaunas ikonas. Ja Tallymere gredzeni nav blakus pulkstenim, noklikšķiniet tur uz bultiņas ^ un pārvelciet katru gredzenu uz uzdevumjoslu.",
  welcomeNotify:
    "Atļaujiet paziņojumus, lai saņemtu brīdinājumu, kad limits ir gandrīz izlietots.",
  welcomeLogin:
    "Lietotne atveras, kad pierakstāties, tāpēc tā vienmēr ir teknē. To var mainīt Tallymere iestatījumos.",
  welcomeLoginWin:
    "Lietotne atveras, kad pierakstāties sistēmā Windows, tāpēc tā vienmēr ir uzdevumjoslā. To var mainīt Tallymere iestatījumos.",
  welcomeLoginOff:
    "Lai Tallymere atvērtos, kad pierakstāties, ieslēdziet Tallymere iestatījumos opciju „Atvērt pēc pierakstīšanās”.",
  welcomeStart: "Sākt",
  welcomeToolsTitle: "Jūsu rīki",
  welcomeToolsIntro:
    "Iestatiet tikai tos rīkus, kurus izmantojat. Tallymere tos nolasa šajā datorā.",
  welcomeToolsBrowser: "Nepietiek ar pārlūkā atvērtu Claude vai ChatGPT.",

  // Extra accounts
  acctUnreadable:
    "Kontu failu nevar nolasīt, tāpēc papildu konti netiek rādīti, un, līdz to atkal varēs nolasīt, kontus nevar pievienot, tajos no jauna pierakstīties vai tos noņemt. Iemesls:",
  acctRefused: "Nekas netika mainīts: kontu failu nevar nolasīt.",
  accountsSetAside:
    "Kontu failu neizdevās nolasīt, tāpēc tas tika nolikts malā. Tajā norādītie papildu konti ir vecajā failā, kas saglabāts šeit:",
  accountsSetAsideEntries:
    "Kontu failā bija ieraksti, kurus Tallymere nevarēja izmantot, tāpēc fails tika nolikts malā, pirms konti tika saglabāti no jauna. Vecais fails ar šiem ierakstiem ir saglabāts šeit:",
  acctTitle: "Konti",
  acctHelp:
    "Skatiet limitus vairāk nekā vienam viena rīka kontam. Katrs papildu konts pierakstās atsevišķi, savā mapē. Jūsu ierastā pierakstīšanās paliek nemainīga.",
  acctDefault: "Ierastā pierakstīšanās",
  acctAdd: "Pievienot citu kontu",
  acctSignIn: "Pierakstīties",
  acctSignedOut: "Nav pierakstīts",
  acctWaiting: "Gaida pirmo nolasījumu",
  acctNick: "Nosaukums (neobligāti)",
  acctRemove: "Noņemt",
  acctRemoveAsk:
    "Noņemt šo kontu no Tallymere? Tas tiks izrakstīts no savas mapes, un mape tiks izdzēsta. Jūsu ierasto pierakstīšanos tas neietekmē.",
  acctRemoveYes: "Jā, noņemt",
  acctKeep: "Paturēt",
  acctOpened:
    "Ir atvērts termināļa logs pierakstīšanai rīkā {name}. Pierakstieties tur ar kontu, kuru vēlaties pievienot; tā limiti šeit parādīsies pēc pāris minūtēm.",
  acctNumber: "Konts {n}",
  acctMax: "Ne vairāk kā {n} papildu konti.",
  acctFailed:
    "Neizdevās sākt pierakstīšanos rīkā {name}. Mēģiniet vēlreiz vai pārbaudiet, vai {name} ir instalēts.",

  // Auto-Starter
  asTitle: "Automātiski sākt 5 stundu periodu",
  asEnable: "Sākt 5 stundu periodu izvēlētajā laikā",
  asTime: "Grafiks (HH:MM)",
  asTimeDesc:
    "Ja sākšana tika izlaista, kamēr dators bija izslēgts vai miega režīmā, tā tiek veikta 3 stundu laikā. Neizdevusies sākšana tiek atkārtota ik pēc 30 minūtēm, kopā ne vairāk kā 3 mēģinājumi.",
  asClaudeCodeDesc:
    "Claude Code: vienreiz palaiž claude ar viena vārda uzvedni jūsu plāna vieglākajam modelim. Tas sāk 5 stundu periodu un izlieto nedaudz no tā limita.",
  asCodexDesc:
    "Codex: vienreiz palaiž codex ar viena vārda uzvedni jūsu plāna vieglākajam modelim. Tas sāk 5 stundu periodu un izlieto nedaudz no tā limita.",
  asAgyDesc:
    "Vienreiz palaiž agy ar viena vārda uzvedni „OK” jūsu konta vieglākajam Gemini vai Claude modelim. Tas sāk šīs modeļu grupas 5 stundu periodu un izlieto nedaudz no tā limita.",
  asToolsHint:
    "Codex un Claude Code šeit var izvēlēties, ja rīks ir instalēts šajā datorā, jūs tajā esat pierakstījies un jūsu plānā ir 5 stundu periods.",
  asRepeat: "Atkārtot ar intervālu",
  asInterval: "Intervāls (H:MM)",
  asInvalid:
    "Ievadiet intervālu formātā H:MM, no 1:00 līdz 24:00, piemēram, 5:01. Joprojām tiek izmantots saglabātais intervāls ({interval}).",
  asRecommended: "Ieteicams: {interval} (5 stundu periods plus 1 minūte)",
  asRepeatDesc: "Pēc sākšanas plkst. {time} periods atkal tiek sākts ik pēc {interval} līdz dienas beigām.",
  asPerDay:
    "Sākšanas reizes dienā ar šo intervālu: ne vairāk kā {count}. Katra sākšana nosūta īstu pieprasījumu izvēlētajiem modeļiem un izlieto nedaudz limita.",
  asNext: "Nākamā sākšana: {when}",
  asToday: "šodien plkst. {time}",
  asTomorrow: "rīt plkst. {time}",
  asLastOk: "Pēdējā sākšana: {time} ({targets})",
  asFailed: "Autostarts neizdevās modeļiem {models}: {reason}.",
  asPartial:
    "Autostarts nosūtīja uzvedni modeļiem {okModels}, bet modeļiem {failedModels} tas neizdevās: {reason}.",
  asRetry:
    "Tas mēģinās vēlreiz pēc {minutes} minūtēm, šai sākšanai kopā ne vairāk kā {times} mēģinājumi.",
  asGiveUp: "Šī sākšana vairs netiks mēģināta. Nākamā sākšana ir plkst. {time}.",
  asTimeout: "nav atbildes 2 minūšu laikā",
  asToolExit: "{name} beidza darbu ar kodu {code}",
  asNotReady:
    "{name} šajā datorā nav gatavs (nav instalēts, nav pierakstīts vai nav 5 stundu perioda)",
  asAgyRemind: "Tikai atgādināt",
  asAgyAuto: "Sākt automātiski",
  asRemindNote:
    "Ar opciju „Tikai atgādināt” nekas netiek sūtīts: izvēlētajā laikā pienāk paziņojums, un periodu sākat paši.",
  asReminderTitle: "⏰ Laiks sākt 5 stundu periodu ({time})",
  asReminderBody:
    "Jūsu 5 stundu periodu var sākt tagad: lai to sāktu, nosūtiet jebkuru uzvedni rīkā Antigravity.",
  asConsentTitle: "Atļaut autostartam sūtīt uzvednes?",
  asConsentAccept: "Piekrītu, turpināt",
  asConsentTerms: "Lasīt noteikumus",
  asAgyTerms:
    "Antigravity izstrādātājs patērētāju plānos neatbalsta agy lietošanu no citām lietotnēm. Lēmums ir jūsu ziņā.",
  asAgyMissing:
    "Antigravity nav sarakstā, jo šajā datorā netika atrasts tā komandrindas rīks agy.",

  // Start now
  startNow: "{name}: sākt 5 stundu periodu tūlīt (viens īss pieprasījums)",
  startNowBusy: "Sāk…",
  startNowOk: "Sākts",
  startNowFail: "Nav sākts",
  startNowOut: "Izrakstīts",
  startNowOutFull:
    "{name} ir izrakstīts, tāpēc tā 5 stundu periodu nevar sākt. Vispirms pierakstieties.",
  startNowShow: "Noklikšķiniet, lai to skatītu panelī",
  startNowConsent: "Atļaut Tallymere sūtīt uzvedni uz Antigravity?",
  startWhyModel: "noklusējuma modelis šim kontam nav pieejams",
  startWhyRetried: "nosūtīts ar {model}, jo noklusējuma modelis šim kontam nav pieejams",
  startWhyLimit: "sasniegts lietojuma limits",
  startWhySignedOut: "{name} nav pierakstīts",
  startWhyNetwork: "neizdevās izveidot savienojumu ar pakalpojumu",
  startWhyNoStart: "{name} šajā datorā neizdevās palaist",

  // Sources, general
  srcTitle: "Avoti",
  srcIntro:
    "Tallymere nolasa šos avotus. Izslēdziet tos, kurus nevēlaties; pie pārējiem ir norādīts, kā tos pievienot.",
  srcNoneFound:
    "Šajā datorā vēl nekas nav atrasts. Pie tālāk minētajiem avotiem ir norādīts, kā tos pievienot.",
  srcMore: "Citi avoti, ko varat pievienot",
  srcHow: "Kā iestatīt",
  srcSwitchAria: "Rādīt {name}",
  srcOk: "Darbojas",
  srcWaiting: "Atrasts, gaida pirmo nolasījumu",
  srcNeedsKey: "Atrasts, vajadzīga jūsu atslēga",
  srcFormat: "Atbilde mainījusies, to novērsīs atjauninājums",
  srcNotRunning: "Pašlaik nav atvērts",
  srcOrg: "Pārvalda jūsu organizācija",
  srcOrgNote: "Jūsu organizācija pārvalda šo kontu un nekopīgo tā lietojuma skaitļus.",
  srcError: "Pašlaik neizdevās nolasīt",
  srcOff: "Izslēgts, netiek nolasīts",
  srcAlso: "Arī šajā datorā: {names}.",
  srcAlsoSetup: "Iestatīt sadaļā Iestatījumi",
  srcOpenFailed: "Neizdevās atvērt {name}. Atveriet to no lietotņu izvēlnes.",
  srcOpenFailedWin: "Neizdevās atvērt {name}. Atveriet to no izvēlnes Sākt.",
  saveRefused: "Izmaiņas neizdevās saglabāt: iestatījumi rāda to, kas ir saglabāts.",
  saveRefusedSettings: "Iestatījumus nevar saglabāt: tie rāda to, kas ir saglabāts.",
  settingsUnreadable: "Iestatījumus pašlaik nevar ne nolasīt, ne saglabāt: Tallymere atstāj failu nemainītu, līdz to atkal var nolasīt.",
  srcOffRefused: "{name} netika izslēgts: izmaiņas neizdevās saglabāt.",
  srcOnRefused: "{name} netika ieslēgts: izmaiņas neizdevās saglabāt.",
  historySetAside: "Lietojuma vēstures fails ir daudz lielāks, nekā var būt vēsture, tāpēc Tallymere sāk jaunu vēsturi. Vecais fails ir saglabāts šeit:",
  historySetAsideForeign: "Lietojuma vēstures failā nebija lietojuma vēstures (varbūt cita faila teksts), tāpēc Tallymere sāk jaunu vēsturi. Vecais fails ir saglabāts šeit:",
  historySetAsideEntries: "Lietojuma vēstures failā bija rindas, kas nav lietojuma punkti, vai punkti, ko vēsture vairs neglabā, tāpēc Tallymere to pārrakstīja bez tiem. Vecais fails ir saglabāts šeit:",
  historySetAsideFull: "Lietojuma vēstures failā ir rindas, kas nav lietojuma punkti, vai punkti, ko vēsture vairs neglabā, taču to nevarēja nolikt malā: tā agrākās kopijas, history.jsonl.bad un history.jsonl.2.bad līdz history.jsonl.9.bad, aizņem visus tām paredzētos nosaukumus. Tallymere turpina darbu ar failu, kāds tas ir. Pirmā kopija ir šeit:",
  historyUnreadable: "Lietojuma vēsturi pašlaik nevar ne nolasīt, ne saglabāt: Tallymere atstāj failu nemainītu, līdz to atkal var nolasīt, un līdz tam patur jaunos rādījumus.",
  settingsSetAside: "Iestatījumu failu neizdevās nolasīt, tāpēc Tallymere izmanto noklusējuma iestatījumus. Vecais fails ir saglabāts šeit:",
  settingsSetAsideSaved: "Iestatījumu failu neizdevās nolasīt, tāpēc izmaiņas tika saglabātas jaunā failā. Vecais fails ir saglabāts šeit:",
  settingsSetAsideAgain: "Iestatījumu failu neizdevās nolasīt, tāpēc tas tika nolikts malā, un Tallymere vēlreiz saglabā savus pašreizējos iestatījumus jaunā failā. Vecais fails ir saglabāts šeit:",
  noticeOk: "Labi",
  srcStepDone: "Pēc tam Tallymere šeit automātiski parādīs tā limitus.",
  srcSetUp: "Iestatīt",
  srcStateReady: "Gatavs",
  srcStateMissing: "Nav instalēts",
  srcStateSignedOut: "Jāpierakstās",
  srcStateClosed: "Nav atvērts",
  srcStateKey: "Vajadzīga API atslēga",
  srcEmpty:
    "Nekas nav atlicis: pieprasījumi tiek noraidīti, līdz papildināsiet bilanci vai limits tiks atiestatīts.",
  srcNoNumbers: "Atbildē nebija limitu vai bilances, ko rādīt.",
  tokensCut: "Bojāts žurnālfails tika nolasīts tikai daļēji; tā pārējā daļa netiek ieskaitīta tokenu kopsummās.",
  srcBalance: "Bilance: {amount}",
  srcKeyLeft: "Šai atslēgai atlicis: {amount}",
  srcUsedAll: "Līdz šim izlietots: {amount}",
  srcSpendMonth: "Iztērēts šomēnes: {amount}",
  srcExtraCredits: "Papildu kredīti: {n}",
  srcBonusLeft: "Atlikušie bonusa kredīti: {n}",
  srcTopUpLeft: "Atlikušie papildināšanas kredīti: {n}",
  srcCreditsLeft: "Atlikušie kredīti: {n}",

  // Sources, keys
  srcKeyChecking: "Atslēga tiek pārbaudīta pakalpojumā {name}…",
  srcKeySaved: "Saglabāts. {name} tagad redzams galvenajā lapā.",
  srcKeyRemoved:
    "Atslēga ir noņemta no šī datora. Lai to anulētu pavisam, izdzēsiet to arī pakalpojumā {name}.",
  srcKeyRejected:
    "{name} nepieņēma šo atslēgu. Pārbaudiet, vai nokopējāt to visu, vai izveidojiet jaunu.",
  srcKeyWrong: "Tā neizskatās pēc API atslēgas. Ielīmējiet to bez atstarpēm.",
  srcKeyPlaceholder: "Ielīmējiet savu API atslēgu",
  srcKeyStepRegion:
    "Atveriet sava konta reģiona atslēgu lapu: starptautisko vietni vai Ķīnas vietni, ja jūsu konts ir tur.",
  srcKeyStepCreate: "Izveidojiet jaunu API atslēgu un nokopējiet to.",
  srcKeyStepSave: "Ielīmējiet atslēgu zemāk un noklikšķiniet uz Saglabāt.",
  srcKeyWarn:
    "Ikviens, kam ir šī atslēga, var izmantot jūsu kontu. Tallymere to glabā sistēmas paroļu krātuvē un sūta tikai šim pakalpojumam.",
  srcAdminPlaceholder: "Ielīmējiet administratora atslēgu",
  srcAdminStepCreate:
    "Izveidojiet administratora atslēgu administratora atslēgu lapā (to var tikai organizācijas administratori) un nokopējiet to.",
  srcAdminStepSave: "Ielīmējiet administratora atslēgu zemāk un noklikšķiniet uz Saglabāt.",
  srcAdminWarn:
    "Ar administratora atslēgu var pārvaldīt visu jūsu organizāciju. Tallymere ar to tikai nolasa izmaksas, glabā to sistēmas paroļu krātuvē un sūta tikai šim pakalpojumam.",
  srcAdminRejected:
    "{name} nepieņēma šo atslēgu. Organizācijas izmaksām vajadzīga administratora atslēga no administratora atslēgu lapas, nevis projekta vai darbvietas atslēga.",
  srcAdminNotAdmin:
    "Šī nav administratora atslēga, tāpēc Tallymere to nekur nenosūtīja. Organizācijas izmaksām vajadzīga administratora atslēga no administratora atslēgu lapas.",

  // Sources, per source
  srcAgWhy:
    "Nolasa jūsu Antigravity modeļu limitus no Antigravity lietotnes, kamēr tā ir atvērta.",
  srcAgStep1: "Instalējiet Antigravity un pierakstieties.",
  srcAgStep2: "Darba laikā turiet Antigravity atvērtu.",
  srcAgStep3: "Tallymere nolasa tā limitus, kad vien Antigravity ir atvērts.",
  srcAgAgy: "5 stundu perioda sākšanai vajadzīgs arī Antigravity komandrindas rīks agy.",
  srcAgOpen: "Atvērt Antigravity",
  srcAgDownload: "Lejupielādēt Antigravity",
  srcCxWhy:
    "Nolasa ChatGPT un Codex limitus, izmantojot šajā datorā esošo Codex lietotni vai Codex CLI.",
  srcCxStep1: "Instalējiet Codex lietotni vai Codex CLI.",
  srcCxStep2:
    "Vienreiz pierakstieties ar savu ChatGPT kontu: Codex lietotnē vai terminālī palaidiet codex un izvēlieties Sign in with ChatGPT.",
  srcCxStep2Win:
    "Vienreiz pierakstieties ar savu ChatGPT kontu: Codex lietotnē vai programmā PowerShell palaidiet codex un izvēlieties Sign in with ChatGPT.",
  srcCxDocs: "Codex CLI rokasgrāmata",
  srcCxApp: "Codex lietotne",
  srcClWhy: "Nolasa jūsu Claude abonementa Claude Code limitus.",
  srcClStep1: "Instalējiet Claude Code.",
  srcClStep2: "Vienreiz pierakstieties rīkā Claude Code ar savu Claude abonementu.",
  srcClDocs: "Claude Code rokasgrāmata",
  srcClApp: "Claude lietotne",
  srcGkStep1: "Instalējiet Grok CLI.",
  srcGkStep2: "Vienreiz palaidiet terminālī grok login un pierakstieties.",
  srcGkStep2Win: "Vienreiz palaidiet programmā PowerShell grok login un pierakstieties.",
  srcGkDocs: "Grok CLI rokasgrāmata",
  srcOrWhy: "Rāda jūsu OpenRouter kontā atlikušos kredītus.",
  srcOrStep1: "Pierakstieties pakalpojumā OpenRouter un atveriet lapu Keys.",
  srcOrKeys: "Atvērt OpenRouter atslēgas",
  srcDsWhy: "Rāda jūsu DeepSeek API konta bilanci.",
  srcDsStep1: "Pierakstieties DeepSeek platformā un atveriet API atslēgas.",
  srcDsKeys: "Atvērt DeepSeek API atslēgas",
  srcKmWhy: "Rāda jūsu Kimi API konta bilanci.",
  srcKmKeys: "Kimi atslēgas (starptautiskās)",
  srcKmKeysCn: "Kimi atslēgas (Ķīna)",
  srcMmWhy: "Rāda jūsu MiniMax API konta bilanci un limitus.",
  srcMmKeys: "MiniMax atslēgas (starptautiskās)",
  srcMmKeysCn: "MiniMax atslēgas (Ķīna)",
  srcOaWhy: "Rāda, cik jūsu OpenAI organizācija tērē par API.",
  srcOaStep1: "Pierakstieties OpenAI platformā kā savas organizācijas īpašnieks.",
  srcOaKeys: "Atvērt OpenAI administratora atslēgas",
  srcAnWhy: "Rāda, cik jūsu Anthropic organizācija tērē par API.",
  srcAnStep1: "Pierakstieties Anthropic Console kā savas organizācijas administrators.",
  srcAnKeys: "Atvērt Anthropic administratora atslēgas",
  srcAnNote:
    "Administratora atslēgas ir tikai organizācijām, tāpēc individuālam Console kontam un Claude plānam Team to nav.",
  srcCpWhy: "Rāda jūsu GitHub Copilot premium pieprasījumus un MI kredītus.",
  srcCpStep1: "Instalējiet GitHub CLI (gh).",
  srcCpStep2: "Vienreiz palaidiet terminālī gh auth login un pierakstieties.",
  srcCpStep2Win: "Vienreiz palaidiet programmā PowerShell gh auth login un pierakstieties.",
  srcCpInstall: "Instalēt GitHub CLI",
  srcCpUsage: "Copilot lietojums vietnē GitHub",
  srcCpNote: "Tallymere jautā jūsu lietojumu GitHub CLI. Tā nekad neredz jūsu GitHub paroli.",
  srcCpOrgStatus: "Nav personīgā Copilot lietojuma",
  srcCpOrgNote:
    "Jūsu Copilot licenci apmaksā organizācija, tāpēc GitHub tai nerāda personīgo lietojumu.",
  srcCpAiCredits: "Izlietotie MI kredīti: {n}",
  srcCpPremium: "Izlietotie premium pieprasījumi: {n}",
  srcKrWhy: "Nolasa jūsu Kiro lietojumu, izmantojot šajā datorā esošo Kiro CLI.",
  srcKrStep1: "Instalējiet Kiro CLI.",
  srcKrStep2: "Vienreiz palaidiet terminālī kiro-cli login un pierakstieties.",
  srcKrStep2Win: "Vienreiz palaidiet programmā PowerShell kiro-cli login un pierakstieties.",
  srcKrDocs: "Kiro CLI rokasgrāmata",
  srcKrNote: "Kiro uzskaita lietojumu kredītos mēnesī.",
  srcKrOrgNote: "Jūsu organizācija pārvalda šo Kiro plānu un nekopīgo tā lietojuma skaitļus.",
  srcKrLogin:
    "Kiro CLI nav pierakstīts. Palaidiet terminālī kiro-cli login un pēc tam noklikšķiniet uz Atsvaidzināt.",
  srcJbWhy: "Nolasa jūsu JetBrains AI kvotu no šajā datorā esošajām JetBrains IDE.",
  srcJbStep1: "Pierakstieties JetBrains AI vienā no savām JetBrains IDE.",
  srcJbDocs: "JetBrains AI rokasgrāmata",
  srcJbNote: "Kvota tiek atjaunināta, kad izmantojat MI kādā JetBrains IDE.",

  // GitHub
  srcGhScope:
    "GitHub CLI vajadzīga vēl viena atļauja. Palaidiet terminālī {cmd} un pēc tam noklikšķiniet uz Atsvaidzināt.",
  srcGhLogin:
    "GitHub CLI nav pierakstīts. Palaidiet terminālī gh auth login un pēc tam noklikšķiniet uz Atsvaidzināt.",
  srcGhAppOr: "Nav GitHub CLI? Tā vietā pierakstieties ar GitHub.",
  srcGhAppSignIn: "Pierakstīties ar GitHub",
  srcGhAppCode: "Ievadiet šo kodu vietnē GitHub:",
  srcGhAppOpen: "Atvērt GitHub pierakstīšanās lapu",
  srcGhAppWaiting: "Gaida, kamēr apstiprināsiet Tallymere vietnē GitHub…",
  srcGhAppCancel: "Atcelt",
  srcGhAppDenied: "Pierakstīšanās vietnē GitHub tika atcelta. Varat sākt no jauna.",
  srcGhAppExpired:
    "Koda derīgums beidzās, pirms pierakstīšanās tika pabeigta. Sāciet no jauna, lai saņemtu jaunu kodu.",
  srcGhAppFailed: "Neizdevās pierakstīties ar GitHub: {why}",
  srcGhAppSignedIn:
    "Pierakstīšanās ar GitHub ir veikta. Pierakstīšanās dati tiek glabāti sistēmas paroļu krātuvē un sūtīti tikai uz GitHub. Kad GitHub CLI darbojas, Tallymere vispirms jautā tam.",
  srcGhAppSignOut: "Izrakstīties no GitHub",
  srcGhAppSignedOut: "Izrakstīts. Tallymere vairs neglabā GitHub pierakstīšanos.",
  srcGhAppRevoke:
    "Izrakstoties šeit, Tallymere netiek noņemta no jūsu GitHub konta. Lai to izdarītu, atsauciet tās piekļuvi sadaļā Authorized GitHub Apps.",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "Tallymere GitHub pierakstīšanās derīgums ir beidzies, vai tā tika atsaukta vietnē GitHub. Pierakstieties vēlreiz.",
  srcGhAppAgainBtn: "Pierakstīties vēlreiz",
} satisfies Record<TextKey, string>;
