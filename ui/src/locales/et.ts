// Estonian texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const et = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini mudelid",
  notRunning: "Antigravity pole avatud. Ava see, et näha selle limiite.",
  notInstalled: "Selles arvutis ei leitud.",
  readFailed: "Limiite ei õnnestunud lugeda: {why}",
  refresh: "Värskenda",
  quit: "Välju",
  plan: "Pakett: {plan}",
  settings: "Sätted",
  showLimits: "Limiidid, mida näidata ja mille kohta hoiatada",
  launchAtLogin: "Ava sisselogimisel",
  hide: "Peida",
  ago: "Viimati värskendatud {age} tagasi",
  dragHere: "Akna liigutamiseks lohista seda riba",
  closeWin: "Sulge",
  pinnedInfo: "Jääb siia avatuks, kuni selle sulged",
  backToBar: "Tagasi süsteemisalve",
  backToBarWin: "Tagasi tegumiribale",
  language: "Keel",
  langAuto: "Automaatne",
  allowNotify: "Luba teavitused",
  testBody: "Teavitused on sisse lülitatud.",
  alertsTitle: "Hoiata, kui kasutus jõuab",
  quitAsk:
    "Kas väljuda rakendusest? See kaob süsteemisalvest. Selle tagasitoomiseks ava Tallymere rakenduste menüüst.",
  quitAskWin:
    "Kas väljuda rakendusest? See kaob tegumiribalt. Selle tagasitoomiseks ava menüü Start, tipi Tallymere ja vajuta Enter.",
  quitYes: "Jah, välju",
  timeTick: "Selle perioodi järelejäänud aeg",
  timeTickUsed: "Selle perioodi möödunud aeg",
  testNotify: "Saada testteavitus",
  about: "Teave",
  madeBy: "Looja: {name}",
  website: "Veebisait",
  reportProblem: "Teata probleemist",
  checking: "Kontrollimine…",
  version: "Versioon {v}",
  localOnly:
    "Enamik limiite loetakse selle arvuti tööriistadest, mis suhtlevad oma serveritega. Tallymere ise läheb võrku ainult uuenduste ja sinu seadistatud telefoniteavituste jaoks ning selleks, et lugeda nende teenuste näitajaid, millele lisad võtme või sisselogimise (nt Manus või GitHub).",
  localOnlyReports:
    "Enamik limiite loetakse selle arvuti tööriistadest, mis suhtlevad oma serveritega. Tallymere ise läheb võrku ainult uuenduste, anonüümsete vearaportite ja sinu seadistatud telefoniteavituste jaoks ning selleks, et lugeda nende teenuste näitajaid, millele lisad võtme või sisselogimise (nt Manus või GitHub).",
  agClosed: "Antigravity on suletud või ei vasta. Need andmed on {age} vanad.",
  noClaudeLimits: "Claude Code ei teatanud paketi limiite.",
  lowTitle: "{tool}: {label}",
  lowBody: "Alles on {pct}%.",
  lowBodyUsed: "Kasutatud on {pct}%.",
  fullBody: "Jälle on alles 100%.",
  fullBodyUsed: "Limiit on taastunud. Kasutatud on 0%.",
  back: "Tagasi",
  updating: "Uuendamine…",
  runsOut: "Selle tempoga saab mõni limiit otsa umbes {clock}",
  useNow: "{tool}: praegu kõige rohkem alles ({pct}%)",
  hideTray: "Peida Tallymere süsteemisalvest",
  hideTrayWin: "Peida Tallymere tegumiribalt",
  foundTitle: "Leitud selles arvutis",
  found: "Leitud",
  notFound: "Ei leitud",
  lastsLine: "Selle tempoga ei saa ükski limiit enne taastumist otsa.",
  leftPct: "alles {pct}%",
  usedPct: "kasutatud {pct}%",
  tipCell: "{kind}: alles {left}%, kasutatud {used}%",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Taastunud, ootab uut näitu",
  demoOn: "Näita näidisandmeid",
  demoBanner: "Näidisandmed. Lülita need sätetes välja.",
  signInNeeded: "Vaja sisse logida",
  errorReports: "Saada vearaporteid",
  errorReportsHelp:
    "Anonüümne: saadetakse ainult versioon, süsteem ja viga. Kasutusnäitajaid, faile ega kontoandmeid ei saadeta.",
  noToolsFound:
    "Selles arvutis pole veel leitud limiitidega AI-tööriistu. Sätetes on kirjas, kuidas neid lisada.",
  allSourcesOff: "Kõik allikad on välja lülitatud. Lülita sätetes sisse need, mida soovid näha.",
  onTopOn: "Tallymere püsib teiste akende peal. Klõpsa, et lasta neil see katta.",
  onTopOff: "Teised aknad võivad Tallymere'i katta. Klõpsa, et hoida see pealmisena.",
  dockIcon: "Näita Tallymere'i dokis ja akende loendis",
  dockIconWin: "Näita Tallymere'i tegumiriba nuppu",
  agoSignedOut: "Välja logitud, viimati värskendatud {age} tagasi",
  signInShort: "Logi sisse",
  cardMoveHint: "Kaardi liigutamiseks lohista. Klaviatuur: {keys}",

  // Window kinds and durations
  fiveHour: "5-tunnine limiit",
  week: "Nädalalimiit",
  day: "Päevalimiit",
  month: "Kuulimiit",
  window: "{mins}-minutiline limiit",
  h5: "5 h",
  weekShort: "Nädal",
  dayShort: "Päev",
  monthShort: "Kuu",
  windowShort: "{mins} min",
  durDays: "{d} p {h} h",
  durHours: "{h} h {m} min",
  durMins: "{m} min",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude ja GPT mudelid",
  claudeNoAnswer:
    "Claude Code käivitus, kuid selle väljundit ei õnnestunud lugeda. Tallymere proovib uuesti.",
  claudeSignIn:
    "Claude Code on installitud, kuid sellesse pole Claude'i tellimusega sisse logitud, seega pole sellel limiite näidata. Kui sul on tellimus, logi üks kord sisse ja Tallymere saab need lugeda.",
  claudeSignInBtn: "Logi Claude Code'i sisse",
  claudeSignInOpened:
    "Avanes terminaliaken ja brauser palub sul Claude'i sisse logida. Kui aknas on kirjas, et oled sisse logitud, võid akna sulgeda.",
  claudeAppNote:
    "Claude'i rakendusse sisselogimisest ei piisa: Claude Code vajab oma sisselogimist, üks kord.",
  claudeOutTitle: "Claude Code on välja logitud",
  claudeOutBody: "Claude'i limiidid enam ei uuene. Ava Tallymere ja logi uuesti sisse.",

  // Codex
  codex: "ChatGPT ja Codex",
  cxStale: "{tool} ei vasta. Need andmed on {age} vanad.",
  codexNameTitle: "OpenAI limiidi nimi",
  codexNameHelp: "Siin tähendavad mõlemad nimed sama limiiti. Vali see, mida tunned.",
  cxReached: "{tool} on jõudnud selle limiidini. Päringud toimivad jälle pärast taastumist.",
  cxCredits: "{tool} on oma krediidid ära kasutanud. Lisa krediite või oota taastumist.",
  cxWorkspace:
    "Sinu tööruum on jõudnud oma {tool} kasutuslimiidini. Palu selle omanikul limiiti tõsta.",
  cxSpend: "{tool} jaoks seatud kulutuslimiit on täis.",
  codexSignIn:
    "Codex on installitud, kuid sellesse pole ChatGPT-ga sisse logitud, seega pole sellel limiite näidata: kasutuslimiidid vajavad ChatGPT sisselogimist, mitte API-võtit. Logi üks kord oma ChatGPT kontoga Codexi sisse ja Tallymere saab need lugeda.",

  // Grok
  grokHow: "Loeb sinu Groki paketi kasutust selle arvuti Grok CLI kaudu.",
  grokNotInstalled: "Grok CLI-d selles arvutis ei leitud.",
  grokSignIn:
    "Grok CLI on selles arvutis, kuid sellesse pole sisse logitud, seega pole kasutust näidata. Käivita terminalis üks kord grok login ja ava siis see paneel uuesti.",
  grokSignInWin:
    "Grok CLI on selles arvutis, kuid sellesse pole sisse logitud, seega pole kasutust näidata. Käivita PowerShellis või käsuviibas üks kord grok login ja ava siis see paneel uuesti.",
  grokFreeNoPct: "Grok ei anna Free-paketi puhul kasutusprotsenti.",
  grokNoPct: "Grok ei andnud selle paketi kohta kasutusprotsenti.",
  grokFormatChanged:
    "Grok vastas kujul, mida see Tallymere'i versioon veel lugeda ei oska. Uuendus parandab selle.",

  // Manus
  manusCredits: "Krediite alles: {n}",
  manusKeyRejected:
    "Manus ei aktsepteerinud seda API-võtit. Kontrolli, et kopeerisid selle tervikuna, või loo uus.",
  manusKeyWrong: "See ei näe välja nagu API-võti. Kleebi see ilma tühikuteta.",
  manusWhy: "Näitab sinu Manuse konto järelejäänud krediite. Manus vajab selleks API-võtit.",
  manusStep1: "Logi brauseris Manusesse sisse.",
  manusStep2: "Ava API-võtmete leht ja loo uus võti.",
  manusStep3: "Kopeeri võti, kleebi see allolevasse välja ja klõpsa Salvesta.",
  manusOpenKeys: "Ava Manuse API-võtmed",
  manusKeyPlaceholder: "Kleebi oma Manuse API-võti",
  manusSave: "Salvesta",
  manusChecking: "Manus kontrollib võtit…",
  manusSaved: "Salvestatud. Sinu Manuse krediidid on nüüd avalehel näha.",
  manusRemoved:
    "Võti on sellest arvutist eemaldatud. Selle lõplikuks tühistamiseks kustuta see ka Manuses.",
  manusKeyInUse: "Kasutusel olev võti: {key}",
  manusRemove: "Eemalda võti",
  manusKeyNote:
    "Igaüks, kellel on see võti, saab kasutada sinu Manuse kontot. Tallymere hoiab seda süsteemi paroolihoidlas ja saadab seda ainult Manusele.",

  // Missing tools on the main view
  panelClMissing: "Nende limiitide nägemiseks installi Claude'i rakendus või Claude Code.",
  panelCxMissing: "Nende limiitide nägemiseks installi Codexi rakendus või Codex CLI.",
  panelAgMissing: "Selle limiitide nägemiseks installi Antigravity.",
  panelGkMissing: "Selle limiitide nägemiseks installi Grok CLI.",

  // Percent mode
  modeLeft: "alles",
  modeUsed: "kasutatud",
  modeAria: "Näita järelejäänud või kasutatud osa",

  // Resets
  resetsIn: "Taastub {time} pärast ({clock})",
  resets: "Saadaolevad limiidi taastumised: {n}",
  resetBody:
    "{tool}: sinu 5-tunnine limiit on taastunud. Alusta kohe, siis algab järgmine periood varem.",
  resetRemind: "Teavita, kui 5-tunnine limiit taastub",
  resetRemindHelp:
    "Siis saad kohe uuesti alustada ja järgmine taastumine tuleb varem. Tallymere ei saada selleks ise ühtegi päringut.",
  resetAsTitle: "Näita limiitide taastumist",
  resetAsClock: "Kellaaeg",
  resetAsLeft: "Järelejäänud aeg",

  // Notifications
  notifySent: "Testteavitus peaks nüüd ekraanile ilmuma.",
  notifySentWin: "Testteavitus peaks nüüd ilmuma ekraani alumisse paremasse nurka.",
  notifySettings: "Teavituste sätted",
  notifyHelp:
    "Teavitust ei ilmunud? Ava oma töölaua teavituste sätted ja luba Tallymere.",
  notifyHelpWin: "Teavitust ei ilmunud? Ava teavituste sätted ja luba Tallymere.",

  // Updates
  updated: "Värskendatud {clock}",
  updateNow: "Uuenda kohe",
  updateAuto: "Saadaval on versioon {v}. Uuendamiseks ava Tallymere ja mine sätetesse.",
  checkUpdates: "Otsi uuendusi",
  upToDate: "Sul on uusim versioon ({v}).",
  updateReady: "Saadaval on versioon {v}.",
  updateFailed: "Kontrollimine ebaõnnestus. Proovi hiljem uuesti.",
  updateNoBuild:
    "Uuem versioon on välja antud, kuid veel mitte selle arvuti jaoks. Praegu pole midagi vaja teha.",
  updateInstallFailed: "Uuendamine ebaõnnestus. Proovi hiljem uuesti.",
  updateNotOffered:
    "Uuendamine ebaõnnestus: paigaldatud programm pole väljakuulutatud versioon, seega seda väljalaset enam ei pakuta, kuni ilmub uus.",
  updateWhy: "Põhjus: {why}",
  updateManaged:
    "Saadaval on versioon {v}. Tallymere paigaldati süsteemi paketihalduriga; uuenda seda paketihalduriga.",
  updateByPackageManager:
    "Tallymere paigaldati süsteemi paketihalduriga; uuenda seda paketihalduriga.",

  // History
  history: "Viimased 24 tundi",
  history7: "Viimased 7 päeva",
  historyTitle: "Ajalugu",
  historyDays: "{n} päeva",
  historyEmpty: "Andmeid pole veel piisavalt.",
  historyAxisLeft: "Joon näitab järelejäänud osa protsentides.",
  historyAxisUsed: "Joon näitab kasutatud osa protsentides.",

  // Theme
  themeTitle: "Välimus",
  themeAuto: "Automaatne",
  themeLight: "Hele",
  themeDark: "Tume",
  themeFlip: "Vaheta päev / öö",

  // Tray and meter
  barPick: "Milliseid mudeleid soovid süsteemisalves näha?",
  barPickWin: "Milliseid mudeleid soovid tegumiribal näha?",
  barEmpty: "Kui sa ühtegi ei vali, näitab süsteemisalv limiiti, millest on kõige vähem alles.",
  barEmptyWin: "Kui sa ühtegi ei vali, näitab tegumiriba limiiti, millest on kõige vähem alles.",
  barNotch:
    "Mõned töölauad peidavad süsteemisalve ikoone, kui riba on täis. Kui mõni rõngas puudub, vali vähem mudeleid või kasuta ujuvat näidikut.",
  barMax:
    "Tallymere näitab süsteemisalves kuni 5 mudelit. Ujuvale näidikule mahuvad kõik mudelid.",
  barMaxWin:
    "Tallymere näitab tegumiribal kuni 5 mudelit. Ujuvale näidikule mahuvad kõik mudelid.",
  barLead: "Alles:",
  barTail: "",
  barLeadUsed: "Kasutatud:",
  barTailUsed: "",
  stripOn: "Näita ujuvat näidikut",
  stripVertical: "Paiguta mudelid üksteise alla",
  stripHelp: "Väike näidik, mida saad lohistada ekraanil kuhu tahes.",
  stripPick: "Milliseid mudeleid ujuv näidik näitab?",
  stripMaxSmall:
    "Sellel ekraanil mahub näidikule kuni {n} mudelit. Üksteise alla paigutatuna mahub rohkem.",
  stripWeekReset: "Näita näidikul ka nädala- ja kuulimiitide taastumisaegu",
  stripRow: "Näita mudeleid ühes reas",

  // Settings block heads
  sbMenuBar: "Süsteemisalv",
  sbMenuBarWin: "Tegumiriba",
  sbMeter: "Ujuv näidik",
  sbLimits: "Limiidid",
  sbAlerts: "Teavitused",
  sbGeneral: "Üldine",
  sbAutoStart: "Automaatkäivitus",

  // Phone
  phoneTitle: "Telefoniteavitused",
  phoneTopic: "Kanali nimi",
  phoneSent: "Saadetud. Vaata oma telefoni.",
  phoneFailed: "Saatmine ebaõnnestus. Kontrolli kanali nime ja võrguühendust.",
  phoneStep1: "1. Installi tasuta ntfy rakendus:",
  phoneStep2:
    "2. Vali oma teavituskanalile nimi. ntfy rakenduses nimetatakse seda teemaks (topic).",
  phoneStep2b: "Puuduta ntfy rakenduses + ja sisesta see nimi.",
  phoneStep3: "3. Klõpsa allolevat nuppu. See salvestab nime ja saadab testteavituse.",
  phoneTestBtn: "Salvesta ja saada testteavitus",
  phoneAuto: "Loo nimi minu eest",
  phoneOwn: "Kirjutan ise",
  qrWebLabel:
    "iPhone või mõni muu telefon: avab selle kanali veebilehe. See ei lisa kanalit rakendusse, seega lisa nimi ka rakenduses.",
  qrAndroidLabel: "Android, kuhu on installitud ntfy rakendus: avab rakenduse ja lisab kanali.",
  qrTooLong: "See nimi on QR-koodi jaoks liiga pikk. Sisesta see rakendusse käsitsi.",
  qrStoreShow: "App Store'i ja Google Play QR-koodid",
  qrTopicShow: "Lisa kanal hoopis QR-koodiga",
  topicPublicNote:
    "Avaliku ntfy serveri kanalid on avalikud: igaüks, kes nime teab, saab sõnumeid lugeda ja saata. Sinu jaoks loodud nimi on juhuslik ja raskesti äraarvatav. Ära jaga seda.",

  // Welcome
  welcomeTitle: "Tere tulemast",
  welcomeLogo:
    "Iga süsteemisalve rõnga värv näitab, kui kiiresti selle limiiti kasutatakse. W on nädalalimiit, S 5-tunnine limiit. Nädalalimiit lubab päevas ühe seitsmendiku, 5-tunnine limiit tunnis ühe viiendiku. Roheline: seni alla selle määra. Kollane: selle määra ümber. Punane: vähemalt terve päeva määra võrra üle (S puhul tunni määra võrra). Kui alles on 15% või vähem, on rõngas alati punane.",
  welcomeLogoWin:
    "Iga tegumiriba rõnga värv näitab, kui kiiresti selle limiiti kasutatakse. W on nädalalimiit, S 5-tunnine limiit. Nädalalimiit lubab päevas ühe seitsmendiku, 5-tunnine limiit tunnis ühe viiendiku. Roheline: seni alla selle määra. Kollane: selle määra ümber. Punane: vähemalt terve päeva määra võrra üle (S puhul tunni määra võrra). Kui alles on 15% või vähem, on rõngas alati punane.",
  welcomeTrayWin:
    "Windows 11 võib uued ikoonid peita. Kui Tallymere'i rõngaid pole kella kõrval, klõpsa seal noolt ^ ja lohista iga rõngas tegumiribale.",
  welcomeNotify: "Luba teavitused, et saada hoiatus, kui limiit on peaaegu ära kasutatud.",
  welcomeLogin:
    "Rakendus avaneb sisselogimisel, nii et see püsib süsteemisalves. Saad seda muuta Tallymere'i sätetes.",
  welcomeLoginWin:
    "Rakendus avaneb, kui logid Windowsi sisse, nii et see püsib tegumiribal. Saad seda muuta Tallymere'i sätetes.",
  welcomeLoginOff:
    "Kui soovid, et Tallymere avaneks sisselogimisel, lülita Tallymere'i sätetes sisse „Ava sisselogimisel“.",
  welcomeStart: "Alusta",
  welcomeToolsTitle: "Sinu tööriistad",
  welcomeToolsIntro:
    "Seadista ainult need tööriistad, mida kasutad. Tallymere loeb neid sellest arvutist.",
  welcomeToolsBrowser: "Brauseris avatud Claude'ist või ChatGPT-st ei piisa.",

  // Extra accounts
  acctUnreadable:
    "Kontode faili ei saa lugeda, seega lisakontosid ei näidata ning neid ei saa lisada, uuesti sisse logida ega eemaldada enne, kui faili saab taas lugeda. Põhjus:",
  acctRefused: "Midagi ei muudetud: kontode faili ei saa lugeda.",
  accountsSetAside:
    "Kontode faili ei õnnestunud lugeda, seega pandi see kõrvale. Selles loetletud lisakontod on vanas failis, mis jäeti alles siia:",
  accountsSetAsideEntries:
    "Kontode fail sisaldas kirjeid, mida Tallymere ei saanud kasutada, seega pandi fail kõrvale, enne kui kontod uuesti salvestati. Vana fail koos nende kirjetega jäeti alles siia:",
  acctTitle: "Kontod",
  acctHelp:
    "Vaata sama tööriista mitme konto limiite. Iga lisakonto logib sisse eraldi, oma kaustas. Sinu tavaline sisselogimine jääb samaks.",
  acctDefault: "Tavaline sisselogimine",
  acctAdd: "Lisa veel üks konto",
  acctSignIn: "Logi sisse",
  acctSignedOut: "Pole sisse logitud",
  acctWaiting: "Ootab esimest näitu",
  acctNick: "Nimi (valikuline)",
  acctRemove: "Eemalda",
  acctRemoveAsk:
    "Kas eemaldada see konto Tallymere'ist? Konto logitakse oma kaustast välja ja kaust kustutatakse. Sinu tavalist sisselogimist see ei mõjuta.",
  acctRemoveYes: "Jah, eemalda",
  acctKeep: "Jäta alles",
  acctOpened:
    "Avanes terminaliaken, et logida sisse tööriista {name}. Logi seal sisse kontoga, mida soovid lisada; selle limiidid ilmuvad siia paari minuti jooksul.",
  acctNumber: "Konto {n}",
  acctMax: "Kõige rohkem {n} lisakontot.",
  acctFailed:
    "Tööriista {name} sisselogimist ei õnnestunud alustada. Proovi uuesti või kontrolli, et {name} on installitud.",

  // Auto-Starter
  asTitle: "Käivita 5-tunnine periood automaatselt",
  asEnable: "Käivita 5-tunnine periood valitud ajal",
  asTime: "Ajakava (tt:mm)",
  asTimeDesc:
    "Käivitus, mis jäi vahele, kui arvuti oli välja lülitatud või unerežiimis, tehakse järele 3 tunni jooksul. Ebaõnnestunud käivitust proovitakse uuesti iga 30 minuti järel, kokku kuni 3 korda.",
  asClaudeCodeDesc:
    "Claude Code: käivitab üks kord käsu claude ühesõnalise viibaga sinu paketi kõige kergemale mudelile. See käivitab 5-tunnise perioodi ja kasutab veidi selle limiidist.",
  asCodexDesc:
    "Codex: käivitab üks kord käsu codex ühesõnalise viibaga sinu paketi kõige kergemale mudelile. See käivitab 5-tunnise perioodi ja kasutab veidi selle limiidist.",
  asAgyDesc:
    "Käivitab üks kord käsu agy ühesõnalise viibaga „OK“ sinu enda konto kõige kergemale Gemini või Claude'i mudelile. See käivitab selle mudelirühma 5-tunnise perioodi ja kasutab veidi selle limiidist.",
  asToolsHint:
    "Codexi ja Claude Code'i saab siin valida, kui tööriist on sellesse arvutisse installitud, oled sellesse sisse logitud ja sinu paketil on 5-tunnine periood.",
  asRepeat: "Korda kindla intervalliga",
  asInterval: "Intervall (t:mm)",
  asInvalid:
    "Sisesta intervall kujul t:mm, vahemikus 1:00 kuni 24:00, näiteks 5:01. Kasutusel jääb salvestatud intervall ({interval}).",
  asRecommended: "Soovitatav: {interval} (5-tunnine periood pluss 1 minut)",
  asRepeatDesc:
    "Pärast käivitust kell {time} käivitub see päeva lõpuni uuesti iga {interval} järel.",
  asPerDay:
    "Käivitusi päevas selle intervalliga: kuni {count}. Iga käivitus saadab valitud mudelitele päris päringu ja kasutab veidi limiiti.",
  asNext: "Järgmine käivitus: {when}",
  asToday: "täna kell {time}",
  asTomorrow: "homme kell {time}",
  asLastOk: "Viimane käivitus: {time} ({targets})",
  asFailed: "Automaatkäivitus ebaõnnestus ({models}): {reason}.",
  asPartial:
    "Automaatkäivitus saatis viiba ({okModels}), kuid ebaõnnestus ({failedModels}): {reason}.",
  asRetry: "Uus katse {minutes} minuti pärast, selle käivituse jaoks kokku kuni {times} katset.",
  asGiveUp: "Seda käivitust enam ei proovita. Järgmine käivitus on kell {time}.",
  asTimeout: "vastust ei tulnud 2 minuti jooksul",
  asToolExit: "{name} lõpetas koodiga {code}",
  asNotReady:
    "{name} pole selles arvutis valmis (pole installitud, pole sisse logitud või puudub 5-tunnine periood)",
  asAgyRemind: "Ainult tuleta meelde",
  asAgyAuto: "Käivita automaatselt",
  asRemindNote:
    "Valikuga „Ainult tuleta meelde“ ei saadeta midagi: valitud ajal tuleb teavitus ja sa käivitad perioodi ise.",
  asReminderTitle: "⏰ Aeg käivitada 5-tunnine periood ({time})",
  asReminderBody:
    "Sinu 5-tunnise perioodi saab nüüd käivitada: saada selleks Antigravitys ükskõik milline viip.",
  asConsentTitle: "Kas lubada automaatkäivitusel viipu saata?",
  asConsentAccept: "Nõustun, jätka",
  asConsentTerms: "Loe tingimusi",
  asAgyTerms:
    "Antigravity tootja ei toeta agy kasutamist teistest rakendustest oma tarbijapakettides. Otsus on sinu.",
  asAgyMissing:
    "Antigravity pole loendis, sest selle käsureatööriista agy ei leitud selles arvutis.",

  // Start now
  startNow: "{name}: käivita 5-tunnine periood kohe (üks lühike päring)",
  startNowBusy: "Käivitamine…",
  startNowOk: "Käivitatud",
  startNowFail: "Ei käivitatud",
  startNowOut: "Välja logitud",
  startNowOutFull:
    "{name} on välja logitud, seega ei saa selle 5-tunnist perioodi käivitada. Logi esmalt sisse.",
  startNowShow: "Klõpsa, et näha seda paneelis",
  startNowConsent: "Kas lubada Tallymere'il saata Antigravityle viip?",
  startWhyModel: "vaikemudel pole selle kontoga saadaval",
  startWhyRetried: "saadetud mudeliga {model}, sest vaikemudel pole selle kontoga saadaval",
  startWhyLimit: "kasutuslimiit on täis",
  startWhySignedOut: "{name} pole sisse logitud",
  startWhyNetwork: "teenusega ei õnnestunud ühendust luua",
  startWhyNoStart: "tööriista {name} ei õnnestunud selles arvutis käivitada",

  // Sources, general
  srcTitle: "Allikad",
  srcIntro:
    "Tallymere loeb neid allikaid. Lülita välja need, mida ei soovi; ülejäänute juures on kirjas, kuidas neid lisada.",
  srcNoneFound:
    "Selles arvutis pole veel midagi leitud. Allpool olevate allikate juures on kirjas, kuidas mõni lisada.",
  srcMore: "Veel allikaid, mida saad lisada",
  srcHow: "Kuidas seadistada",
  srcSwitchAria: "Näita allikat {name}",
  srcOk: "Töötab",
  srcWaiting: "Leitud, ootab esimest näitu",
  srcNeedsKey: "Leitud, vajab sinu võtit",
  srcFormat: "Vastus muutus, uuendus parandab selle",
  srcNotRunning: "Praegu pole avatud",
  srcOrg: "Haldab sinu organisatsioon",
  srcOrgNote: "Seda kontot haldab sinu organisatsioon, mis ei jaga selle kasutusnäitajaid.",
  srcError: "Praegu ei õnnestunud lugeda",
  srcOff: "Välja lülitatud, ei loeta",
  srcAlso: "Selles arvutis on ka: {names}.",
  srcAlsoSetup: "Seadista sätetes",
  srcOpenFailed: "Rakendust {name} ei õnnestunud avada. Ava see ise rakenduste menüüst.",
  srcOpenFailedWin: "Rakendust {name} ei õnnestunud avada. Ava see ise menüüst Start.",
  saveRefused: "Muudatust ei õnnestunud salvestada: sätted näitavad seda, mis on salvestatud.",
  saveRefusedSettings: "Sätteid ei saa salvestada: need näitavad seda, mis on salvestatud.",
  settingsUnreadable: "Sätteid ei saa praegu lugeda ega salvestada: Tallymere jätab faili muutmata, kuni seda saab taas lugeda.",
  srcOffRefused: "Allikat {name} ei lülitatud välja: muudatust ei õnnestunud salvestada.",
  srcOnRefused: "Allikat {name} ei lülitatud sisse: muudatust ei õnnestunud salvestada.",
  historySetAside: "Kasutusajaloo fail on palju suurem, kui ajalugu olla saab, seega alustab Tallymere uut ajalugu. Vana fail jäeti alles siia:",
  historySetAsideForeign: "Kasutusajaloo fail ei sisaldanud kasutusajalugu (võib-olla mõne muu faili teksti), seega alustab Tallymere uut ajalugu. Vana fail jäeti alles siia:",
  historySetAsideEntries: "Kasutusajaloo failis oli ridu, mis pole kasutuspunktid, või punkte, mida ajalugu enam ei hoia, seega kirjutas Tallymere selle ilma nendeta uuesti. Vana fail jäeti alles siia:",
  historySetAsideFull: "Kasutusajaloo failis on ridu, mis pole kasutuspunktid, või punkte, mida ajalugu enam ei hoia, kuid seda ei saanud kõrvale panna: selle varasemad koopiad, history.jsonl.bad ning history.jsonl.2.bad kuni history.jsonl.9.bad, hõivavad kõik selleks mõeldud nimed. Tallymere jätkab failiga sellisena, nagu see on. Esimene koopia on siin:",
  historyUnreadable: "Kasutusajalugu ei saa praegu lugeda ega salvestada: Tallymere jätab faili muutmata, kuni seda saab taas lugeda, ja hoiab uued näidud seni alles.",
  settingsSetAside: "Sätete faili ei õnnestunud lugeda, seega kasutab Tallymere vaikesätteid. Vana fail jäeti alles siia:",
  settingsSetAsideSaved: "Sätete faili ei õnnestunud lugeda, seega salvestati muudatus uude faili. Vana fail jäeti alles siia:",
  settingsSetAsideAgain: "Sätete faili ei õnnestunud lugeda, seega pandi see kõrvale ja Tallymere salvestab oma praegused sätted uuesti uude faili. Vana fail jäeti alles siia:",
  noticeOk: "OK",
  srcStepDone: "Seejärel näitab Tallymere selle limiite siin ise.",
  srcSetUp: "Seadista",
  srcStateReady: "Valmis",
  srcStateMissing: "Pole installitud",
  srcStateSignedOut: "Vaja sisse logida",
  srcStateClosed: "Pole avatud",
  srcStateKey: "Vaja API-võtit",
  srcEmpty: "Midagi pole alles: päringuid ei täideta, kuni täiendad saldot või limiit taastub.",
  srcNoNumbers: "Vastuses polnud limiite ega saldot, mida näidata.",
  tokensCut: "Kahjustatud logifaili loeti vaid osaliselt, seega selle ülejäänud osa tokenite kogusummades ei kajastu.",
  srcBalance: "Saldo: {amount}",
  srcKeyLeft: "Sellel võtmel alles: {amount}",
  srcUsedAll: "Seni kasutatud: {amount}",
  srcSpendMonth: "Sel kuul kulutatud: {amount}",
  srcExtraCredits: "Lisakrediidid: {n}",
  srcBonusLeft: "Boonuskrediite alles: {n}",
  srcTopUpLeft: "Ostetud krediite alles: {n}",
  srcCreditsLeft: "Krediite alles: {n}",

  // Sources, keys
  srcKeyChecking: "{name} kontrollib võtit…",
  srcKeySaved: "Salvestatud. {name} on nüüd avalehel näha.",
  srcKeyRemoved:
    "Võti on sellest arvutist eemaldatud. Selle lõplikuks tühistamiseks kustuta see ka teenuses {name}.",
  srcKeyRejected:
    "{name} ei aktsepteerinud seda võtit. Kontrolli, et kopeerisid selle tervikuna, või loo uus.",
  srcKeyWrong: "See ei näe välja nagu API-võti. Kleebi see ilma tühikuteta.",
  srcKeyPlaceholder: "Kleebi oma API-võti",
  srcKeyStepRegion:
    "Ava oma konto piirkonna võtmete leht: rahvusvaheline sait või Hiina sait, kui sinu konto on seal.",
  srcKeyStepCreate: "Loo uus API-võti ja kopeeri see.",
  srcKeyStepSave: "Kleebi võti allolevasse välja ja klõpsa Salvesta.",
  srcKeyWarn:
    "Igaüks, kellel on see võti, saab kasutada sinu kontot. Tallymere hoiab seda süsteemi paroolihoidlas ja saadab seda ainult sellele teenusele.",
  srcAdminPlaceholder: "Kleebi administraatori võti",
  srcAdminStepCreate:
    "Loo administraatori võtmete lehel administraatori võti (seda saavad teha ainult organisatsiooni administraatorid) ja kopeeri see.",
  srcAdminStepSave: "Kleebi administraatori võti allolevasse välja ja klõpsa Salvesta.",
  srcAdminWarn:
    "Administraatori võtmega saab hallata kogu sinu organisatsiooni. Tallymere loeb sellega ainult kulusid, hoiab seda süsteemi paroolihoidlas ja saadab seda ainult sellele teenusele.",
  srcAdminRejected:
    "{name} ei aktsepteerinud seda võtit. Organisatsiooni kulude jaoks on vaja administraatori võtit administraatori võtmete lehelt, mitte projekti või tööruumi võtit.",
  srcAdminNotAdmin:
    "See pole administraatori võti, seega ei saatnud Tallymere seda kuhugi. Organisatsiooni kulude jaoks on vaja administraatori võtit administraatori võtmete lehelt.",

  // Sources, per source
  srcAgWhy: "Loeb sinu Antigravity mudelite limiite Antigravity rakendusest, kui see on avatud.",
  srcAgStep1: "Installi Antigravity ja logi sisse.",
  srcAgStep2: "Hoia Antigravity töö ajal avatuna.",
  srcAgStep3: "Tallymere loeb selle limiite alati, kui Antigravity on avatud.",
  srcAgAgy: "5-tunnise perioodi käivitamiseks on vaja ka Antigravity käsureatööriista agy.",
  srcAgOpen: "Ava Antigravity",
  srcAgDownload: "Laadi Antigravity alla",
  srcCxWhy: "Loeb ChatGPT ja Codexi limiite selle arvuti Codexi rakenduse või Codex CLI kaudu.",
  srcCxStep1: "Installi Codexi rakendus või Codex CLI.",
  srcCxStep2:
    "Logi üks kord sisse oma ChatGPT kontoga: Codexi rakenduses või käivita terminalis codex ja vali Sign in with ChatGPT.",
  srcCxStep2Win:
    "Logi üks kord sisse oma ChatGPT kontoga: Codexi rakenduses või käivita PowerShellis codex ja vali Sign in with ChatGPT.",
  srcCxDocs: "Codex CLI juhend",
  srcCxApp: "Codexi rakendus",
  srcClWhy: "Loeb sinu Claude'i tellimuse Claude Code'i limiite.",
  srcClStep1: "Installi Claude Code.",
  srcClStep2: "Logi üks kord oma Claude'i tellimusega Claude Code'i sisse.",
  srcClDocs: "Claude Code'i juhend",
  srcClApp: "Claude'i rakendus",
  srcGkStep1: "Installi Grok CLI.",
  srcGkStep2: "Käivita terminalis üks kord grok login ja logi sisse.",
  srcGkStep2Win: "Käivita PowerShellis üks kord grok login ja logi sisse.",
  srcGkDocs: "Grok CLI juhend",
  srcOrWhy: "Näitab sinu OpenRouteri konto järelejäänud krediite.",
  srcOrStep1: "Logi OpenRouterisse sisse ja ava võtmete leht (Keys).",
  srcOrKeys: "Ava OpenRouteri võtmed",
  srcDsWhy: "Näitab sinu DeepSeeki API konto saldot.",
  srcDsStep1: "Logi DeepSeeki platvormile sisse ja ava API-võtmete leht.",
  srcDsKeys: "Ava DeepSeeki API-võtmed",
  srcKmWhy: "Näitab sinu Kimi API konto saldot.",
  srcKmKeys: "Kimi võtmed (rahvusvaheline)",
  srcKmKeysCn: "Kimi võtmed (Hiina)",
  srcMmWhy: "Näitab sinu MiniMaxi API konto saldot ja limiite.",
  srcMmKeys: "MiniMaxi võtmed (rahvusvaheline)",
  srcMmKeysCn: "MiniMaxi võtmed (Hiina)",
  srcOaWhy: "Näitab, kui palju sinu OpenAI organisatsioon API-le kulutab.",
  srcOaStep1: "Logi OpenAI platvormile sisse oma organisatsiooni omanikuna.",
  srcOaKeys: "Ava OpenAI administraatori võtmed",
  srcAnWhy: "Näitab, kui palju sinu Anthropicu organisatsioon API-le kulutab.",
  srcAnStep1: "Logi Anthropic Console'i sisse oma organisatsiooni administraatorina.",
  srcAnKeys: "Ava Anthropicu administraatori võtmed",
  srcAnNote:
    "Administraatori võtmed on olemas ainult organisatsioonidel, seega pole neid üksikul Console'i kontol ega Claude'i Team-paketil.",
  srcCpWhy: "Näitab sinu GitHub Copiloti premium-päringuid ja AI-krediite.",
  srcCpStep1: "Installi GitHub CLI (gh).",
  srcCpStep2: "Käivita terminalis üks kord gh auth login ja logi sisse.",
  srcCpStep2Win: "Käivita PowerShellis üks kord gh auth login ja logi sisse.",
  srcCpInstall: "Installi GitHub CLI",
  srcCpUsage: "Copiloti kasutus GitHubis",
  srcCpNote: "Tallymere küsib sinu kasutust GitHub CLI-lt. See ei näe kunagi sinu GitHubi parooli.",
  srcCpOrgStatus: "Isiklikku Copiloti kasutust pole",
  srcCpOrgNote:
    "Sinu Copiloti litsentsi eest maksab organisatsioon, seega ei näita GitHub selle kohta isiklikku kasutust.",
  srcCpAiCredits: "Kasutatud AI-krediite: {n}",
  srcCpPremium: "Kasutatud premium-päringuid: {n}",
  srcKrWhy: "Loeb sinu Kiro kasutust selle arvuti Kiro CLI kaudu.",
  srcKrStep1: "Installi Kiro CLI.",
  srcKrStep2: "Käivita terminalis üks kord kiro-cli login ja logi sisse.",
  srcKrStep2Win: "Käivita PowerShellis üks kord kiro-cli login ja logi sisse.",
  srcKrDocs: "Kiro CLI juhend",
  srcKrNote: "Kiro arvestab kasutust krediitides kuu kohta.",
  srcKrOrgNote: "Seda Kiro paketti haldab sinu organisatsioon, mis ei jaga selle kasutusnäitajaid.",
  srcKrLogin:
    "Kiro CLI pole sisse logitud. Käivita terminalis kiro-cli login ja klõpsa siis Värskenda.",
  srcJbWhy: "Loeb sinu JetBrains AI kvooti selle arvuti JetBrainsi IDE-dest.",
  srcJbStep1: "Logi mõnes oma JetBrainsi IDE-s JetBrains AI-sse sisse.",
  srcJbDocs: "JetBrains AI juhend",
  srcJbNote: "Kvoot uueneb, kui kasutad JetBrainsi IDE-s AI-d.",

  // GitHub
  srcGhScope:
    "GitHub CLI vajab veel üht õigust. Käivita terminalis {cmd} ja klõpsa siis Värskenda.",
  srcGhLogin:
    "GitHub CLI pole sisse logitud. Käivita terminalis gh auth login ja klõpsa siis Värskenda.",
  srcGhAppOr: "GitHub CLI puudub? Logi selle asemel sisse GitHubiga.",
  srcGhAppSignIn: "Logi sisse GitHubiga",
  srcGhAppCode: "Sisesta see kood GitHubis:",
  srcGhAppOpen: "Ava GitHubi sisselogimisleht",
  srcGhAppWaiting: "Oodatakse, kuni kinnitad Tallymere'i GitHubis…",
  srcGhAppCancel: "Loobu",
  srcGhAppDenied: "Sisselogimine tühistati GitHubis. Võid uuesti alustada.",
  srcGhAppExpired:
    "Kood aegus enne, kui sisselogimine lõpetati. Uue koodi saamiseks alusta uuesti.",
  srcGhAppFailed: "GitHubiga sisselogimine ebaõnnestus: {why}",
  srcGhAppSignedIn:
    "GitHubiga sisse logitud. Sisselogimist hoitakse süsteemi paroolihoidlas ja saadetakse ainult GitHubile. Kui GitHub CLI töötab, küsib Tallymere kõigepealt sellelt.",
  srcGhAppSignOut: "Logi GitHubist välja",
  srcGhAppSignedOut: "Välja logitud. Tallymere ei hoia enam GitHubi sisselogimist.",
  srcGhAppRevoke:
    "Siin välja logimine ei eemalda Tallymere'i sinu GitHubi kontolt. Selleks tühista selle juurdepääs GitHubi lehel Authorized GitHub Apps.",
  srcGhAppAuthorizations: "GitHubi volitatud rakendused",
  srcGhAppAgain:
    "Tallymere'i GitHubi sisselogimine on aegunud või GitHubis tühistatud. Logi uuesti sisse.",
  srcGhAppAgainBtn: "Logi uuesti sisse",
} satisfies Record<TextKey, string>;
