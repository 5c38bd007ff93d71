// Finnish texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const fi = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini-mallit",
  notRunning: "Antigravity ei ole auki. Avaa se, niin näet sen rajat.",
  notInstalled: "Ei löytynyt tältä tietokoneelta.",
  readFailed: "Rajoja ei voitu lukea: {why}",
  refresh: "Päivitä",
  quit: "Lopeta",
  plan: "Paketti: {plan}",
  settings: "Asetukset",
  showLimits: "Rajat, jotka näytetään ja joista varoitetaan",
  launchAtLogin: "Avaa kirjautuessa",
  hide: "Piilota",
  ago: "Päivitetty {age} sitten",
  dragHere: "Siirrä ikkunaa vetämällä tätä palkkia",
  closeWin: "Sulje",
  pinnedInfo: "Pysyy auki tässä, kunnes suljet sen",
  backToBar: "Palaa ilmoitusalueelle",
  backToBarWin: "Palaa tehtäväpalkkiin",
  language: "Kieli",
  langAuto: "Automaattinen",
  allowNotify: "Salli ilmoitukset",
  testBody: "Ilmoitukset ovat käytössä.",
  alertsTitle: "Varoita, kun käyttö saavuttaa",
  quitAsk:
    "Lopetetaanko sovellus? Se katoaa ilmoitusalueelta. Saat sen takaisin avaamalla Tallymeren sovellusvalikosta.",
  quitAskWin:
    "Lopetetaanko sovellus? Se katoaa tehtäväpalkista. Saat sen takaisin avaamalla Käynnistä-valikon, kirjoittamalla Tallymere ja painamalla Enter.",
  quitYes: "Kyllä, lopeta",
  timeTick: "Aikaa jäljellä tällä jaksolla",
  timeTickUsed: "Aikaa kulunut tällä jaksolla",
  testNotify: "Lähetä testi-ilmoitus",
  about: "Tietoja",
  madeBy: "Tekijä: {name}",
  website: "Verkkosivusto",
  reportProblem: "Ilmoita ongelmasta",
  checking: "Tarkistetaan…",
  version: "Versio {v}",
  localOnly:
    "Useimmat rajat luetaan tämän tietokoneen työkaluista, jotka ovat yhteydessä omiin palvelimiinsa. Tallymere itse käyttää verkkoa vain päivityksiin ja määrittämiisi puhelinilmoituksiin sekä lukeakseen lukemat palveluista, joille lisäät avaimen tai kirjautumisen (kuten Manus tai GitHub).",
  localOnlyReports:
    "Useimmat rajat luetaan tämän tietokoneen työkaluista, jotka ovat yhteydessä omiin palvelimiinsa. Tallymere itse käyttää verkkoa vain päivityksiin, nimettömiin virheraportteihin ja määrittämiisi puhelinilmoituksiin sekä lukeakseen lukemat palveluista, joille lisäät avaimen tai kirjautumisen (kuten Manus tai GitHub).",
  agClosed: "Antigravity on suljettu tai ei vastaa. Nämä luvut ovat {age} vanhoja.",
  noClaudeLimits: "Claude Code ei ilmoittanut paketin rajoja.",
  lowTitle: "{tool}: {label}",
  lowBody: "{pct}\u00a0% jäljellä.",
  lowBodyUsed: "{pct}\u00a0% käytetty.",
  fullBody: "Taas 100\u00a0% jäljellä.",
  fullBodyUsed: "Raja on nollautunut. 0\u00a0% käytetty.",
  back: "Takaisin",
  updating: "Päivitetään…",
  runsOut: "Tällä tahdilla jokin raja täyttyy noin {clock}",
  useNow: "{tool}: eniten jäljellä juuri nyt ({pct}\u00a0%)",
  hideTray: "Piilota Tallymere ilmoitusalueelta",
  hideTrayWin: "Piilota Tallymere tehtäväpalkista",
  foundTitle: "Löytyi tältä tietokoneelta",
  found: "Löytyi",
  notFound: "Ei löytynyt",
  lastsLine: "Tällä tahdilla mikään raja ei täyty ennen nollautumista.",
  leftPct: "{pct}\u00a0% jäljellä",
  usedPct: "{pct}\u00a0% käytetty",
  tipCell: "{kind}: {left}\u00a0% jäljellä, {used}\u00a0% käytetty",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Nollautunut, odottaa uutta lukemaa",
  demoOn: "Näytä esimerkkitiedot",
  demoBanner: "Esimerkkitietoja. Poista ne käytöstä asetuksissa.",
  signInNeeded: "Kirjautuminen tarvitaan",
  errorReports: "Lähetä virheraportteja",
  errorReportsHelp:
    "Nimettömiä: vain versio, järjestelmä ja virhe lähetetään. Käyttölukuja, tiedostoja tai tilin tietoja ei lähetetä.",
  noToolsFound:
    "Tältä tietokoneelta ei vielä löytynyt tekoälytyökaluja, joilla on rajoja. Asetuksissa kerrotaan, miten niitä lisätään.",
  allSourcesOff: "Kaikki lähteet ovat pois käytöstä. Ota haluamasi lähteet käyttöön asetuksissa.",
  onTopOn:
    "Tallymere pysyy muiden ikkunoiden päällä. Napsauta, niin muut ikkunat voivat peittää sen.",
  onTopOff: "Muut ikkunat voivat peittää Tallymeren. Napsauta, niin se pysyy päällimmäisenä.",
  dockIcon: "Näytä Tallymere telakassa ja ikkunaluettelossa",
  dockIconWin: "Näytä Tallymeren tehtäväpalkkipainike",
  agoSignedOut: "Kirjauduttu ulos, päivitetty {age} sitten",
  signInShort: "Kirjaudu",
  cardMoveHint: "Siirrä korttia vetämällä. Näppäimistöllä: {keys}",

  // Window kinds and durations
  fiveHour: "5 tunnin raja",
  week: "Viikkoraja",
  day: "Päiväraja",
  month: "Kuukausiraja",
  window: "{mins} minuutin raja",
  h5: "5 t",
  weekShort: "Viikko",
  dayShort: "Päivä",
  monthShort: "Kuukausi",
  windowShort: "{mins} min",
  durDays: "{d} pv {h} t",
  durHours: "{h} t {m} min",
  durMins: "{m} min",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude- ja GPT-mallit",
  claudeNoAnswer:
    "Claude Code käynnistyi, mutta sen tulostetta ei voitu lukea. Tallymere yrittää uudelleen.",
  claudeSignIn:
    "Claude Code on asennettu, mutta siihen ei ole kirjauduttu Claude-tilauksella, joten sillä ei ole näytettäviä rajoja. Jos sinulla on tilaus, kirjaudu kerran sisään, niin Tallymere voi lukea ne.",
  claudeSignInBtn: "Kirjaudu Claude Codeen",
  claudeSignInOpened:
    "Pääteikkuna avautui, ja selain pyytää sinua kirjautumaan Claudeen. Kun ikkunassa lukee, että olet kirjautunut, voit sulkea sen.",
  claudeAppNote:
    "Kirjautuminen Claude-sovellukseen ei riitä: Claude Code tarvitsee oman kirjautumisensa, kerran.",
  claudeOutTitle: "Claude Codesta on kirjauduttu ulos",
  claudeOutBody: "Clauden rajat eivät enää päivity. Avaa Tallymere ja kirjaudu uudelleen.",

  // Codex
  codex: "ChatGPT ja Codex",
  cxStale: "{tool} ei vastaa. Nämä luvut ovat {age} vanhoja.",
  codexNameTitle: "OpenAI-rajan nimi",
  codexNameHelp: "Molemmat nimet tarkoittavat tässä samaa rajaa. Valitse se, jonka tunnet.",
  cxReached: "{tool} on saavuttanut tämän rajan. Pyynnöt toimivat taas nollautumisen jälkeen.",
  cxCredits: "{tool} on käyttänyt krediittinsä. Lisää krediittejä tai odota nollautumista.",
  cxWorkspace:
    "Työtilasi on saavuttanut {tool}-käyttörajansa. Pyydä työtilan omistajaa nostamaan rajaa.",
  cxSpend: "{tool}-käytölle asetettu kulutusraja on saavutettu.",
  codexSignIn:
    "Codex on asennettu, mutta siihen ei ole kirjauduttu ChatGPT:llä, joten sillä ei ole näytettäviä rajoja: käyttörajat edellyttävät ChatGPT-kirjautumista, eivät API-avainta. Kirjaudu Codexiin kerran ChatGPT-tililläsi, niin Tallymere voi lukea ne.",

  // Grok
  grokHow: "Lukee Grok-pakettisi käytön tämän tietokoneen Grok CLI:n kautta.",
  grokNotInstalled: "Grok CLI:tä ei löytynyt tältä tietokoneelta.",
  grokSignIn:
    "Grok CLI on tällä tietokoneella, mutta siihen ei ole kirjauduttu, joten sillä ei ole näytettävää käyttöä. Suorita grok login kerran päätteessä ja avaa sitten tämä paneeli uudelleen.",
  grokSignInWin:
    "Grok CLI on tällä tietokoneella, mutta siihen ei ole kirjauduttu, joten sillä ei ole näytettävää käyttöä. Suorita grok login kerran PowerShellissä tai komentokehotteessa ja avaa sitten tämä paneeli uudelleen.",
  grokFreeNoPct: "Grok ei ilmoita käyttöprosenttia Free-paketissa.",
  grokNoPct: "Grok ei ilmoittanut käyttöprosenttia tälle paketille.",
  grokFormatChanged:
    "Grok vastasi muodossa, jota tämä Tallymeren versio ei vielä osaa lukea. Päivitys korjaa tämän.",

  // Manus
  manusCredits: "Krediittejä jäljellä: {n}",
  manusKeyRejected:
    "Manus ei hyväksynyt tätä API-avainta. Tarkista, että kopioit sen kokonaan, tai luo uusi.",
  manusKeyWrong: "Tämä ei näytä API-avaimelta. Liitä se ilman välilyöntejä.",
  manusWhy:
    "Näyttää Manus-tilisi jäljellä olevat krediitit. Manus vaatii tätä varten API-avaimen.",
  manusStep1: "Kirjaudu Manusiin selaimessa.",
  manusStep2: "Avaa API-avainten sivu ja luo uusi avain.",
  manusStep3: "Kopioi avain, liitä se alle ja napsauta Tallenna.",
  manusOpenKeys: "Avaa Manusin API-avaimet",
  manusKeyPlaceholder: "Liitä Manusin API-avain",
  manusSave: "Tallenna",
  manusChecking: "Manus tarkistaa avainta…",
  manusSaved: "Tallennettu. Manus-krediittisi näkyvät nyt pääsivulla.",
  manusRemoved:
    "Avain on poistettu tältä tietokoneelta. Jos haluat mitätöidä sen lopullisesti, poista se myös Manusista.",
  manusKeyInUse: "Käytössä oleva avain: {key}",
  manusRemove: "Poista avain",
  manusKeyNote:
    "Kuka tahansa, jolla on tämä avain, voi käyttää Manus-tiliäsi. Tallymere säilyttää sen järjestelmän salasanasäilössä ja lähettää sen vain Manusille.",

  // Missing tools on the main view
  panelClMissing: "Asenna Claude-sovellus tai Claude Code nähdäksesi nämä rajat.",
  panelCxMissing: "Asenna Codex-sovellus tai Codex CLI nähdäksesi nämä rajat.",
  panelAgMissing: "Asenna Antigravity nähdäksesi sen rajat.",
  panelGkMissing: "Asenna Grok CLI nähdäksesi sen rajat.",

  // Percent mode
  modeLeft: "jäljellä",
  modeUsed: "käytetty",
  modeAria: "Näytä jäljellä oleva tai käytetty määrä",

  // Resets
  resetsIn: "Nollautuu {time} kuluttua ({clock})",
  resets: "Käytettävissä olevia nollautumisia: {n}",
  resetBody:
    "{tool}: 5 tunnin raja on nollautunut. Aloita nyt, niin seuraava jakso alkaa aiemmin.",
  resetRemind: "Ilmoita, kun 5 tunnin raja nollautuu",
  resetRemindHelp:
    "Voit silloin jatkaa heti, ja seuraava nollautuminen tulee aiemmin. Tallymere ei lähetä tätä varten omia pyyntöjä.",
  resetAsTitle: "Näytä, milloin rajat nollautuvat",
  resetAsClock: "Kellonaika",
  resetAsLeft: "Aikaa jäljellä",

  // Notifications
  notifySent: "Testi-ilmoituksen pitäisi nyt näkyä näytölläsi.",
  notifySentWin: "Testi-ilmoituksen pitäisi nyt näkyä näytön oikeassa alakulmassa.",
  notifySettings: "Ilmoitusasetukset",
  notifyHelp:
    "Eikö ilmoitusta näkynyt? Avaa työpöytäsi ilmoitusasetukset ja salli Tallymere.",
  notifyHelpWin: "Eikö ilmoitusta näkynyt? Avaa Ilmoitusasetukset ja salli Tallymere.",

  // Updates
  updated: "Päivitetty {clock}",
  updateNow: "Päivitä nyt",
  updateAuto: "Versio {v} on saatavilla. Päivitä avaamalla Tallymere ja siirtymällä asetuksiin.",
  checkUpdates: "Tarkista päivitykset",
  upToDate: "Sinulla on uusin versio ({v}).",
  updateReady: "Versio {v} on saatavilla.",
  updateFailed: "Tarkistus epäonnistui. Yritä myöhemmin uudelleen.",
  updateNoBuild:
    "Uudempi versio on julkaistu, mutta ei vielä tälle tietokoneelle. Mitään ei tarvitse tehdä nyt.",
  updateInstallFailed: "Päivitys epäonnistui. Yritä myöhemmin uudelleen.",
  updateNotOffered:
    "Päivitys epäonnistui: asennettu ohjelma ei ole ilmoitettu versio, joten tätä julkaisua ei tarjota uudelleen ennen kuin uusi julkaistaan.",
  updateWhy: "Syy: {why}",
  updateManaged:
    "Versio {v} on saatavilla. Tallymere on asennettu järjestelmän paketinhallinnalla; päivitä se paketinhallinnalla.",
  updateByPackageManager:
    "Tallymere on asennettu järjestelmän paketinhallinnalla; päivitä se paketinhallinnalla.",

  // History
  history: "Viimeiset 24 tuntia",
  history7: "Viimeiset 7 päivää",
  historyTitle: "Historia",
  historyDays: "{n} päivää",
  historyEmpty: "Lukemia ei ole vielä tarpeeksi.",
  historyAxisLeft: "Viiva näyttää jäljellä olevan määrän prosentteina.",
  historyAxisUsed: "Viiva näyttää käytetyn määrän prosentteina.",

  // Theme
  themeTitle: "Ulkoasu",
  themeAuto: "Automaattinen",
  themeLight: "Vaalea",
  themeDark: "Tumma",
  themeFlip: "Vaihda päivä / yö",

  // Tray and meter
  barPick: "Mitkä mallit haluat ilmoitusalueelle?",
  barPickWin: "Mitkä mallit haluat tehtäväpalkkiin?",
  barEmpty: "Jos et valitse yhtään, ilmoitusalueella näkyy raja, jota on jäljellä vähiten.",
  barEmptyWin: "Jos et valitse yhtään, tehtäväpalkissa näkyy raja, jota on jäljellä vähiten.",
  barNotch:
    "Jotkin työpöydät piilottavat ilmoitusalueen kuvakkeita, kun palkki on täynnä. Jos jokin rengas puuttuu, valitse vähemmän malleja tai käytä kelluvaa mittaria.",
  barMax:
    "Tallymere näyttää ilmoitusalueella enintään 5 mallia. Kelluvaan mittariin mahtuvat kaikki mallit.",
  barMaxWin:
    "Tallymere näyttää tehtäväpalkissa enintään 5 mallia. Kelluvaan mittariin mahtuvat kaikki mallit.",
  barLead: "",
  barTail: "",
  barLeadUsed: "",
  barTailUsed: "",
  stripOn: "Näytä kelluva mittari",
  stripVertical: "Näytä mallit allekkain",
  stripHelp: "Pieni mittari, jonka voit vetää mihin tahansa näytöllä.",
  stripPick: "Mitä malleja kelluva mittari näyttää?",
  stripMaxSmall:
    "Tällä näytöllä mittariin mahtuu enintään {n} mallia. Allekkain niitä mahtuu enemmän.",
  stripWeekReset: "Näytä mittarissa myös viikko- ja kuukausirajojen nollautumisajat",
  stripRow: "Näytä mallit yhdellä rivillä",

  // Settings block heads
  sbMenuBar: "Ilmoitusalue",
  sbMenuBarWin: "Tehtäväpalkki",
  sbMeter: "Kelluva mittari",
  sbLimits: "Rajat",
  sbAlerts: "Ilmoitukset",
  sbGeneral: "Yleiset",
  sbAutoStart: "Automaattikäynnistys",

  // Phone
  phoneTitle: "Puhelinilmoitukset",
  phoneTopic: "Kanavan nimi",
  phoneSent: "Lähetetty. Tarkista puhelimesi.",
  phoneFailed: "Lähetys epäonnistui. Tarkista kanavan nimi ja verkkoyhteys.",
  phoneStep1: "1. Asenna maksuton ntfy-sovellus:",
  phoneStep2:
    "2. Valitse nimi ilmoituskanavallesi. ntfy-sovelluksessa sitä kutsutaan aiheeksi (topic).",
  phoneStep2b: "Napauta ntfy-sovelluksessa + ja kirjoita tämä nimi.",
  phoneStep3:
    "3. Napsauta alla olevaa painiketta. Se tallentaa nimen ja lähettää testi-ilmoituksen.",
  phoneTestBtn: "Tallenna ja lähetä testi-ilmoitus",
  phoneAuto: "Luo nimi minulle",
  phoneOwn: "Kirjoitan oman",
  qrWebLabel:
    "iPhone tai muu puhelin: avaa tämän kanavan verkkosivun. Kanava ei lisäänny sovellukseen, joten lisää nimi myös sovellukseen.",
  qrAndroidLabel: "Android, jossa on ntfy-sovellus: avaa sovelluksen ja lisää kanavan.",
  qrTooLong: "Nimi on liian pitkä QR-koodiksi. Kirjoita se sovellukseen käsin.",
  qrStoreShow: "QR-koodit App Storeen ja Google Playhin",
  qrTopicShow: "Lisää kanava mieluummin QR-koodilla",
  topicPublicNote:
    "Julkisen ntfy-palvelimen kanavat ovat julkisia: kuka tahansa nimen tietävä voi lukea ja lähettää viestejä. Sinulle luotu nimi on satunnainen ja vaikea arvata. Älä jaa sitä.",

  // Welcome
  welcomeTitle: "Tervetuloa",
  welcomeLogo:
    "Ilmoitusalueen kunkin renkaan väri näyttää, kuinka nopeasti sen rajaa käytetään. W on viikkoraja, S 5 tunnin raja. Viikkoraja sallii seitsemäsosan päivässä, 5 tunnin raja viidesosan tunnissa. Vihreä: toistaiseksi alle tämän osuuden. Keltainen: suunnilleen sen verran. Punainen: yli vähintään koko päivän osuudella (S:n kohdalla tunnin osuudella). Kun jäljellä on 15\u00a0% tai vähemmän, rengas on aina punainen.",
  welcomeLogoWin:
    "Tehtäväpalkin kunkin renkaan väri näyttää, kuinka nopeasti sen rajaa käytetään. W on viikkoraja, S 5 tunnin raja. Viikkoraja sallii seitsemäsosan päivässä, 5 tunnin raja viidesosan tunnissa. Vihreä: toistaiseksi alle tämän osuuden. Keltainen: suunnilleen sen verran. Punainen: yli vähintään koko päivän osuudella (S:n kohdalla tunnin osuudella). Kun jäljellä on 15\u00a0% tai vähemmän, rengas on aina punainen.",
  welcomeTrayWin:
    "Windows 11 saattaa piilottaa uudet kuvakkeet. Jos Tallymeren renkaat eivät ole kellon vieressä, napsauta siellä olevaa ^-nuolta ja vedä kukin rengas tehtäväpalkkiin.",
  welcomeNotify: "Salli ilmoitukset, niin saat varoituksen, kun raja on lähes käytetty.",
  welcomeLogin:
    "Sovellus avautuu, kun kirjaudut sisään, joten se pysyy ilmoitusalueella. Voit muuttaa tätä Tallymeren asetuksissa.",
  welcomeLoginWin:
    "Sovellus avautuu, kun kirjaudut Windowsiin, joten se pysyy tehtäväpalkissa. Voit muuttaa tätä Tallymeren asetuksissa.",
  welcomeLoginOff:
    "Jos haluat Tallymeren avautuvan kirjautuessasi, ota Tallymeren asetuksissa käyttöön ”Avaa kirjautuessa”.",
  welcomeStart: "Aloita",
  welcomeToolsTitle: "Työkalusi",
  welcomeToolsIntro: "Määritä vain käyttämäsi työkalut. Tallymere lukee ne tältä tietokoneelta.",
  welcomeToolsBrowser: "Selaimessa avattu Claude tai ChatGPT ei riitä.",

  // Extra accounts
  acctUnreadable:
    "Tilitiedostoa ei voi lukea, joten lisätilejä ei näytetä, eikä niitä voi lisätä, kirjata uudelleen sisään tai poistaa ennen kuin tiedoston voi taas lukea. Syy:",
  acctRefused: "Mitään ei muutettu: tilitiedostoa ei voi lukea.",
  accountsSetAside:
    "Tilitiedostoa ei voitu lukea, joten se siirrettiin syrjään. Sen luettelemat lisätilit ovat vanhassa tiedostossa, joka säilytettiin tässä:",
  accountsSetAsideEntries:
    "Tilitiedostossa oli merkintöjä, joita Tallymere ei voinut käyttää, joten tiedosto siirrettiin syrjään ennen kuin tilit tallennettiin uudelleen. Vanha tiedosto, jossa nämä merkinnät ovat, säilytettiin tässä:",
  acctTitle: "Tilit",
  acctHelp:
    "Voit seurata saman työkalun useamman tilin rajoja. Kukin lisätili kirjautuu erikseen, omassa kansiossaan. Tavallinen kirjautumisesi pysyy ennallaan.",
  acctDefault: "Tavallinen kirjautuminen",
  acctAdd: "Lisää toinen tili",
  acctSignIn: "Kirjaudu",
  acctSignedOut: "Ei kirjautunut",
  acctWaiting: "Odottaa ensimmäistä lukemaa",
  acctNick: "Nimi (valinnainen)",
  acctRemove: "Poista",
  acctRemoveAsk:
    "Poistetaanko tämä tili Tallymerestä? Tili kirjataan ulos omasta kansiostaan ja kansio poistetaan. Tavallinen kirjautumisesi ei muutu.",
  acctRemoveYes: "Kyllä, poista",
  acctKeep: "Säilytä",
  acctOpened:
    "Avautui pääteikkuna, jossa voit kirjautua työkaluun {name}. Kirjaudu siellä tilillä, jonka haluat lisätä; sen rajat näkyvät täällä parin minuutin kuluessa.",
  acctNumber: "Tili {n}",
  acctMax: "Enintään {n} lisätiliä.",
  acctFailed:
    "Kirjautumista työkaluun {name} ei voitu aloittaa. Yritä uudelleen tai tarkista, että {name} on asennettu.",

  // Auto-Starter
  asTitle: "Käynnistä 5 tunnin jakso automaattisesti",
  asEnable: "Käynnistä 5 tunnin jakso valittuna aikana",
  asTime: "Aikataulu (tt:mm)",
  asTimeDesc:
    "Käynnistys, joka jäi väliin tietokoneen ollessa sammutettuna tai lepotilassa, tehdään 3 tunnin kuluessa. Epäonnistunutta käynnistystä yritetään uudelleen 30 minuutin välein, enintään 3 kertaa yhteensä.",
  asClaudeCodeDesc:
    "Claude Code: suorittaa komennon claude kerran ja lähettää yksisanaisen kehotteen pakettisi kevyimmälle mallille. Tämä käynnistää 5 tunnin jakson ja käyttää hieman sen rajasta.",
  asCodexDesc:
    "Codex: suorittaa komennon codex kerran ja lähettää yksisanaisen kehotteen pakettisi kevyimmälle mallille. Tämä käynnistää 5 tunnin jakson ja käyttää hieman sen rajasta.",
  asAgyDesc:
    "Suorittaa komennon agy kerran ja lähettää yksisanaisen kehotteen ”OK” oman tilisi kevyimmälle Gemini- tai Claude-mallille. Tämä käynnistää kyseisen malliryhmän 5 tunnin jakson ja käyttää hieman sen rajasta.",
  asToolsHint:
    "Codex ja Claude Code ovat valittavissa tässä, kun työkalu on asennettu tälle tietokoneelle, olet kirjautunut siihen ja sen paketissasi on 5 tunnin jakso.",
  asRepeat: "Toista tietyin välein",
  asInterval: "Väli (t:mm)",
  asInvalid:
    "Anna väli muodossa t:mm väliltä 1:00–24:00, esimerkiksi 5:01. Tallennettu väli ({interval}) pysyy käytössä.",
  asRecommended: "Suositus: {interval} (5 tunnin jakso ja 1 minuutti)",
  asRepeatDesc:
    "Klo {time} tehdyn käynnistyksen jälkeen se käynnistyy uudelleen {interval} välein päivän loppuun asti.",
  asPerDay:
    "Käynnistyksiä päivässä tällä välillä: enintään {count}. Jokainen käynnistys lähettää valituille malleille oikean pyynnön ja käyttää hieman rajasta.",
  asNext: "Seuraava käynnistys: {when}",
  asToday: "tänään klo {time}",
  asTomorrow: "huomenna klo {time}",
  asLastOk: "Viimeisin käynnistys: {time} ({targets})",
  asFailed: "Automaattikäynnistys epäonnistui ({models}): {reason}.",
  asPartial:
    "Automaattikäynnistys lähetti kehotteen ({okModels}), mutta epäonnistui ({failedModels}): {reason}.",
  asRetry:
    "Uusi yritys {minutes} minuutin kuluttua, tälle käynnistykselle enintään {times} yritystä yhteensä.",
  asGiveUp: "Tätä käynnistystä ei yritetä uudelleen. Seuraava käynnistys on klo {time}.",
  asTimeout: "ei vastausta 2 minuutin kuluessa",
  asToolExit: "{name} päättyi koodilla {code}",
  asNotReady:
    "{name} ei ole valmis tällä tietokoneella (ei asennettu, ei kirjauduttu tai ei 5 tunnin jaksoa)",
  asAgyRemind: "Muistuta vain",
  asAgyAuto: "Käynnistä automaattisesti",
  asRemindNote:
    "Kun valittuna on ”Muistuta vain”, mitään ei lähetetä: valittuna aikana tulee ilmoitus, ja käynnistät jakson itse.",
  asReminderTitle: "⏰ On aika käynnistää 5 tunnin jakso ({time})",
  asReminderBody:
    "5 tunnin jaksosi voi alkaa nyt: käynnistä se lähettämällä mikä tahansa kehote Antigravityssä.",
  asConsentTitle: "Saako automaattikäynnistys lähettää kehotteita?",
  asConsentAccept: "Hyväksyn, jatka",
  asConsentTerms: "Lue ehdot",
  asAgyTerms:
    "Antigravityn valmistaja ei tue agy-työkalun käyttöä muista sovelluksista kuluttajapaketeissaan. Päätös on sinun.",
  asAgyMissing:
    "Antigravity ei ole luettelossa, koska sen komentorivityökalua agy ei löytynyt tältä tietokoneelta.",

  // Start now
  startNow: "{name}: käynnistä 5 tunnin jakso nyt (yksi lyhyt pyyntö)",
  startNowBusy: "Käynnistetään…",
  startNowOk: "Käynnistetty",
  startNowFail: "Ei käynnistetty",
  startNowOut: "Kirjauduttu ulos",
  startNowOutFull:
    "{name}: kirjauduttu ulos, joten 5 tunnin jaksoa ei voi käynnistää. Kirjaudu ensin sisään.",
  startNowShow: "Napsauta nähdäksesi sen paneelissa",
  startNowConsent: "Saako Tallymere lähettää kehotteen Antigravitylle?",
  startWhyModel: "oletusmalli ei ole käytettävissä tällä tilillä",
  startWhyRetried:
    "lähetetty mallilla {model}, koska oletusmalli ei ole käytettävissä tällä tilillä",
  startWhyLimit: "käyttöraja on saavutettu",
  startWhySignedOut: "työkaluun {name} ei ole kirjauduttu",
  startWhyNetwork: "palveluun ei saatu yhteyttä",
  startWhyNoStart: "työkalua {name} ei voitu käynnistää tällä tietokoneella",

  // Sources, general
  srcTitle: "Lähteet",
  srcIntro:
    "Tallymere lukee näitä lähteitä. Poista käytöstä ne, joita et halua; muiden kohdalla kerrotaan, miten ne lisätään.",
  srcNoneFound:
    "Tältä tietokoneelta ei löytynyt vielä mitään. Alla olevien lähteiden kohdalla kerrotaan, miten niitä lisätään.",
  srcMore: "Muita lähteitä, joita voit lisätä",
  srcHow: "Käyttöönotto-ohje",
  srcSwitchAria: "Näytä {name}",
  srcOk: "Toimii",
  srcWaiting: "Löytyi, odottaa ensimmäistä lukemaa",
  srcNeedsKey: "Löytyi, tarvitsee avaimesi",
  srcFormat: "Vastaus muuttui, päivitys korjaa sen",
  srcNotRunning: "Ei auki juuri nyt",
  srcOrg: "Organisaatiosi hallinnoima",
  srcOrgNote: "Organisaatiosi hallinnoi tätä tiliä eikä jaa sen käyttölukuja.",
  srcError: "Lukeminen ei onnistunut juuri nyt",
  srcOff: "Pois käytöstä, ei lueta",
  srcAlso: "Myös tällä tietokoneella: {names}.",
  srcAlsoSetup: "Määritä asetuksissa",
  srcOpenFailed: "Sovellusta {name} ei voitu avata. Avaa se itse sovellusvalikosta.",
  srcOpenFailedWin: "Sovellusta {name} ei voitu avata. Avaa se itse Käynnistä-valikosta.",
  saveRefused: "Muutosta ei voitu tallentaa: asetukset näyttävät sen, mikä on tallennettu.",
  saveRefusedSettings: "Asetuksia ei voi tallentaa: ne näyttävät sen, mikä on tallennettu.",
  settingsUnreadable: "Asetuksia ei voi nyt lukea eikä tallentaa: Tallymere jättää tiedoston ennalleen, kunnes sen voi taas lukea.",
  srcOffRefused: "Lähdettä {name} ei kytketty pois: muutosta ei voitu tallentaa.",
  srcOnRefused: "Lähdettä {name} ei kytketty päälle: muutosta ei voitu tallentaa.",
  historySetAside: "Käyttöhistorian tiedosto on paljon suurempi kuin historia voi olla, joten Tallymere aloittaa uuden historian. Vanha tiedosto säilytettiin tässä:",
  historySetAsideForeign: "Käyttöhistorian tiedostossa ei ollut käyttöhistoriaa (ehkä jonkin muun tiedoston tekstiä), joten Tallymere aloittaa uuden historian. Vanha tiedosto säilytettiin tässä:",
  historySetAsideEntries: "Käyttöhistorian tiedostossa oli rivejä, jotka eivät ole käyttöpisteitä, tai pisteitä, joita historia ei enää säilytä, joten Tallymere kirjoitti sen uudelleen ilman niitä. Vanha tiedosto säilytettiin tässä:",
  historySetAsideFull: "Käyttöhistorian tiedostossa on rivejä, jotka eivät ole käyttöpisteitä, tai pisteitä, joita historia ei enää säilytä, mutta sitä ei voitu siirtää sivuun: sen aiemmat kopiot, history.jsonl.bad sekä history.jsonl.2.bad–history.jsonl.9.bad, varaavat kaikki niille tarkoitetut nimet. Tallymere jatkaa tiedoston kanssa sellaisenaan. Ensimmäinen kopio on täällä:",
  historyUnreadable: "Käyttöhistoriaa ei voi nyt lukea eikä tallentaa: Tallymere jättää tiedoston ennalleen, kunnes sen voi taas lukea, ja pitää uudet lukemat tallessa siihen asti.",
  settingsSetAside: "Asetustiedostoa ei voitu lukea, joten Tallymere käyttää oletusasetuksia. Vanha tiedosto säilytettiin tässä:",
  settingsSetAsideSaved: "Asetustiedostoa ei voitu lukea, joten muutos tallennettiin uuteen tiedostoon. Vanha tiedosto säilytettiin tässä:",
  settingsSetAsideAgain: "Asetustiedostoa ei voitu lukea, joten se siirrettiin syrjään ja Tallymere tallentaa nykyiset asetuksensa uudelleen uuteen tiedostoon. Vanha tiedosto säilytettiin tässä:",
  noticeOk: "OK",
  srcStepDone: "Sen jälkeen Tallymere näyttää sen rajat täällä automaattisesti.",
  srcSetUp: "Määritä",
  srcStateReady: "Valmis",
  srcStateMissing: "Ei asennettu",
  srcStateSignedOut: "Kirjautuminen tarvitaan",
  srcStateClosed: "Ei auki",
  srcStateKey: "API-avain tarvitaan",
  srcEmpty:
    "Mitään ei ole jäljellä: pyynnöt hylätään, kunnes lisäät saldoa tai raja nollautuu.",
  srcNoNumbers: "Vastauksessa ei ollut näytettäviä rajoja tai saldoa.",
  tokensCut: "Vioittunut lokitiedosto luettiin vain osittain; sen loppuosa puuttuu tokenien yhteismääristä.",
  srcBalance: "Saldo: {amount}",
  srcKeyLeft: "Tällä avaimella jäljellä: {amount}",
  srcUsedAll: "Käytetty tähän mennessä: {amount}",
  srcSpendMonth: "Kulutettu tässä kuussa: {amount}",
  srcExtraCredits: "Lisäkrediitit: {n}",
  srcBonusLeft: "Bonuskrediittejä jäljellä: {n}",
  srcTopUpLeft: "Ostettuja krediittejä jäljellä: {n}",
  srcCreditsLeft: "Krediittejä jäljellä: {n}",

  // Sources, keys
  srcKeyChecking: "{name} tarkistaa avainta…",
  srcKeySaved: "Tallennettu. {name} näkyy nyt pääsivulla.",
  srcKeyRemoved:
    "Avain on poistettu tältä tietokoneelta. Jos haluat mitätöidä sen lopullisesti, poista se myös palvelussa {name}.",
  srcKeyRejected:
    "{name} ei hyväksynyt tätä avainta. Tarkista, että kopioit sen kokonaan, tai luo uusi.",
  srcKeyWrong: "Tämä ei näytä API-avaimelta. Liitä se ilman välilyöntejä.",
  srcKeyPlaceholder: "Liitä API-avaimesi",
  srcKeyStepRegion:
    "Avaa tilisi alueen avainsivu: kansainvälinen sivusto tai Kiinan sivusto, jos tilisi on siellä.",
  srcKeyStepCreate: "Luo uusi API-avain ja kopioi se.",
  srcKeyStepSave: "Liitä avain alle ja napsauta Tallenna.",
  srcKeyWarn:
    "Kuka tahansa, jolla on tämä avain, voi käyttää tiliäsi. Tallymere säilyttää sen järjestelmän salasanasäilössä ja lähettää sen vain tälle palvelulle.",
  srcAdminPlaceholder: "Liitä ylläpitäjän avain",
  srcAdminStepCreate:
    "Luo ylläpitäjän avain ylläpitäjän avainten sivulla (vain organisaation ylläpitäjät voivat) ja kopioi se.",
  srcAdminStepSave: "Liitä ylläpitäjän avain alle ja napsauta Tallenna.",
  srcAdminWarn:
    "Ylläpitäjän avaimella voi hallita koko organisaatiotasi. Tallymere lukee sillä vain kuluja, säilyttää sen järjestelmän salasanasäilössä ja lähettää sen vain tälle palvelulle.",
  srcAdminRejected:
    "{name} ei hyväksynyt tätä avainta. Organisaation kulut vaativat ylläpitäjän avaimen ylläpitäjän avainten sivulta, ei projektin tai työtilan avainta.",
  srcAdminNotAdmin:
    "Tämä ei ole ylläpitäjän avain, joten Tallymere ei lähettänyt sitä minnekään. Organisaation kulut vaativat ylläpitäjän avaimen ylläpitäjän avainten sivulta.",

  // Sources, per source
  srcAgWhy: "Lukee Antigravity-malliesi rajat Antigravity-sovelluksesta, kun se on auki.",
  srcAgStep1: "Asenna Antigravity ja kirjaudu sisään.",
  srcAgStep2: "Pidä Antigravity auki työskennellessäsi.",
  srcAgStep3: "Tallymere lukee sen rajat aina, kun Antigravity on auki.",
  srcAgAgy: "5 tunnin jakson käynnistämiseen tarvitaan myös Antigravityn komentorivityökalu agy.",
  srcAgOpen: "Avaa Antigravity",
  srcAgDownload: "Lataa Antigravity",
  srcCxWhy:
    "Lukee ChatGPT:n ja Codexin rajat tämän tietokoneen Codex-sovelluksen tai Codex CLI:n kautta.",
  srcCxStep1: "Asenna Codex-sovellus tai Codex CLI.",
  srcCxStep2:
    "Kirjaudu kerran ChatGPT-tililläsi: Codex-sovelluksessa tai suorittamalla codex päätteessä ja valitsemalla Sign in with ChatGPT.",
  srcCxStep2Win:
    "Kirjaudu kerran ChatGPT-tililläsi: Codex-sovelluksessa tai suorittamalla codex PowerShellissä ja valitsemalla Sign in with ChatGPT.",
  srcCxDocs: "Codex CLI -opas",
  srcCxApp: "Codex-sovellus",
  srcClWhy: "Lukee Claude-tilauksesi Claude Code -rajat.",
  srcClStep1: "Asenna Claude Code.",
  srcClStep2: "Kirjaudu Claude Codeen kerran Claude-tilauksellasi.",
  srcClDocs: "Claude Code -opas",
  srcClApp: "Claude-sovellus",
  srcGkStep1: "Asenna Grok CLI.",
  srcGkStep2: "Suorita grok login kerran päätteessä ja kirjaudu sisään.",
  srcGkStep2Win: "Suorita grok login kerran PowerShellissä ja kirjaudu sisään.",
  srcGkDocs: "Grok CLI -opas",
  srcOrWhy: "Näyttää OpenRouter-tilisi jäljellä olevat krediitit.",
  srcOrStep1: "Kirjaudu OpenRouteriin ja avaa Keys-sivu.",
  srcOrKeys: "Avaa OpenRouterin avaimet",
  srcDsWhy: "Näyttää DeepSeek API -tilisi saldon.",
  srcDsStep1: "Kirjaudu DeepSeek-alustalle ja avaa API-avainten sivu.",
  srcDsKeys: "Avaa DeepSeekin API-avaimet",
  srcKmWhy: "Näyttää Kimi API -tilisi saldon.",
  srcKmKeys: "Kimi-avaimet (kansainvälinen)",
  srcKmKeysCn: "Kimi-avaimet (Kiina)",
  srcMmWhy: "Näyttää MiniMax API -tilisi saldon ja rajat.",
  srcMmKeys: "MiniMax-avaimet (kansainvälinen)",
  srcMmKeysCn: "MiniMax-avaimet (Kiina)",
  srcOaWhy: "Näyttää, mitä OpenAI-organisaatiosi kuluttaa API-käyttöön.",
  srcOaStep1: "Kirjaudu OpenAI-alustalle organisaatiosi omistajana.",
  srcOaKeys: "Avaa OpenAI:n ylläpitäjän avaimet",
  srcAnWhy: "Näyttää, mitä Anthropic-organisaatiosi kuluttaa API-käyttöön.",
  srcAnStep1: "Kirjaudu Anthropic Consoleen organisaatiosi ylläpitäjänä.",
  srcAnKeys: "Avaa Anthropicin ylläpitäjän avaimet",
  srcAnNote:
    "Ylläpitäjän avaimia on vain organisaatioilla, joten yksittäisellä Console-tilillä ja Clauden Team-paketilla niitä ei ole.",
  srcCpWhy: "Näyttää GitHub Copilotin premium-pyyntösi ja tekoälykrediittisi.",
  srcCpStep1: "Asenna GitHub CLI (gh).",
  srcCpStep2: "Suorita gh auth login kerran päätteessä ja kirjaudu sisään.",
  srcCpStep2Win: "Suorita gh auth login kerran PowerShellissä ja kirjaudu sisään.",
  srcCpInstall: "Asenna GitHub CLI",
  srcCpUsage: "Copilotin käyttö GitHubissa",
  srcCpNote: "Tallymere kysyy käyttötietosi GitHub CLI:ltä. Se ei koskaan näe GitHub-salasanaasi.",
  srcCpOrgStatus: "Ei henkilökohtaista Copilot-käyttöä",
  srcCpOrgNote:
    "Copilot-lisenssisi maksaa organisaatio, joten GitHub ei näytä sille henkilökohtaista käyttöä.",
  srcCpAiCredits: "Tekoälykrediittejä käytetty: {n}",
  srcCpPremium: "Premium-pyyntöjä käytetty: {n}",
  srcKrWhy: "Lukee Kiro-käyttösi tämän tietokoneen Kiro CLI:n kautta.",
  srcKrStep1: "Asenna Kiro CLI.",
  srcKrStep2: "Suorita kiro-cli login kerran päätteessä ja kirjaudu sisään.",
  srcKrStep2Win: "Suorita kiro-cli login kerran PowerShellissä ja kirjaudu sisään.",
  srcKrDocs: "Kiro CLI -opas",
  srcKrNote: "Kiro laskee käyttönsä krediitteinä kuukaudessa.",
  srcKrOrgNote: "Organisaatiosi hallinnoi tätä Kiro-pakettia eikä jaa sen käyttölukuja.",
  srcKrLogin:
    "Kiro CLI:hin ei ole kirjauduttu. Suorita kiro-cli login päätteessä ja napsauta sitten Päivitä.",
  srcJbWhy: "Lukee JetBrains AI -kiintiösi tämän tietokoneen JetBrains-IDE:istä.",
  srcJbStep1: "Kirjaudu JetBrains AI:hin jossakin JetBrains-IDE:istäsi.",
  srcJbDocs: "JetBrains AI -opas",
  srcJbNote: "Kiintiö päivittyy, kun käytät tekoälyä JetBrains-IDE:ssä.",

  // GitHub
  srcGhScope:
    "GitHub CLI tarvitsee yhden lisäoikeuden. Suorita {cmd} päätteessä ja napsauta sitten Päivitä.",
  srcGhLogin:
    "GitHub CLI:hin ei ole kirjauduttu. Suorita gh auth login päätteessä ja napsauta sitten Päivitä.",
  srcGhAppOr: "Eikö sinulla ole GitHub CLI:tä? Kirjaudu sen sijaan GitHubilla.",
  srcGhAppSignIn: "Kirjaudu GitHubilla",
  srcGhAppCode: "Anna tämä koodi GitHubissa:",
  srcGhAppOpen: "Avaa GitHubin kirjautumissivu",
  srcGhAppWaiting: "Odotetaan, että hyväksyt Tallymeren GitHubissa…",
  srcGhAppCancel: "Peruuta",
  srcGhAppDenied: "Kirjautuminen peruttiin GitHubissa. Voit aloittaa alusta.",
  srcGhAppExpired:
    "Koodi vanheni ennen kuin kirjautuminen valmistui. Aloita alusta saadaksesi uuden koodin.",
  srcGhAppFailed: "Kirjautuminen GitHubilla epäonnistui: {why}",
  srcGhAppSignedIn:
    "Kirjauduttu GitHubilla. Kirjautuminen säilytetään järjestelmän salasanasäilössä ja lähetetään vain GitHubiin. Kun GitHub CLI toimii, Tallymere kysyy ensin siltä.",
  srcGhAppSignOut: "Kirjaudu ulos GitHubista",
  srcGhAppSignedOut: "Kirjauduttu ulos. Tallymere ei enää säilytä GitHub-kirjautumista.",
  srcGhAppRevoke:
    "Uloskirjautuminen tässä ei poista Tallymeren käyttöoikeutta GitHub-tililtäsi. Peruuta se GitHubin sivulla Authorized GitHub Apps.",
  srcGhAppAuthorizations: "GitHubin valtuutetut sovellukset",
  srcGhAppAgain:
    "Tallymeren GitHub-kirjautuminen on vanhentunut tai peruttu GitHubissa. Kirjaudu uudelleen.",
  srcGhAppAgainBtn: "Kirjaudu uudelleen",
} satisfies Record<TextKey, string>;
