// The English texts: the reference table. Every key the pages ask for is here, and every other
// table falls back to these. A key ending in "Win" whose base key exists holds the Windows
// wording of that text; the base key holds the wording for this desktop.
export const en = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini models",
  notRunning: "Antigravity is not open. Open it to see its limits.",
  notInstalled: "Not found on this computer.",
  readFailed: "Could not read the limits: {why}",
  refresh: "Refresh",
  quit: "Quit",
  plan: "Plan: {plan}",
  settings: "Settings",
  showLimits: "Limits to show and warn about",
  launchAtLogin: "Open at login",
  hide: "Hide",
  ago: "Last updated {age} ago",
  dragHere: "Drag this bar to move the window",
  closeWin: "Close",
  pinnedInfo: "Stays open here until you close it",
  backToBar: "Return to the tray",
  backToBarWin: "Return to the taskbar",
  language: "Language",
  langAuto: "Automatic",
  allowNotify: "Allow notifications",
  testBody: "Notifications are on.",
  alertsTitle: "Warn me when usage reaches",
  quitAsk:
    "Quit the app? It will disappear from the tray. To bring it back, open Tallymere from the app menu.",
  quitAskWin:
    "Quit the app? It will disappear from the taskbar. To bring it back, open the Start menu, type Tallymere and press Enter.",
  quitYes: "Yes, quit",
  timeTick: "Time left in this period",
  timeTickUsed: "Time passed in this period",
  testNotify: "Send test notification",
  about: "About",
  madeBy: "Made by {name}",
  website: "Website",
  reportProblem: "Report a problem",
  checking: "Checking…",
  version: "Version {v}",
  localOnly:
    "Most limits are read from the tools on this computer, which talk to their own servers. Tallymere itself goes online only for updates, the phone alerts you set up, and the services you add a key or a sign-in for (such as Manus or GitHub), to read their numbers.",
  localOnlyReports:
    "Most limits are read from the tools on this computer, which talk to their own servers. Tallymere itself goes online only for updates, anonymous error reports, the phone alerts you set up, and the services you add a key or a sign-in for (such as Manus or GitHub), to read their numbers.",
  agClosed: "Antigravity is closed or not answering. These figures are {age} old.",
  noClaudeLimits: "Claude Code reported no plan limits.",
  lowTitle: "{tool}: {label}",
  lowBody: "{pct}% left.",
  lowBodyUsed: "{pct}% used.",
  fullBody: "100% left again.",
  fullBodyUsed: "The limit has reset. 0% used.",
  back: "Back",
  updating: "Updating…",
  runsOut: "At this pace, a limit runs out around {clock}",
  useNow: "{tool} has the most left right now ({pct}%)",
  hideTray: "Hide Tallymere from the tray",
  hideTrayWin: "Hide Tallymere from the taskbar",
  foundTitle: "Found on this computer",
  found: "Found",
  notFound: "Not found",
  lastsLine: "At this pace, no limit runs out before it resets.",
  leftPct: "{pct}% left",
  usedPct: "{pct}% used",
  tipCell: "{kind}: {left}% left, {used}% used",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Has reset, waiting for a new reading",
  demoOn: "Show sample data",
  demoBanner: "Sample data. Turn it off in Settings.",
  signInNeeded: "Sign-in needed",
  errorReports: "Send error reports",
  errorReportsHelp:
    "Anonymous: only the version, system and error are sent. No usage numbers, files or account details are sent.",
  noToolsFound:
    "No AI tools with limits were found on this computer yet. Settings shows how to add one.",
  allSourcesOff: "All sources are turned off. Turn on the ones you want to see in Settings.",
  onTopOn: "Tallymere stays on top of other windows. Click to let them cover it.",
  onTopOff: "Other windows can cover Tallymere. Click to keep it on top.",
  dockIcon: "Show Tallymere in the dock and window list",
  dockIconWin: "Show Tallymere's taskbar button",
  agoSignedOut: "Signed out, last updated {age} ago",
  signInShort: "Sign in",
  cardMoveHint: "Drag to move this card. Keyboard: {keys}",

  // Window kinds and durations
  fiveHour: "5-hour limit",
  week: "Weekly limit",
  day: "Daily limit",
  month: "Monthly limit",
  window: "{mins}-minute limit",
  h5: "5h",
  weekShort: "Week",
  dayShort: "Day",
  monthShort: "Month",
  windowShort: "{mins} min",
  durDays: "{d}d {h}h",
  durHours: "{h}h {m}m",
  durMins: "{m}m",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude and GPT models",
  claudeNoAnswer: "Claude Code ran, but its output could not be read. Tallymere will try again.",
  claudeSignIn:
    "Claude Code is installed but not signed in with a Claude subscription, so it has no limits to show. If you have a subscription, sign in once and Tallymere can read them.",
  claudeSignInBtn: "Sign in to Claude Code",
  claudeSignInOpened:
    "A terminal window has opened and your browser will ask you to sign in to Claude. When the window says you are signed in, you can close it.",
  claudeAppNote:
    "Signing in to the Claude app is not enough: Claude Code needs its own sign-in, once.",
  claudeOutTitle: "Claude Code is signed out",
  claudeOutBody: "Claude limits are no longer updating. Open Tallymere and sign in again.",

  // Codex
  codex: "ChatGPT and Codex",
  cxStale: "{tool} is not responding. These figures are {age} old.",
  codexNameTitle: "Name for the OpenAI limit",
  codexNameHelp: "Both names mean the same limit here. Pick the one you know.",
  cxReached: "{tool} has reached this limit. Requests work again after the reset.",
  cxCredits: "{tool} has used up its credits. Add credits or wait for the reset.",
  cxWorkspace: "Your workspace has reached its {tool} usage limit. Ask its owner to raise it.",
  cxSpend: "The spending limit set for {tool} has been reached.",
  codexSignIn:
    "Codex is installed but not signed in with ChatGPT, so it has no limits to show: usage limits need a ChatGPT sign-in, not an API key. Sign in to Codex with your ChatGPT account once and Tallymere can read them.",

  // Grok
  grokHow: "Reads the usage of your Grok plan through the Grok CLI on this computer.",
  grokNotInstalled: "The Grok CLI was not found on this computer.",
  grokSignIn:
    "The Grok CLI is on this computer but not signed in, so it has no usage to show. Run grok login in a terminal once, then open this panel again.",
  grokSignInWin:
    "The Grok CLI is on this computer but not signed in, so it has no usage to show. Run grok login in PowerShell or Command Prompt once, then open this panel again.",
  grokFreeNoPct: "Grok gives no usage percentage on the Free plan.",
  grokNoPct: "Grok gave no usage percentage for this plan.",
  grokFormatChanged:
    "Grok answered in a form this version of Tallymere cannot read yet. An update will fix this.",

  // Manus
  manusCredits: "Credits left: {n}",
  manusKeyRejected:
    "Manus did not accept this API key. Check that you copied all of it, or make a new one.",
  manusKeyWrong: "That does not look like an API key. Paste it without spaces.",
  manusWhy: "Shows the credits left on your Manus account. Manus needs an API key for this.",
  manusStep1: "Sign in to Manus in your browser.",
  manusStep2: "Open the API keys page and create a new key.",
  manusStep3: "Copy the key, paste it below and click Save.",
  manusOpenKeys: "Open Manus API keys",
  manusKeyPlaceholder: "Paste your Manus API key",
  manusSave: "Save",
  manusChecking: "Checking the key with Manus…",
  manusSaved: "Saved. Your Manus credits now show on the main page.",
  manusRemoved:
    "The key is removed from this computer. To cancel it for good, delete it in Manus too.",
  manusKeyInUse: "Key in use: {key}",
  manusRemove: "Remove key",
  manusKeyNote:
    "Anyone who has this key can use your Manus account. Tallymere keeps it in the system's password store and sends it only to Manus.",

  // Missing tools on the main view
  panelClMissing: "Install the Claude app or Claude Code to see these limits.",
  panelCxMissing: "Install the Codex app or Codex CLI to see these limits.",
  panelAgMissing: "Install Antigravity to see its limits.",
  panelGkMissing: "Install the Grok CLI to see its limits.",

  // Percent mode
  modeLeft: "left",
  modeUsed: "used",
  modeAria: "Show what is left or what is used",

  // Resets
  resetsIn: "Resets in {time} ({clock})",
  resets: "Available limit resets: {n}",
  resetBody: "{tool}: your 5-hour limit has reset. Start now so the next one starts sooner.",
  resetRemind: "Tell me when a 5-hour limit resets",
  resetRemindHelp:
    "Then you can start again right away, and the next reset comes sooner. Tallymere sends no requests of its own for this.",
  resetAsTitle: "Show when limits renew",
  resetAsClock: "Clock time",
  resetAsLeft: "Time left",

  // Notifications
  notifySent: "A test notification should now appear on your screen.",
  notifySentWin: "A test notification should now appear in the bottom right corner of the screen.",
  notifySettings: "Notification settings",
  notifyHelp:
    "No notification appeared? Open your desktop's notification settings and allow Tallymere.",
  notifyHelpWin: "No notification appeared? Open Notification settings and allow Tallymere.",

  // Updates
  updated: "Updated {clock}",
  updateNow: "Update now",
  updateAuto: "Version {v} is available. To update, open Tallymere and go to Settings.",
  checkUpdates: "Check for updates",
  upToDate: "You have the latest version ({v}).",
  updateReady: "Version {v} is available.",
  updateFailed: "Could not check. Try again later.",
  updateNoBuild:
    "A newer version is out, but not yet for this computer. Nothing to do for now.",
  updateInstallFailed: "Update failed. Try again later.",
  updateNotOffered:
    "Update failed: the installed program is not the version that was announced, so this release will not be offered again until a new one is out.",
  updateWhy: "Reason: {why}",
  updateManaged:
    "Version {v} is available. Tallymere was installed by the system's package manager; update it with the package manager.",
  updateByPackageManager:
    "Tallymere was installed by the system's package manager; update it with the package manager.",

  // History
  history: "Last 24 hours",
  history7: "Last 7 days",
  historyTitle: "History",
  historyDays: "{n} days",
  historyEmpty: "Not enough readings yet.",
  historyAxisLeft: "The line shows what is left, in %.",
  historyAxisUsed: "The line shows what is used, in %.",

  // Theme
  themeTitle: "Appearance",
  themeAuto: "Auto",
  themeLight: "Light",
  themeDark: "Dark",
  themeFlip: "Switch day / night",

  // Tray and meter
  barPick: "Which models do you want in the tray?",
  barPickWin: "Which models do you want in the taskbar?",
  barEmpty: "If you tick none, the tray shows whichever limit has the least left.",
  barEmptyWin: "If you tick none, the taskbar shows whichever limit has the least left.",
  barNotch:
    "Some desktops hide tray icons when the bar is full. If a ring is missing, pick fewer models or use the floating meter.",
  barMax:
    "Tallymere shows up to 5 models in the tray. The floating meter has room for every model.",
  barMaxWin:
    "Tallymere shows up to 5 models in the taskbar. The floating meter has room for every model.",
  barLead: "",
  barTail: "left",
  barLeadUsed: "",
  barTailUsed: "used",
  stripOn: "Show a floating meter",
  stripVertical: "Stack models vertically",
  stripHelp: "A small meter you can drag anywhere on the screen.",
  stripPick: "Which models does the floating meter show?",
  stripMaxSmall: "This screen fits up to {n} models on the meter. More fit when the models are stacked.",
  stripWeekReset: "Show reset times for weekly and monthly limits on the meter too",
  stripRow: "Show models in one row",

  // Settings block heads
  sbMenuBar: "Tray",
  sbMenuBarWin: "Taskbar",
  sbMeter: "Floating meter",
  sbLimits: "Limits",
  sbAlerts: "Notifications",
  sbGeneral: "General",
  sbAutoStart: "Auto-Starter",

  // Phone
  phoneTitle: "Phone alerts",
  phoneTopic: "Channel name",
  phoneSent: "Sent. Check your phone.",
  phoneFailed: "Could not send. Check the channel name and your connection.",
  phoneStep1: "1. Install the free ntfy app:",
  phoneStep2: "2. Choose a name for your alert channel. The ntfy app calls it a topic.",
  phoneStep2b: "In the ntfy app, tap + and enter this name.",
  phoneStep3: "3. Click the button below. It saves the name and sends a test notification.",
  phoneTestBtn: "Save and send a test notification",
  phoneAuto: "Create one for me",
  phoneOwn: "I'll type my own",
  qrWebLabel:
    "iPhone or any other phone: opens this channel's web page. This does not add it to the app, so add the name in the app as well.",
  qrAndroidLabel: "Android with the ntfy app installed: opens the app and adds the channel.",
  qrTooLong: "This name is too long for a QR code. Enter it in the app by hand.",
  qrStoreShow: "QR codes for the App Store and Google Play",
  qrTopicShow: "Add the channel with a QR code instead",
  topicPublicNote:
    "Channels on the public ntfy server are public: anyone who knows the name can read and send messages. A name created for you is random and hard to guess. Do not share it.",

  // Welcome
  welcomeTitle: "Welcome",
  welcomeLogo:
    "The colour of each ring in the tray shows how fast its limit is being used. W is the weekly limit, S the 5-hour limit. The weekly limit allows one seventh per day, the 5-hour limit one fifth per hour. Green: under that allowance so far. Yellow: around it. Red: over it by a full day's allowance or more (for S, an hour's). With 15% or less left, a ring is always red.",
  welcomeLogoWin:
    "The colour of each ring in the taskbar shows how fast its limit is being used. W is the weekly limit, S the 5-hour limit. The weekly limit allows one seventh per day, the 5-hour limit one fifth per hour. Green: under that allowance so far. Yellow: around it. Red: over it by a full day's allowance or more (for S, an hour's). With 15% or less left, a ring is always red.",
  welcomeTrayWin:
    "Windows 11 may hide new icons. If Tallymere's rings are not next to the clock, click the ^ arrow there and drag each ring onto the taskbar.",
  welcomeNotify: "Allow notifications to get a warning when a limit is nearly used up.",
  welcomeLogin:
    "The app opens when you log in, so it stays in your tray. You can change this in Tallymere's Settings.",
  welcomeLoginWin:
    "The app opens when you sign in to Windows, so it stays in your taskbar. You can change this in Tallymere's Settings.",
  welcomeLoginOff:
    "To have Tallymere open when you log in, turn on Open at login in Tallymere's Settings.",
  welcomeStart: "Start",
  welcomeToolsTitle: "Your tools",
  welcomeToolsIntro: "Set up only the tools you use. Tallymere reads them from this computer.",
  welcomeToolsBrowser: "Claude or ChatGPT open in a browser is not enough.",

  // Extra accounts
  acctUnreadable:
    "The accounts file cannot be read, so no extra accounts are shown, and none can be added, signed in again or removed until it can be read again. The reason:",
  acctRefused: "Nothing was changed: the accounts file cannot be read.",
  accountsSetAside:
    "The accounts file could not be read, so it was set aside. The extra accounts it listed are in the old file, kept here:",
  accountsSetAsideEntries:
    "The accounts file held entries that Tallymere could not use, so it was set aside before the accounts were saved again. The old file, with those entries, was kept here:",
  acctTitle: "Accounts",
  acctHelp:
    "See the limits of more than one account of the same tool. Each extra account signs in separately, in a folder of its own. Your usual sign-in stays as it is.",
  acctDefault: "Usual sign-in",
  acctAdd: "Add another account",
  acctSignIn: "Sign in",
  acctSignedOut: "Not signed in",
  acctWaiting: "Waiting for the first reading",
  acctNick: "Name (optional)",
  acctRemove: "Remove",
  acctRemoveAsk:
    "Remove this account from Tallymere? It is signed out of its own folder and the folder is deleted. Your usual sign-in is not affected.",
  acctRemoveYes: "Yes, remove",
  acctKeep: "Keep",
  acctOpened:
    "A terminal window has opened to sign in to {name}. Sign in there with the account you want to add; its limits appear here within a couple of minutes.",
  acctNumber: "Account {n}",
  acctMax: "At most {n} extra accounts.",
  acctFailed: "The {name} sign-in could not be started. Try again, or check that {name} is installed.",

  // Auto-Starter
  asTitle: "Start the 5-hour window automatically",
  asEnable: "Start the 5-hour window at the chosen time",
  asTime: "Schedule (HH:MM)",
  asTimeDesc:
    "A start missed while the computer was off or asleep is made up within 3 hours. A failed start is tried again every 30 minutes, at most 3 tries in all.",
  asClaudeCodeDesc:
    "Claude Code: runs claude once with a one-word prompt to the lightest model of your plan. This starts the 5-hour window and uses a little of its limit.",
  asCodexDesc:
    "Codex: runs codex once with a one-word prompt to the lightest model of your plan. This starts the 5-hour window and uses a little of its limit.",
  asAgyDesc:
    "Runs agy once with the one-word prompt “OK” to the lightest Gemini or Claude model of your own account. This starts that model group's 5-hour window and uses a little of its limit.",
  asToolsHint:
    "Codex and Claude Code can be chosen here when the tool is installed on this computer, you are signed in to it, and your plan for it has a 5-hour window.",
  asRepeat: "Repeat as an interval",
  asInterval: "Interval (H:MM)",
  asInvalid:
    "Enter the interval as H:MM, from 1:00 to 24:00, for example 5:01. The saved interval ({interval}) stays in use.",
  asRecommended: "Recommended: {interval} (the 5-hour window plus 1 minute)",
  asRepeatDesc: "After the start at {time}, it starts again every {interval} for the rest of the day.",
  asPerDay:
    "Starts per day with this interval: at most {count}. Each start sends a real request to the selected models and uses a little quota.",
  asNext: "Next start: {when}",
  asToday: "today at {time}",
  asTomorrow: "tomorrow at {time}",
  asLastOk: "Last start: {time} ({targets})",
  asFailed: "Auto-Starter failed for {models}: {reason}.",
  asPartial: "Auto-Starter sent the prompt to {okModels}, but it failed for {failedModels}: {reason}.",
  asRetry: "It will try again in {minutes} minutes, at most {times} tries in all for this start.",
  asGiveUp: "It will not try this start again. The next start is at {time}.",
  asTimeout: "no answer within 2 minutes",
  asToolExit: "{name} exited with code {code}",
  asNotReady:
    "{name} is not ready on this computer (not installed, not signed in, or no 5-hour window)",
  asAgyRemind: "Only remind me",
  asAgyAuto: "Start it automatically",
  asRemindNote:
    "With “Only remind me” nothing is sent: a notification comes at the chosen time, and you start the window yourself.",
  asReminderTitle: "⏰ Time to start the 5-hour window ({time})",
  asReminderBody:
    "Your 5-hour window can start now: send any prompt in Antigravity to start it.",
  asConsentTitle: "Allow Auto-Starter to send prompts?",
  asConsentAccept: "I agree, continue",
  asConsentTerms: "Read the terms",
  asAgyTerms:
    "The maker of Antigravity does not support using agy from other apps on its consumer plans. The decision is yours.",
  asAgyMissing:
    "Antigravity is not listed because its command-line tool, agy, was not found on this computer.",

  // Start now
  startNow: "{name}: start the 5-hour window now (one short request)",
  startNowBusy: "Starting…",
  startNowOk: "Started",
  startNowFail: "Not started",
  startNowOut: "Signed out",
  startNowOutFull: "{name} is signed out, so its 5-hour window cannot be started. Sign in first.",
  startNowShow: "Click to see it in the panel",
  startNowConsent: "Allow Tallymere to send a prompt to Antigravity?",
  startWhyModel: "the default model is not available with this account",
  startWhyRetried: "sent with {model}, because the default model is not available with this account",
  startWhyLimit: "the usage limit has been reached",
  startWhySignedOut: "{name} is not signed in",
  startWhyNetwork: "could not connect to the service",
  startWhyNoStart: "{name} could not be started on this computer",

  // Sources, general
  srcTitle: "Sources",
  srcIntro:
    "Tallymere reads these sources. Switch off the ones you do not want; the others say how to add them.",
  srcNoneFound: "Nothing found on this computer yet. The sources below say how to add one.",
  srcMore: "More sources you can add",
  srcHow: "How to set it up",
  srcSwitchAria: "Show {name}",
  srcOk: "Working",
  srcWaiting: "Found, waiting for the first reading",
  srcNeedsKey: "Found, needs your key",
  srcFormat: "Answer changed, an update will fix it",
  srcNotRunning: "Not open right now",
  srcOrg: "Managed by your organization",
  srcOrgNote: "Your organization manages this account and does not share its usage numbers.",
  srcError: "Could not read just now",
  srcOff: "Off, not read",
  srcAlso: "Also on this computer: {names}.",
  srcAlsoSetup: "Set up in Settings",
  srcOpenFailed: "Could not open {name}. Open it yourself from the app menu.",
  srcOpenFailedWin: "Could not open {name}. Open it yourself from the Start menu.",
  saveRefused: "Could not save the change: the settings show what is stored.",
  saveRefusedSettings: "The settings cannot be saved: they show what is stored.",
  settingsUnreadable: "The settings cannot be read or saved now: Tallymere leaves the file as it is until it can be read.",
  srcOffRefused: "{name} was not switched off: the change could not be saved.",
  srcOnRefused: "{name} was not switched on: the change could not be saved.",
  historySetAside: "The usage history file is far larger than a history can be, so Tallymere starts a new history. The old file was kept here:",
  historySetAsideForeign: "The usage history file held no usage history (the text of another file, perhaps), so Tallymere starts a new history. The old file was kept here:",
  historySetAsideEntries: "The usage history file held lines that are no usage points, or points the history no longer keeps, so Tallymere wrote it again without them. The old file was kept here:",
  historySetAsideFull: "The usage history file holds lines that are no usage points, or points the history no longer keeps, but it could not be set aside: its earlier copies, history.jsonl.bad and history.jsonl.2.bad to history.jsonl.9.bad, take every name for one. Tallymere goes on with the file as it is. The first copy is here:",
  historyUnreadable: "The usage history cannot be read or saved now: Tallymere leaves the file as it is until it can be read, and keeps the new readings until then.",
  settingsSetAside: "The settings file could not be read, so Tallymere uses the default settings. The old file was kept here:",
  settingsSetAsideSaved: "The settings file could not be read, so it was set aside and the change was saved in a new one. The old file was kept here:",
  settingsSetAsideAgain: "The settings file could not be read, so it was set aside and Tallymere saves its current settings again in a new one. The old file was kept here:",
  noticeOk: "OK",
  srcStepDone: "Then Tallymere shows its limits here on its own.",
  srcSetUp: "Set up",
  srcStateReady: "Ready",
  srcStateMissing: "Not installed",
  srcStateSignedOut: "Sign-in needed",
  srcStateClosed: "Not open",
  srcStateKey: "API key needed",
  srcEmpty: "Nothing is left: requests are refused until you top up or the limit renews.",
  srcNoNumbers: "The answer had no limits or balance to show.",
  tokensCut: "A damaged log file was read only in part, so the token totals leave out the rest of it.",
  srcBalance: "Balance: {amount}",
  srcKeyLeft: "Left on this key: {amount}",
  srcUsedAll: "Used so far: {amount}",
  srcSpendMonth: "Spent this month: {amount}",
  srcExtraCredits: "Extra credits: {n}",
  srcBonusLeft: "Bonus credits left: {n}",
  srcTopUpLeft: "Top-up credits left: {n}",
  srcCreditsLeft: "Credits left: {n}",

  // Sources, keys
  srcKeyChecking: "Checking the key with {name}…",
  srcKeySaved: "Saved. {name} now shows on the main page.",
  srcKeyRemoved:
    "The key is removed from this computer. To cancel it for good, delete it at {name} too.",
  srcKeyRejected:
    "{name} did not accept this key. Check that you copied all of it, or make a new one.",
  srcKeyWrong: "That does not look like an API key. Paste it without spaces.",
  srcKeyPlaceholder: "Paste your API key",
  srcKeyStepRegion:
    "Open the keys page of your account's region: the international site, or the China site if your account is there.",
  srcKeyStepCreate: "Create a new API key and copy it.",
  srcKeyStepSave: "Paste the key below and click Save.",
  srcKeyWarn:
    "Anyone who has this key can use your account. Tallymere keeps it in the system's password store and sends it only to this service.",
  srcAdminPlaceholder: "Paste the admin key",
  srcAdminStepCreate: "Create an admin key on the admin keys page (only organization admins can) and copy it.",
  srcAdminStepSave: "Paste the admin key below and click Save.",
  srcAdminWarn:
    "An admin key can manage your whole organization. Tallymere only reads costs with it, keeps it in the system's password store and sends it only to this service.",
  srcAdminRejected:
    "{name} did not accept this key. Organization costs need an admin key from the admin keys page, not a project or workspace key.",
  srcAdminNotAdmin:
    "This is not an admin key, so Tallymere did not send it anywhere. Organization costs need an admin key from the admin keys page.",

  // Sources, per source
  srcAgWhy: "Reads the limits of your Antigravity models from the Antigravity app while it is open.",
  srcAgStep1: "Install Antigravity and sign in.",
  srcAgStep2: "Keep Antigravity open while you work.",
  srcAgStep3: "Tallymere reads its limits whenever Antigravity is open.",
  srcAgAgy: "Starting the 5-hour window also needs Antigravity's command-line tool, agy.",
  srcAgOpen: "Open Antigravity",
  srcAgDownload: "Download Antigravity",
  srcCxWhy: "Reads the ChatGPT and Codex limits through the Codex app or the Codex CLI on this computer.",
  srcCxStep1: "Install the Codex app or the Codex CLI.",
  srcCxStep2:
    "Sign in once with your ChatGPT account: in the Codex app, or run codex in a terminal and choose Sign in with ChatGPT.",
  srcCxStep2Win:
    "Sign in once with your ChatGPT account: in the Codex app, or run codex in PowerShell and choose Sign in with ChatGPT.",
  srcCxDocs: "Codex CLI guide",
  srcCxApp: "Codex app",
  srcClWhy: "Reads the Claude Code limits of your Claude subscription.",
  srcClStep1: "Install Claude Code.",
  srcClStep2: "Sign in to Claude Code once with your Claude subscription.",
  srcClDocs: "Claude Code guide",
  srcClApp: "Claude app",
  srcGkStep1: "Install the Grok CLI.",
  srcGkStep2: "Run grok login in a terminal once and sign in.",
  srcGkStep2Win: "Run grok login in PowerShell once and sign in.",
  srcGkDocs: "Grok CLI guide",
  srcOrWhy: "Shows the credits left on your OpenRouter account.",
  srcOrStep1: "Sign in to OpenRouter and open the Keys page.",
  srcOrKeys: "Open OpenRouter keys",
  srcDsWhy: "Shows the balance of your DeepSeek API account.",
  srcDsStep1: "Sign in to the DeepSeek platform and open API keys.",
  srcDsKeys: "Open DeepSeek API keys",
  srcKmWhy: "Shows the balance of your Kimi API account.",
  srcKmKeys: "Kimi keys (international)",
  srcKmKeysCn: "Kimi keys (China)",
  srcMmWhy: "Shows the balance and limits of your MiniMax API account.",
  srcMmKeys: "MiniMax keys (international)",
  srcMmKeysCn: "MiniMax keys (China)",
  srcOaWhy: "Shows what your OpenAI organization spends on the API.",
  srcOaStep1: "Sign in to the OpenAI platform as an owner of your organization.",
  srcOaKeys: "Open OpenAI admin keys",
  srcAnWhy: "Shows what your Anthropic organization spends on the API.",
  srcAnStep1: "Sign in to the Anthropic Console as an admin of your organization.",
  srcAnKeys: "Open Anthropic admin keys",
  srcAnNote:
    "Admin keys exist only for organizations, so an individual Console account and Claude's Team plan have none.",
  srcCpWhy: "Shows your GitHub Copilot premium requests and AI credits.",
  srcCpStep1: "Install the GitHub CLI (gh).",
  srcCpStep2: "Run gh auth login in a terminal once and sign in.",
  srcCpStep2Win: "Run gh auth login in PowerShell once and sign in.",
  srcCpInstall: "Install the GitHub CLI",
  srcCpUsage: "Copilot usage on GitHub",
  srcCpNote: "Tallymere asks the GitHub CLI for your usage. It never sees your GitHub password.",
  srcCpOrgStatus: "No personal Copilot usage",
  srcCpOrgNote:
    "Your Copilot seat is paid for by an organization, so GitHub shows no personal usage for it.",
  srcCpAiCredits: "AI credits used: {n}",
  srcCpPremium: "Premium requests used: {n}",
  srcKrWhy: "Reads your Kiro usage through the Kiro CLI on this computer.",
  srcKrStep1: "Install the Kiro CLI.",
  srcKrStep2: "Run kiro-cli login in a terminal once and sign in.",
  srcKrStep2Win: "Run kiro-cli login in PowerShell once and sign in.",
  srcKrDocs: "Kiro CLI guide",
  srcKrNote: "Kiro counts its usage in credits per month.",
  srcKrOrgNote: "Your organization manages this Kiro plan and does not share its usage numbers.",
  srcKrLogin:
    "The Kiro CLI is not signed in. Run kiro-cli login in a terminal, then click Refresh.",
  srcJbWhy: "Reads your JetBrains AI quota from the JetBrains IDEs on this computer.",
  srcJbStep1: "Sign in to JetBrains AI in one of your JetBrains IDEs.",
  srcJbDocs: "JetBrains AI guide",
  srcJbNote: "The quota is updated when you use AI in a JetBrains IDE.",

  // GitHub
  srcGhScope:
    "The GitHub CLI needs one more permission. Run {cmd} in a terminal, then click Refresh.",
  srcGhLogin:
    "The GitHub CLI is not signed in. Run gh auth login in a terminal, then click Refresh.",
  srcGhAppOr: "No GitHub CLI? Sign in with GitHub instead.",
  srcGhAppSignIn: "Sign in with GitHub",
  srcGhAppCode: "Enter this code on GitHub:",
  srcGhAppOpen: "Open GitHub's sign-in page",
  srcGhAppWaiting: "Waiting for you to approve Tallymere on GitHub…",
  srcGhAppCancel: "Cancel",
  srcGhAppDenied: "The sign-in was cancelled on GitHub. You can start again.",
  srcGhAppExpired:
    "The code expired before the sign-in was finished. Start again to get a new code.",
  srcGhAppFailed: "Could not sign in with GitHub: {why}",
  srcGhAppSignedIn:
    "Signed in with GitHub. The sign-in is kept in the system's password store and sent only to GitHub. When the GitHub CLI works, Tallymere asks it first.",
  srcGhAppSignOut: "Sign out of GitHub",
  srcGhAppSignedOut: "Signed out. Tallymere no longer keeps a GitHub sign-in.",
  srcGhAppRevoke:
    "Signing out here does not remove Tallymere from your GitHub account. To do that, revoke it under Authorized GitHub Apps.",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "Tallymere’s GitHub sign-in has expired or was revoked on GitHub. Sign in again.",
  srcGhAppAgainBtn: "Sign in again",
} as const;

export type TextKey = keyof typeof en;
