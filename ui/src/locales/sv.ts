// Swedish texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const sv = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini-modeller",
  notRunning: "Antigravity är inte öppet. Öppna det för att se dess gränser.",
  notInstalled: "Hittades inte på den här datorn.",
  readFailed: "Kunde inte läsa gränserna: {why}",
  refresh: "Uppdatera",
  quit: "Avsluta",
  plan: "Abonnemang: {plan}",
  settings: "Inställningar",
  showLimits: "Gränser att visa och varna för",
  launchAtLogin: "Öppna vid inloggning",
  hide: "Dölj",
  ago: "Senast uppdaterad för {age} sedan",
  dragHere: "Dra i det här fältet för att flytta fönstret",
  closeWin: "Stäng",
  pinnedInfo: "Förblir öppet här tills du stänger det",
  backToBar: "Tillbaka till systemfältet",
  backToBarWin: "Tillbaka till aktivitetsfältet",
  language: "Språk",
  langAuto: "Automatiskt",
  allowNotify: "Tillåt aviseringar",
  testBody: "Aviseringar är på.",
  alertsTitle: "Varna mig när användningen når",
  quitAsk:
    "Avsluta appen? Den försvinner från systemfältet. Öppna Tallymere från programmenyn för att få tillbaka den.",
  quitAskWin:
    "Avsluta appen? Den försvinner från aktivitetsfältet. Få tillbaka den genom att öppna Start-menyn, skriva Tallymere och trycka på Enter.",
  quitYes: "Ja, avsluta",
  timeTick: "Tid kvar av den här perioden",
  timeTickUsed: "Tid som gått av den här perioden",
  testNotify: "Skicka testavisering",
  about: "Om",
  madeBy: "Skapad av {name}",
  website: "Webbplats",
  reportProblem: "Rapportera ett problem",
  checking: "Kontrollerar…",
  version: "Version {v}",
  localOnly:
    "De flesta gränser läses från verktygen på den här datorn, som i sin tur kontaktar sina egna servrar. Tallymere självt går bara ut på nätet för uppdateringar, de mobilaviseringar du har ställt in och de tjänster du lägger till en nyckel eller inloggning för (till exempel Manus eller GitHub), för att läsa deras siffror.",
  localOnlyReports:
    "De flesta gränser läses från verktygen på den här datorn, som i sin tur kontaktar sina egna servrar. Tallymere självt går bara ut på nätet för uppdateringar, anonyma felrapporter, de mobilaviseringar du har ställt in och de tjänster du lägger till en nyckel eller inloggning för (till exempel Manus eller GitHub), för att läsa deras siffror.",
  agClosed: "Antigravity är stängt eller svarar inte. De här siffrorna är {age} gamla.",
  noClaudeLimits: "Claude Code rapporterade inga gränser för abonnemanget.",
  lowTitle: "{tool}: {label}",
  lowBody: "{pct}% kvar.",
  lowBodyUsed: "{pct}% använt.",
  fullBody: "100% kvar igen.",
  fullBodyUsed: "Gränsen har återställts. 0% använt.",
  back: "Tillbaka",
  updating: "Uppdaterar…",
  runsOut: "I den här takten tar en gräns slut runt {clock}",
  useNow: "{tool} har mest kvar just nu ({pct}%)",
  hideTray: "Dölj Tallymere i systemfältet",
  hideTrayWin: "Dölj Tallymere i aktivitetsfältet",
  foundTitle: "Hittades på den här datorn",
  found: "Hittades",
  notFound: "Hittades inte",
  lastsLine: "I den här takten tar ingen gräns slut innan den återställs.",
  leftPct: "{pct}% kvar",
  usedPct: "{pct}% använt",
  tipCell: "{kind}: {left}% kvar, {used}% använt",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Har återställts, väntar på en ny avläsning",
  demoOn: "Visa exempeldata",
  demoBanner: "Exempeldata. Stäng av det i Inställningar.",
  signInNeeded: "Inloggning krävs",
  errorReports: "Skicka felrapporter",
  errorReportsHelp:
    "Anonymt: bara version, system och fel skickas. Inga användningssiffror, filer eller kontouppgifter skickas.",
  noToolsFound:
    "Inga AI-verktyg med gränser har hittats på den här datorn än. I Inställningar ser du hur du lägger till ett.",
  allSourcesOff: "Alla källor är avstängda. Slå på dem du vill se i Inställningar.",
  onTopOn: "Tallymere ligger ovanpå andra fönster. Klicka för att låta dem täcka det.",
  onTopOff: "Andra fönster kan täcka Tallymere. Klicka för att hålla det överst.",
  dockIcon: "Visa Tallymere i dockan och fönsterlistan",
  dockIconWin: "Visa Tallymeres knapp i aktivitetsfältet",
  agoSignedOut: "Utloggad, senast uppdaterad för {age} sedan",
  signInShort: "Logga in",
  cardMoveHint: "Dra för att flytta kortet. Tangentbord: {keys}",

  // Window kinds and durations
  fiveHour: "5-timmarsgräns",
  week: "Veckogräns",
  day: "Dagsgräns",
  month: "Månadsgräns",
  window: "{mins}-minutersgräns",
  h5: "5 tim",
  weekShort: "Vecka",
  dayShort: "Dag",
  monthShort: "Månad",
  windowShort: "{mins} min",
  durDays: "{d} d {h} tim",
  durHours: "{h} tim {m} min",
  durMins: "{m} min",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude- och GPT-modeller",
  claudeNoAnswer:
    "Claude Code kördes, men dess utdata gick inte att läsa. Tallymere försöker igen.",
  claudeSignIn:
    "Claude Code är installerat men inte inloggat med en Claude-prenumeration, så det finns inga gränser att visa. Om du har en prenumeration loggar du in en gång, så kan Tallymere läsa dem.",
  claudeSignInBtn: "Logga in i Claude Code",
  claudeSignInOpened:
    "Ett terminalfönster har öppnats och webbläsaren ber dig logga in i Claude. När fönstret säger att du är inloggad kan du stänga det.",
  claudeAppNote:
    "Det räcker inte att logga in i Claude-appen: Claude Code behöver en egen inloggning, en gång.",
  claudeOutTitle: "Claude Code är utloggat",
  claudeOutBody: "Claude-gränserna uppdateras inte längre. Öppna Tallymere och logga in igen.",

  // Codex
  codex: "ChatGPT och Codex",
  cxStale: "{tool} svarar inte. De här siffrorna är {age} gamla.",
  codexNameTitle: "Namn på OpenAI-gränsen",
  codexNameHelp: "Båda namnen betyder samma gräns här. Välj det du känner igen.",
  cxReached: "{tool} har nått den här gränsen. Förfrågningar fungerar igen efter återställningen.",
  cxCredits: "{tool} har förbrukat sina krediter. Fyll på krediter eller vänta på återställningen.",
  cxWorkspace: "Din arbetsyta har nått sin användningsgräns för {tool}. Be ägaren att höja den.",
  cxSpend: "Utgiftsgränsen som är satt för {tool} har nåtts.",
  codexSignIn:
    "Codex är installerat men inte inloggat med ChatGPT, så det finns inga gränser att visa: användningsgränser kräver en inloggning med ChatGPT, inte en API-nyckel. Logga in i Codex med ditt ChatGPT-konto en gång, så kan Tallymere läsa dem.",

  // Grok
  grokHow: "Läser användningen av ditt Grok-abonnemang via Grok CLI på den här datorn.",
  grokNotInstalled: "Grok CLI hittades inte på den här datorn.",
  grokSignIn:
    "Grok CLI finns på den här datorn men är inte inloggat, så det finns ingen användning att visa. Kör grok login i en terminal en gång och öppna sedan panelen igen.",
  grokSignInWin:
    "Grok CLI finns på den här datorn men är inte inloggat, så det finns ingen användning att visa. Kör grok login i PowerShell eller Kommandotolken en gång och öppna sedan panelen igen.",
  grokFreeNoPct: "Grok anger ingen användning i procent för Free-abonnemanget.",
  grokNoPct: "Grok angav ingen användning i procent för det här abonnemanget.",
  grokFormatChanged:
    "Grok svarade i ett format som den här versionen av Tallymere inte kan läsa än. En uppdatering åtgärdar det.",

  // Manus
  manusCredits: "Krediter kvar: {n}",
  manusKeyRejected:
    "Manus godtog inte den här API-nyckeln. Kontrollera att du kopierade hela, eller skapa en ny.",
  manusKeyWrong: "Det ser inte ut som en API-nyckel. Klistra in den utan mellanslag.",
  manusWhy:
    "Visar krediterna som finns kvar på ditt Manus-konto. Manus kräver en API-nyckel för det.",
  manusStep1: "Logga in på Manus i webbläsaren.",
  manusStep2: "Öppna sidan med API-nycklar och skapa en ny nyckel.",
  manusStep3: "Kopiera nyckeln, klistra in den nedan och klicka på ”Spara”.",
  manusOpenKeys: "Öppna Manus API-nycklar",
  manusKeyPlaceholder: "Klistra in din Manus API-nyckel",
  manusSave: "Spara",
  manusChecking: "Kontrollerar nyckeln hos Manus…",
  manusSaved: "Sparat. Dina Manus-krediter visas nu på huvudsidan.",
  manusRemoved:
    "Nyckeln är borttagen från den här datorn. Radera den även i Manus för att ogiltigförklara den för gott.",
  manusKeyInUse: "Nyckel som används: {key}",
  manusRemove: "Ta bort nyckel",
  manusKeyNote:
    "Den som har nyckeln kan använda ditt Manus-konto. Tallymere förvarar den i systemets lösenordsförråd och skickar den bara till Manus.",

  // Missing tools on the main view
  panelClMissing: "Installera Claude-appen eller Claude Code för att se de här gränserna.",
  panelCxMissing: "Installera Codex-appen eller Codex CLI för att se de här gränserna.",
  panelAgMissing: "Installera Antigravity för att se dess gränser.",
  panelGkMissing: "Installera Grok CLI för att se dess gränser.",

  // Percent mode
  modeLeft: "kvar",
  modeUsed: "använt",
  modeAria: "Visa vad som är kvar eller vad som är använt",

  // Resets
  resetsIn: "Återställs om {time} ({clock})",
  resets: "Tillgängliga gränsåterställningar: {n}",
  resetBody: "{tool}: din 5-timmarsgräns har återställts. Börja nu så startar nästa tidigare.",
  resetRemind: "Meddela mig när en 5-timmarsgräns återställs",
  resetRemindHelp:
    "Då kan du börja igen direkt, och nästa återställning kommer tidigare. Tallymere skickar inga egna förfrågningar för detta.",
  resetAsTitle: "Visa när gränser återställs",
  resetAsClock: "Klockslag",
  resetAsLeft: "Tid kvar",

  // Notifications
  notifySent: "En testavisering bör nu visas på skärmen.",
  notifySentWin: "En testavisering bör nu visas i skärmens nedre högra hörn.",
  notifySettings: "Aviseringsinställningar",
  notifyHelp:
    "Visades ingen avisering? Öppna skrivbordets aviseringsinställningar och tillåt Tallymere.",
  notifyHelpWin: "Visades ingen avisering? Öppna aviseringsinställningarna och tillåt Tallymere.",

  // Updates
  updated: "Uppdaterad kl. {clock}",
  updateNow: "Uppdatera nu",
  updateAuto:
    "Version {v} finns tillgänglig. Öppna Tallymere och gå till Inställningar för att uppdatera.",
  checkUpdates: "Sök efter uppdateringar",
  upToDate: "Du har den senaste versionen ({v}).",
  updateReady: "Version {v} finns tillgänglig.",
  updateFailed: "Kunde inte kontrollera. Försök igen senare.",
  updateNoBuild:
    "En nyare version har släppts, men ännu inte för den här datorn. Du behöver inte göra något just nu.",
  updateInstallFailed: "Uppdateringen misslyckades. Försök igen senare.",
  updateNotOffered:
    "Uppdateringen misslyckades: det installerade programmet är inte den aviserade versionen, så den här versionen erbjuds inte igen förrän en ny kommer ut.",
  updateWhy: "Orsak: {why}",
  updateManaged:
    "Version {v} finns tillgänglig. Tallymere installerades med systemets pakethanterare; uppdatera det med pakethanteraren.",
  updateByPackageManager:
    "Tallymere installerades med systemets pakethanterare; uppdatera det med pakethanteraren.",

  // History
  history: "Senaste 24 timmarna",
  history7: "Senaste 7 dagarna",
  historyTitle: "Historik",
  historyDays: "{n} dagar",
  historyEmpty: "Inte tillräckligt med avläsningar än.",
  historyAxisLeft: "Linjen visar vad som är kvar, i %.",
  historyAxisUsed: "Linjen visar vad som är använt, i %.",

  // Theme
  themeTitle: "Utseende",
  themeAuto: "Auto",
  themeLight: "Ljust",
  themeDark: "Mörkt",
  themeFlip: "Växla dag / natt",

  // Tray and meter
  barPick: "Vilka modeller vill du ha i systemfältet?",
  barPickWin: "Vilka modeller vill du ha i aktivitetsfältet?",
  barEmpty: "Om du inte markerar någon visar systemfältet den gräns som har minst kvar.",
  barEmptyWin: "Om du inte markerar någon visar aktivitetsfältet den gräns som har minst kvar.",
  barNotch:
    "Vissa skrivbordsmiljöer döljer ikoner i systemfältet när panelen är full. Om en ring saknas kan du välja färre modeller eller använda den flytande mätaren.",
  barMax:
    "Tallymere visar upp till 5 modeller i systemfältet. Den flytande mätaren har plats för alla modeller.",
  barMaxWin:
    "Tallymere visar upp till 5 modeller i aktivitetsfältet. Den flytande mätaren har plats för alla modeller.",
  barLead: "",
  barTail: "kvar",
  barLeadUsed: "",
  barTailUsed: "använt",
  stripOn: "Visa en flytande mätare",
  stripVertical: "Stapla modellerna lodrätt",
  stripHelp: "En liten mätare som du kan dra vart du vill på skärmen.",
  stripPick: "Vilka modeller visar den flytande mätaren?",
  stripMaxSmall:
    "På den här skärmen får upp till {n} modeller plats på mätaren. Fler får plats när modellerna staplas.",
  stripWeekReset: "Visa återställningstider för vecko- och månadsgränser även på mätaren",
  stripRow: "Visa modellerna på en rad",

  // Settings block heads
  sbMenuBar: "Systemfältet",
  sbMenuBarWin: "Aktivitetsfältet",
  sbMeter: "Flytande mätare",
  sbLimits: "Gränser",
  sbAlerts: "Aviseringar",
  sbGeneral: "Allmänt",
  sbAutoStart: "Autostart",

  // Phone
  phoneTitle: "Aviseringar till mobilen",
  phoneTopic: "Kanalnamn",
  phoneSent: "Skickat. Titta i mobilen.",
  phoneFailed: "Kunde inte skicka. Kontrollera kanalnamnet och din anslutning.",
  phoneStep1: "1. Installera den kostnadsfria appen ntfy:",
  phoneStep2: "2. Välj ett namn på din aviseringskanal. I ntfy-appen kallas den ämne (topic).",
  phoneStep2b: "Tryck på + i ntfy-appen och ange det här namnet.",
  phoneStep3: "3. Klicka på knappen nedan. Den sparar namnet och skickar en testavisering.",
  phoneTestBtn: "Spara och skicka en testavisering",
  phoneAuto: "Skapa ett åt mig",
  phoneOwn: "Jag skriver ett eget",
  qrWebLabel:
    "iPhone eller annan mobil: öppnar kanalens webbsida. Kanalen läggs inte till i appen på det sättet, så lägg till namnet i appen också.",
  qrAndroidLabel: "Android med ntfy-appen installerad: öppnar appen och lägger till kanalen.",
  qrTooLong: "Namnet är för långt för en QR-kod. Skriv in det i appen för hand.",
  qrStoreShow: "QR-koder för App Store och Google Play",
  qrTopicShow: "Lägg till kanalen med en QR-kod i stället",
  topicPublicNote:
    "Kanaler på den offentliga ntfy-servern är offentliga: den som känner till namnet kan läsa och skicka meddelanden. Ett namn som skapas åt dig är slumpmässigt och svårt att gissa. Dela det inte.",

  // Welcome
  welcomeTitle: "Välkommen",
  welcomeLogo:
    "Färgen på varje ring i systemfältet visar hur snabbt dess gräns förbrukas. W är veckogränsen och S 5-timmarsgränsen. Veckogränsen tillåter en sjundedel per dag, 5-timmarsgränsen en femtedel per timme. Grönt: hittills under den takten. Gult: ungefär i den takten. Rött: över den med en hel dags andel eller mer (för S en timmes). Med 15% eller mindre kvar är en ring alltid röd.",
  welcomeLogoWin:
    "Färgen på varje ring i aktivitetsfältet visar hur snabbt dess gräns förbrukas. W är veckogränsen och S 5-timmarsgränsen. Veckogränsen tillåter en sjundedel per dag, 5-timmarsgränsen en femtedel per timme. Grönt: hittills under den takten. Gult: ungefär i den takten. Rött: över den med en hel dags andel eller mer (för S en timmes). Med 15% eller mindre kvar är en ring alltid röd.",
  welcomeTrayWin:
    "Windows 11 kan dölja nya ikoner. Om Tallymeres ringar inte syns bredvid klockan klickar du på pilen ^ där och drar varje ring till aktivitetsfältet.",
  welcomeNotify: "Tillåt aviseringar så får du en varning när en gräns nästan är förbrukad.",
  welcomeLogin:
    "Appen öppnas när du loggar in, så den finns kvar i systemfältet. Du kan ändra det i Tallymeres inställningar.",
  welcomeLoginWin:
    "Appen öppnas när du loggar in i Windows, så den finns kvar i aktivitetsfältet. Du kan ändra det i Tallymeres inställningar.",
  welcomeLoginOff:
    "Om du vill att Tallymere ska öppnas när du loggar in slår du på ”Öppna vid inloggning” i Tallymeres inställningar.",
  welcomeStart: "Kom igång",
  welcomeToolsTitle: "Dina verktyg",
  welcomeToolsIntro:
    "Ställ bara in de verktyg du använder. Tallymere läser dem från den här datorn.",
  welcomeToolsBrowser: "Det räcker inte att ha Claude eller ChatGPT öppet i en webbläsare.",

  // Extra accounts
  acctUnreadable:
    "Kontofilen kan inte läsas, så inga extra konton visas, och inga kan läggas till, loggas in igen eller tas bort förrän den kan läsas igen. Orsaken:",
  acctRefused: "Inget ändrades: kontofilen kan inte läsas.",
  accountsSetAside:
    "Kontofilen kunde inte läsas, så den lades åt sidan. De extra konton den listade finns i den gamla filen, som sparades här:",
  accountsSetAsideEntries:
    "Kontofilen innehöll poster som Tallymere inte kunde använda, så den lades åt sidan innan kontona sparades igen. Den gamla filen, med de posterna, sparades här:",
  acctTitle: "Konton",
  acctHelp:
    "Se gränserna för fler än ett konto i samma verktyg. Varje extra konto loggar in separat, i en egen mapp. Din vanliga inloggning förblir som den är.",
  acctDefault: "Vanlig inloggning",
  acctAdd: "Lägg till ett konto till",
  acctSignIn: "Logga in",
  acctSignedOut: "Inte inloggad",
  acctWaiting: "Väntar på den första avläsningen",
  acctNick: "Namn (valfritt)",
  acctRemove: "Ta bort",
  acctRemoveAsk:
    "Ta bort kontot från Tallymere? Det loggas ut ur sin egen mapp och mappen raderas. Din vanliga inloggning påverkas inte.",
  acctRemoveYes: "Ja, ta bort",
  acctKeep: "Behåll",
  acctOpened:
    "Ett terminalfönster har öppnats för inloggning i {name}. Logga in där med kontot du vill lägga till; dess gränser visas här inom ett par minuter.",
  acctNumber: "Konto {n}",
  acctMax: "Högst {n} extra konton.",
  acctFailed:
    "Inloggningen i {name} kunde inte startas. Försök igen, eller kontrollera att {name} är installerat.",

  // Auto-Starter
  asTitle: "Starta 5-timmarsfönstret automatiskt",
  asEnable: "Starta 5-timmarsfönstret vid vald tid",
  asTime: "Schema (TT:MM)",
  asTimeDesc:
    "En start som missas medan datorn är avstängd eller i viloläge görs i efterhand inom 3 timmar. En misslyckad start provas igen var 30:e minut, högst 3 försök totalt.",
  asClaudeCodeDesc:
    "Claude Code: kör claude en gång med en prompt på ett ord till den lättaste modellen i ditt abonnemang. Det startar 5-timmarsfönstret och använder lite av dess gräns.",
  asCodexDesc:
    "Codex: kör codex en gång med en prompt på ett ord till den lättaste modellen i ditt abonnemang. Det startar 5-timmarsfönstret och använder lite av dess gräns.",
  asAgyDesc:
    "Kör agy en gång med prompten ”OK” till den lättaste Gemini- eller Claude-modellen på ditt eget konto. Det startar modellgruppens 5-timmarsfönster och använder lite av dess gräns.",
  asToolsHint:
    "Codex och Claude Code kan väljas här när verktyget är installerat på den här datorn, du är inloggad i det och ditt abonnemang för det har ett 5-timmarsfönster.",
  asRepeat: "Upprepa med intervall",
  asInterval: "Intervall (T:MM)",
  asInvalid:
    "Ange intervallet som T:MM, från 1:00 till 24:00, till exempel 5:01. Det sparade intervallet ({interval}) används fortfarande.",
  asRecommended: "Rekommenderat: {interval} (5-timmarsfönstret plus 1 minut)",
  asRepeatDesc:
    "Efter starten kl. {time} startas det igen med {interval} mellanrum resten av dagen.",
  asPerDay:
    "Starter per dag med det här intervallet: högst {count}. Varje start skickar en riktig förfrågan till de valda modellerna och använder lite av gränsen.",
  asNext: "Nästa start: {when}",
  asToday: "i dag kl. {time}",
  asTomorrow: "i morgon kl. {time}",
  asLastOk: "Senaste start: {time} ({targets})",
  asFailed: "Autostart misslyckades för {models}: {reason}.",
  asPartial:
    "Autostart skickade prompten till {okModels}, men misslyckades för {failedModels}: {reason}.",
  asRetry:
    "Ett nytt försök görs om {minutes} minuter, högst {times} försök totalt för den här starten.",
  asGiveUp: "Inga fler försök görs för den här starten. Nästa start är kl. {time}.",
  asTimeout: "inget svar inom 2 minuter",
  asToolExit: "{name} avslutades med kod {code}",
  asNotReady:
    "{name} är inte redo på den här datorn (inte installerat, inte inloggat eller inget 5-timmarsfönster)",
  asAgyRemind: "Påminn mig bara",
  asAgyAuto: "Starta automatiskt",
  asRemindNote:
    "Med ”Påminn mig bara” skickas ingenting: en avisering kommer vid vald tid, och du startar fönstret själv.",
  asReminderTitle: "⏰ Dags att starta 5-timmarsfönstret ({time})",
  asReminderBody:
    "Ditt 5-timmarsfönster kan starta nu: skicka valfri prompt i Antigravity för att starta det.",
  asConsentTitle: "Tillåta Autostart att skicka promptar?",
  asConsentAccept: "Jag godkänner, fortsätt",
  asConsentTerms: "Läs villkoren",
  asAgyTerms:
    "Tillverkaren av Antigravity stöder inte att agy används från andra appar i sina konsumentabonnemang. Beslutet är ditt.",
  asAgyMissing:
    "Antigravity visas inte eftersom dess kommandoradsverktyg, agy, inte hittades på den här datorn.",

  // Start now
  startNow: "{name}: starta 5-timmarsfönstret nu (en kort förfrågan)",
  startNowBusy: "Startar…",
  startNowOk: "Startat",
  startNowFail: "Inte startat",
  startNowOut: "Utloggad",
  startNowOutFull: "{name} är utloggat, så dess 5-timmarsfönster kan inte startas. Logga in först.",
  startNowShow: "Klicka för att se det i panelen",
  startNowConsent: "Tillåta Tallymere att skicka en prompt till Antigravity?",
  startWhyModel: "standardmodellen är inte tillgänglig med det här kontot",
  startWhyRetried:
    "skickades med {model}, eftersom standardmodellen inte är tillgänglig med det här kontot",
  startWhyLimit: "användningsgränsen har nåtts",
  startWhySignedOut: "{name} är inte inloggat",
  startWhyNetwork: "kunde inte ansluta till tjänsten",
  startWhyNoStart: "{name} kunde inte startas på den här datorn",

  // Sources, general
  srcTitle: "Källor",
  srcIntro:
    "Tallymere läser de här källorna. Stäng av dem du inte vill ha; de andra visar hur du lägger till dem.",
  srcNoneFound:
    "Inget har hittats på den här datorn än. Källorna nedan visar hur du lägger till en.",
  srcMore: "Fler källor du kan lägga till",
  srcHow: "Så här ställer du in det",
  srcSwitchAria: "Visa {name}",
  srcOk: "Fungerar",
  srcWaiting: "Hittades, väntar på den första avläsningen",
  srcNeedsKey: "Hittades, behöver din nyckel",
  srcFormat: "Svaret har ändrats, en uppdatering åtgärdar det",
  srcNotRunning: "Inte öppet just nu",
  srcOrg: "Hanteras av din organisation",
  srcOrgNote: "Din organisation hanterar det här kontot och delar inte dess användningssiffror.",
  srcError: "Kunde inte läsas just nu",
  srcOff: "Av, läses inte",
  srcAlso: "Finns också på den här datorn: {names}.",
  srcAlsoSetup: "Ställ in i Inställningar",
  srcOpenFailed: "Kunde inte öppna {name}. Öppna det själv från programmenyn.",
  srcOpenFailedWin: "Kunde inte öppna {name}. Öppna det själv från Start-menyn.",
  saveRefused: "Ändringen kunde inte sparas: inställningarna visar det som är sparat.",
  saveRefusedSettings: "Inställningarna kan inte sparas: de visar det som är sparat.",
  settingsUnreadable: "Inställningarna kan inte läsas eller sparas just nu: Tallymere lämnar filen som den är tills den kan läsas igen.",
  srcOffRefused: "{name} stängdes inte av: ändringen kunde inte sparas.",
  srcOnRefused: "{name} slogs inte på: ändringen kunde inte sparas.",
  historySetAside: "Filen med användningshistoriken är mycket större än en historik kan vara, så Tallymere börjar en ny historik. Den gamla filen sparades här:",
  historySetAsideForeign: "Filen med användningshistoriken innehöll ingen användningshistorik (kanske texten från en annan fil), så Tallymere börjar en ny historik. Den gamla filen sparades här:",
  historySetAsideEntries: "Filen med användningshistoriken innehöll rader som inte är användningspunkter, eller punkter som historiken inte längre behåller, så Tallymere skrev om den utan dem. Den gamla filen sparades här:",
  historySetAsideFull: "Filen med användningshistoriken innehåller rader som inte är användningspunkter, eller punkter som historiken inte längre behåller, men den kunde inte läggas åt sidan: dess tidigare kopior, history.jsonl.bad och history.jsonl.2.bad till history.jsonl.9.bad, upptar alla namn för en kopia. Tallymere fortsätter med filen som den är. Den första kopian finns här:",
  historyUnreadable: "Användningshistoriken kan inte läsas eller sparas just nu: Tallymere lämnar filen som den är tills den kan läsas igen och behåller de nya värdena tills dess.",
  settingsSetAside: "Inställningsfilen kunde inte läsas, så Tallymere använder standardinställningarna. Den gamla filen sparades här:",
  settingsSetAsideSaved: "Inställningsfilen kunde inte läsas, så ändringen sparades i en ny fil. Den gamla filen sparades här:",
  settingsSetAsideAgain: "Inställningsfilen kunde inte läsas, så den lades undan och Tallymere sparar sina aktuella inställningar igen i en ny fil. Den gamla filen sparades här:",
  noticeOk: "OK",
  srcStepDone: "Sedan visar Tallymere gränserna här av sig självt.",
  srcSetUp: "Ställ in",
  srcStateReady: "Klar",
  srcStateMissing: "Inte installerat",
  srcStateSignedOut: "Inloggning krävs",
  srcStateClosed: "Inte öppet",
  srcStateKey: "API-nyckel krävs",
  srcEmpty: "Inget är kvar: förfrågningar nekas tills du fyller på eller gränsen återställs.",
  srcNoNumbers: "Svaret innehöll inga gränser eller något saldo att visa.",
  tokensCut: "En skadad loggfil lästes bara delvis; resten av den saknas i tokensummorna.",
  srcBalance: "Saldo: {amount}",
  srcKeyLeft: "Kvar på den här nyckeln: {amount}",
  srcUsedAll: "Använt hittills: {amount}",
  srcSpendMonth: "Kostnad den här månaden: {amount}",
  srcExtraCredits: "Extra krediter: {n}",
  srcBonusLeft: "Bonuskrediter kvar: {n}",
  srcTopUpLeft: "Påfyllda krediter kvar: {n}",
  srcCreditsLeft: "Krediter kvar: {n}",

  // Sources, keys
  srcKeyChecking: "Kontrollerar nyckeln hos {name}…",
  srcKeySaved: "Sparat. {name} visas nu på huvudsidan.",
  srcKeyRemoved:
    "Nyckeln är borttagen från den här datorn. Radera den även hos {name} för att ogiltigförklara den för gott.",
  srcKeyRejected:
    "{name} godtog inte den här nyckeln. Kontrollera att du kopierade hela, eller skapa en ny.",
  srcKeyWrong: "Det ser inte ut som en API-nyckel. Klistra in den utan mellanslag.",
  srcKeyPlaceholder: "Klistra in din API-nyckel",
  srcKeyStepRegion:
    "Öppna nyckelsidan för ditt kontos region: den internationella webbplatsen, eller den kinesiska om ditt konto finns där.",
  srcKeyStepCreate: "Skapa en ny API-nyckel och kopiera den.",
  srcKeyStepSave: "Klistra in nyckeln nedan och klicka på ”Spara”.",
  srcKeyWarn:
    "Den som har nyckeln kan använda ditt konto. Tallymere förvarar den i systemets lösenordsförråd och skickar den bara till den här tjänsten.",
  srcAdminPlaceholder: "Klistra in adminnyckeln",
  srcAdminStepCreate:
    "Skapa en adminnyckel på sidan för adminnycklar (bara organisationens administratörer kan göra det) och kopiera den.",
  srcAdminStepSave: "Klistra in adminnyckeln nedan och klicka på ”Spara”.",
  srcAdminWarn:
    "Med en adminnyckel kan hela din organisation hanteras. Tallymere läser bara kostnader med den, förvarar den i systemets lösenordsförråd och skickar den bara till den här tjänsten.",
  srcAdminRejected:
    "{name} godtog inte den här nyckeln. Organisationens kostnader kräver en adminnyckel från sidan för adminnycklar, inte en projekt- eller arbetsytenyckel.",
  srcAdminNotAdmin:
    "Det här är ingen adminnyckel, så Tallymere skickade den inte någonstans. Organisationens kostnader kräver en adminnyckel från sidan för adminnycklar.",

  // Sources, per source
  srcAgWhy:
    "Läser gränserna för dina Antigravity-modeller från Antigravity-appen medan den är öppen.",
  srcAgStep1: "Installera Antigravity och logga in.",
  srcAgStep2: "Ha Antigravity öppet medan du arbetar.",
  srcAgStep3: "Tallymere läser gränserna när Antigravity är öppet.",
  srcAgAgy: "För att starta 5-timmarsfönstret behövs också Antigravitys kommandoradsverktyg, agy.",
  srcAgOpen: "Öppna Antigravity",
  srcAgDownload: "Ladda ned Antigravity",
  srcCxWhy:
    "Läser gränserna för ChatGPT och Codex via Codex-appen eller Codex CLI på den här datorn.",
  srcCxStep1: "Installera Codex-appen eller Codex CLI.",
  srcCxStep2:
    "Logga in en gång med ditt ChatGPT-konto: i Codex-appen, eller kör codex i en terminal och välj ”Sign in with ChatGPT”.",
  srcCxStep2Win:
    "Logga in en gång med ditt ChatGPT-konto: i Codex-appen, eller kör codex i PowerShell och välj ”Sign in with ChatGPT”.",
  srcCxDocs: "Guide till Codex CLI",
  srcCxApp: "Codex-appen",
  srcClWhy: "Läser Claude Code-gränserna för din Claude-prenumeration.",
  srcClStep1: "Installera Claude Code.",
  srcClStep2: "Logga in i Claude Code en gång med din Claude-prenumeration.",
  srcClDocs: "Guide till Claude Code",
  srcClApp: "Claude-appen",
  srcGkStep1: "Installera Grok CLI.",
  srcGkStep2: "Kör grok login i en terminal en gång och logga in.",
  srcGkStep2Win: "Kör grok login i PowerShell en gång och logga in.",
  srcGkDocs: "Guide till Grok CLI",
  srcOrWhy: "Visar krediterna som finns kvar på ditt OpenRouter-konto.",
  srcOrStep1: "Logga in på OpenRouter och öppna sidan ”Keys”.",
  srcOrKeys: "Öppna OpenRouter-nycklar",
  srcDsWhy: "Visar saldot på ditt DeepSeek API-konto.",
  srcDsStep1: "Logga in på DeepSeek-plattformen och öppna ”API keys”.",
  srcDsKeys: "Öppna DeepSeek API-nycklar",
  srcKmWhy: "Visar saldot på ditt Kimi API-konto.",
  srcKmKeys: "Kimi-nycklar (internationellt)",
  srcKmKeysCn: "Kimi-nycklar (Kina)",
  srcMmWhy: "Visar saldo och gränser för ditt MiniMax API-konto.",
  srcMmKeys: "MiniMax-nycklar (internationellt)",
  srcMmKeysCn: "MiniMax-nycklar (Kina)",
  srcOaWhy: "Visar vad din OpenAI-organisation spenderar på API:et.",
  srcOaStep1: "Logga in på OpenAI-plattformen som ägare av din organisation.",
  srcOaKeys: "Öppna OpenAI-adminnycklar",
  srcAnWhy: "Visar vad din Anthropic-organisation spenderar på API:et.",
  srcAnStep1: "Logga in i Anthropic Console som administratör för din organisation.",
  srcAnKeys: "Öppna Anthropic-adminnycklar",
  srcAnNote:
    "Adminnycklar finns bara för organisationer, så ett personligt Console-konto och Claudes Team-abonnemang har inga.",
  srcCpWhy: "Visar dina premiumförfrågningar och AI-krediter i GitHub Copilot.",
  srcCpStep1: "Installera GitHub CLI (gh).",
  srcCpStep2: "Kör gh auth login i en terminal en gång och logga in.",
  srcCpStep2Win: "Kör gh auth login i PowerShell en gång och logga in.",
  srcCpInstall: "Installera GitHub CLI",
  srcCpUsage: "Copilot-användning på GitHub",
  srcCpNote: "Tallymere frågar GitHub CLI om din användning. Det ser aldrig ditt GitHub-lösenord.",
  srcCpOrgStatus: "Ingen personlig Copilot-användning",
  srcCpOrgNote:
    "Din Copilot-licens betalas av en organisation, så GitHub visar ingen personlig användning för den.",
  srcCpAiCredits: "Använda AI-krediter: {n}",
  srcCpPremium: "Använda premiumförfrågningar: {n}",
  srcKrWhy: "Läser din Kiro-användning via Kiro CLI på den här datorn.",
  srcKrStep1: "Installera Kiro CLI.",
  srcKrStep2: "Kör kiro-cli login i en terminal en gång och logga in.",
  srcKrStep2Win: "Kör kiro-cli login i PowerShell en gång och logga in.",
  srcKrDocs: "Guide till Kiro CLI",
  srcKrNote: "Kiro räknar användningen i krediter per månad.",
  srcKrOrgNote:
    "Din organisation hanterar det här Kiro-abonnemanget och delar inte dess användningssiffror.",
  srcKrLogin:
    "Kiro CLI är inte inloggat. Kör kiro-cli login i en terminal och klicka sedan på ”Uppdatera”.",
  srcJbWhy: "Läser din JetBrains AI-kvot från JetBrains-IDE:erna på den här datorn.",
  srcJbStep1: "Logga in på JetBrains AI i någon av dina JetBrains-IDE:er.",
  srcJbDocs: "Guide till JetBrains AI",
  srcJbNote: "Kvoten uppdateras när du använder AI i en JetBrains-IDE.",

  // GitHub
  srcGhScope:
    "GitHub CLI behöver en behörighet till. Kör {cmd} i en terminal och klicka sedan på ”Uppdatera”.",
  srcGhLogin:
    "GitHub CLI är inte inloggat. Kör gh auth login i en terminal och klicka sedan på ”Uppdatera”.",
  srcGhAppOr: "Ingen GitHub CLI? Logga in med GitHub i stället.",
  srcGhAppSignIn: "Logga in med GitHub",
  srcGhAppCode: "Ange den här koden på GitHub:",
  srcGhAppOpen: "Öppna GitHubs inloggningssida",
  srcGhAppWaiting: "Väntar på att du godkänner Tallymere på GitHub…",
  srcGhAppCancel: "Avbryt",
  srcGhAppDenied: "Inloggningen avbröts på GitHub. Du kan börja om.",
  srcGhAppExpired: "Koden gick ut innan inloggningen var klar. Börja om för att få en ny kod.",
  srcGhAppFailed: "Kunde inte logga in med GitHub: {why}",
  srcGhAppSignedIn:
    "Inloggad med GitHub. Inloggningen förvaras i systemets lösenordsförråd och skickas bara till GitHub. När GitHub CLI fungerar frågar Tallymere det först.",
  srcGhAppSignOut: "Logga ut från GitHub",
  srcGhAppSignedOut: "Utloggad. Tallymere sparar inte längre någon GitHub-inloggning.",
  srcGhAppRevoke:
    "Att logga ut här tar inte bort Tallymere från ditt GitHub-konto. Återkalla åtkomsten under ”Authorized GitHub Apps” för att göra det.",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "Tallymeres GitHub-inloggning har gått ut eller återkallats på GitHub. Logga in igen.",
  srcGhAppAgainBtn: "Logga in igen",
} satisfies Record<TextKey, string>;
