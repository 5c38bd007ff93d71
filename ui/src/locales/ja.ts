// Japanese texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const ja = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Geminiモデル",
  notRunning: "Antigravityが開いていません。開くと上限が表示されます。",
  notInstalled: "このコンピューターには見つかりません。",
  readFailed: "上限を読み取れませんでした：{why}",
  refresh: "更新",
  quit: "終了",
  plan: "プラン：{plan}",
  settings: "設定",
  showLimits: "表示と警告の対象にする上限",
  launchAtLogin: "ログイン時に開く",
  hide: "非表示",
  ago: "最終更新：{age}前",
  dragHere: "このバーをドラッグしてウィンドウを移動",
  closeWin: "閉じる",
  pinnedInfo: "閉じるまでここに表示されたままになります",
  backToBar: "トレイに戻す",
  backToBarWin: "タスク バーに戻す",
  language: "言語",
  langAuto: "自動",
  allowNotify: "通知を許可",
  testBody: "通知はオンになっています。",
  alertsTitle: "使用量が次の値に達したら警告",
  quitAsk:
    "アプリを終了しますか？トレイから消えます。元に戻すには、アプリメニューからTallymereを開いてください。",
  quitAskWin:
    "アプリを終了しますか？タスク バーから消えます。元に戻すには、スタート メニューを開いて「Tallymere」と入力し、Enterキーを押してください。",
  quitYes: "終了する",
  timeTick: "この期間の残り時間",
  timeTickUsed: "この期間の経過時間",
  testNotify: "テスト通知を送信",
  about: "このアプリについて",
  madeBy: "開発元：{name}",
  website: "Webサイト",
  reportProblem: "問題を報告",
  checking: "確認中…",
  version: "バージョン{v}",
  localOnly:
    "ほとんどの上限は、このコンピューター上のツールから読み取ります。各ツールはそれぞれのサーバーと通信します。Tallymere自体がオンラインになるのは、アップデート、設定したスマートフォン通知、そしてキーやサインインを追加したサービス（ManusやGitHubなど）の数値を読み取るときだけです。",
  localOnlyReports:
    "ほとんどの上限は、このコンピューター上のツールから読み取ります。各ツールはそれぞれのサーバーと通信します。Tallymere自体がオンラインになるのは、アップデート、匿名のエラーレポート、設定したスマートフォン通知、そしてキーやサインインを追加したサービス（ManusやGitHubなど）の数値を読み取るときだけです。",
  agClosed: "Antigravityが閉じているか、応答していません。この数値は{age}前のものです。",
  noClaudeLimits: "Claude Codeからプランの上限が報告されませんでした。",
  lowTitle: "{tool}：{label}",
  lowBody: "残り{pct}%です。",
  lowBodyUsed: "使用済み{pct}%です。",
  fullBody: "再び残り100%になりました。",
  fullBodyUsed: "上限がリセットされました。使用済み0%です。",
  back: "戻る",
  updating: "アップデート中…",
  runsOut: "このペースでは、{clock}ごろに上限を使い切ります",
  useNow: "今いちばん残っているのは{tool}です（{pct}%）",
  hideTray: "トレイからTallymereを隠す",
  hideTrayWin: "タスク バーからTallymereを隠す",
  foundTitle: "このコンピューターで検出されたもの",
  found: "検出済み",
  notFound: "未検出",
  lastsLine: "このペースなら、リセットまでに使い切る上限はありません。",
  leftPct: "残り{pct}%",
  usedPct: "使用済み{pct}%",
  tipCell: "{kind}：残り{left}%、使用済み{used}%",
  tipHead: "{name} — {cells}",
  tipJoin: "／",
  renewedWaiting: "リセット済み、新しいデータを待っています",
  demoOn: "サンプルデータを表示",
  demoBanner: "サンプルデータです。設定でオフにできます。",
  signInNeeded: "サインインが必要",
  errorReports: "エラーレポートを送信",
  errorReportsHelp:
    "匿名です。送信するのはバージョン、システム、エラーの内容だけです。使用量の数値、ファイル、アカウント情報は送信しません。",
  noToolsFound:
    "上限のあるAIツールは、まだこのコンピューターで見つかっていません。追加方法は設定で確認できます。",
  allSourcesOff: "すべてのソースがオフになっています。表示したいソースを設定でオンにしてください。",
  onTopOn:
    "Tallymereは他のウィンドウより手前に表示されます。クリックすると、他のウィンドウの後ろに隠れるようになります。",
  onTopOff:
    "Tallymereは他のウィンドウの後ろに隠れることがあります。クリックすると、常に手前に表示します。",
  dockIcon: "ドックとウィンドウ一覧にTallymereを表示",
  dockIconWin: "タスク バーにTallymereのボタンを表示",
  agoSignedOut: "サインアウト済み、最終更新：{age}前",
  signInShort: "サインイン",
  cardMoveHint: "ドラッグしてこのカードを移動。キーボード：{keys}",

  // Window kinds and durations
  fiveHour: "5時間の上限",
  week: "週間の上限",
  day: "1日の上限",
  month: "月間の上限",
  window: "{mins}分の上限",
  h5: "5時間",
  weekShort: "週間",
  dayShort: "1日",
  monthShort: "月間",
  windowShort: "{mins}分",
  durDays: "{d}日{h}時間",
  durHours: "{h}時間{m}分",
  durMins: "{m}分",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude・GPTモデル",
  claudeNoAnswer:
    "Claude Codeは実行されましたが、出力を読み取れませんでした。Tallymereが再試行します。",
  claudeSignIn:
    "Claude Codeはインストールされていますが、Claudeのサブスクリプションでサインインしていないため、表示できる上限がありません。サブスクリプションをお持ちの場合は、一度サインインすればTallymereが上限を読み取れるようになります。",
  claudeSignInBtn: "Claude Codeにサインイン",
  claudeSignInOpened:
    "ターミナルウィンドウが開き、ブラウザーでClaudeへのサインインを求められます。ウィンドウにサインイン済みと表示されたら、ウィンドウを閉じてかまいません。",
  claudeAppNote:
    "Claudeアプリにサインインするだけでは足りません。Claude Codeには別途、一度だけサインインが必要です。",
  claudeOutTitle: "Claude Codeがサインアウトされています",
  claudeOutBody:
    "Claudeの上限が更新されなくなりました。Tallymereを開いて、もう一度サインインしてください。",

  // Codex
  codex: "ChatGPTとCodex",
  cxStale: "{tool}が応答していません。この数値は{age}前のものです。",
  codexNameTitle: "OpenAIの上限の呼び名",
  codexNameHelp: "ここではどちらの名前も同じ上限を指します。なじみのある方を選んでください。",
  cxReached: "{tool}はこの上限に達しました。リセット後に再びリクエストできます。",
  cxCredits:
    "{tool}のクレジットを使い切りました。クレジットを追加するか、リセットを待ってください。",
  cxWorkspace:
    "ワークスペースが{tool}の上限に達しました。ワークスペースのオーナーに上限の引き上げを依頼してください。",
  cxSpend: "{tool}に設定された利用額の上限に達しました。",
  codexSignIn:
    "Codexはインストールされていますが、ChatGPTでサインインしていないため、表示できる上限がありません。使用上限にはAPIキーではなくChatGPTでのサインインが必要です。ChatGPTアカウントでCodexに一度サインインすれば、Tallymereが上限を読み取れるようになります。",

  // Grok
  grokHow: "このコンピューター上のGrok CLIを通じて、Grokプランの使用量を読み取ります。",
  grokNotInstalled: "このコンピューターにGrok CLIが見つかりませんでした。",
  grokSignIn:
    "Grok CLIはこのコンピューターにありますが、サインインしていないため、表示できる使用量がありません。ターミナルで「grok login」を一度実行してから、このパネルをもう一度開いてください。",
  grokSignInWin:
    "Grok CLIはこのコンピューターにありますが、サインインしていないため、表示できる使用量がありません。PowerShellまたはコマンド プロンプトで「grok login」を一度実行してから、このパネルをもう一度開いてください。",
  grokFreeNoPct: "Grokは無料プランでは使用量の割合を返しません。",
  grokNoPct: "このプランでは、Grokから使用量の割合が返されませんでした。",
  grokFormatChanged:
    "Grokからの応答は、このバージョンのTallymereではまだ読み取れない形式でした。アップデートで修正されます。",

  // Manus
  manusCredits: "残りクレジット：{n}",
  manusKeyRejected:
    "ManusはこのAPIキーを受け付けませんでした。すべてコピーできているか確認するか、新しいキーを作成してください。",
  manusKeyWrong: "APIキーではないようです。スペースを含めずに貼り付けてください。",
  manusWhy: "Manusアカウントの残りクレジットを表示します。これにはManusのAPIキーが必要です。",
  manusStep1: "ブラウザーでManusにサインインします。",
  manusStep2: "APIキーのページを開き、新しいキーを作成します。",
  manusStep3: "キーをコピーして下に貼り付け、［保存］をクリックします。",
  manusOpenKeys: "ManusのAPIキーを開く",
  manusKeyPlaceholder: "ManusのAPIキーを貼り付け",
  manusSave: "保存",
  manusChecking: "Manusでキーを確認しています…",
  manusSaved: "保存しました。Manusのクレジットがメインページに表示されます。",
  manusRemoved:
    "キーをこのコンピューターから削除しました。完全に無効にするには、Manusでも削除してください。",
  manusKeyInUse: "使用中のキー：{key}",
  manusRemove: "キーを削除",
  manusKeyNote:
    "このキーがあれば、誰でもあなたのManusアカウントを使えます。Tallymereはキーをシステムのパスワード保管庫に保存し、Manusにのみ送信します。",

  // Missing tools on the main view
  panelClMissing:
    "これらの上限を表示するには、ClaudeアプリまたはClaude Codeをインストールしてください。",
  panelCxMissing:
    "これらの上限を表示するには、CodexアプリまたはCodex CLIをインストールしてください。",
  panelAgMissing: "上限を表示するには、Antigravityをインストールしてください。",
  panelGkMissing: "上限を表示するには、Grok CLIをインストールしてください。",

  // Percent mode
  modeLeft: "残り",
  modeUsed: "使用済み",
  modeAria: "残りと使用済みの表示を切り替え",

  // Resets
  resetsIn: "{time}後にリセット（{clock}）",
  resets: "利用可能な上限リセット：{n}回",
  resetBody: "{tool}：5時間の上限がリセットされました。今始めれば、次の枠も早く始まります。",
  resetRemind: "5時間の上限がリセットされたら通知",
  resetRemindHelp:
    "すぐに使い始められるので、次のリセットも早く来ます。このためにTallymereが独自にリクエストを送ることはありません。",
  resetAsTitle: "リセットの表示方法",
  resetAsClock: "時刻",
  resetAsLeft: "残り時間",

  // Notifications
  notifySent: "テスト通知が画面に表示されるはずです。",
  notifySentWin: "テスト通知が画面の右下に表示されるはずです。",
  notifySettings: "通知設定",
  notifyHelp:
    "通知が表示されませんか？デスクトップの通知設定を開いて、Tallymereを許可してください。",
  notifyHelpWin: "通知が表示されませんか？［通知設定］を開いて、Tallymereを許可してください。",

  // Updates
  updated: "{clock}に更新",
  updateNow: "今すぐアップデート",
  updateAuto:
    "バージョン{v}を利用できます。アップデートするには、Tallymereを開いて設定に進んでください。",
  checkUpdates: "アップデートを確認",
  upToDate: "最新バージョン（{v}）です。",
  updateReady: "バージョン{v}を利用できます。",
  updateFailed: "確認できませんでした。しばらくしてから、もう一度お試しください。",
  updateNoBuild:
    "新しいバージョンが出ていますが、このコンピューター向けはまだありません。今は何もする必要はありません。",
  updateInstallFailed: "アップデートに失敗しました。しばらくしてから、もう一度お試しください。",
  updateNotOffered:
    "アップデートに失敗しました。インストールされたプログラムが告知されたバージョンではないため、新しいリリースが出るまでこのリリースは再び提供されません。",
  updateWhy: "理由：{why}",
  updateManaged:
    "バージョン{v}を利用できます。Tallymereはシステムのパッケージマネージャーでインストールされています。パッケージマネージャーでアップデートしてください。",
  updateByPackageManager:
    "Tallymereはシステムのパッケージマネージャーでインストールされています。パッケージマネージャーでアップデートしてください。",

  // History
  history: "過去24時間",
  history7: "過去7日間",
  historyTitle: "履歴",
  historyDays: "{n}日間",
  historyEmpty: "まだデータが足りません。",
  historyAxisLeft: "線は残りを%で示します。",
  historyAxisUsed: "線は使用済みを%で示します。",

  // Theme
  themeTitle: "外観",
  themeAuto: "自動",
  themeLight: "ライト",
  themeDark: "ダーク",
  themeFlip: "昼／夜を切り替え",

  // Tray and meter
  barPick: "トレイにどのモデルを表示しますか？",
  barPickWin: "タスク バーにどのモデルを表示しますか？",
  barEmpty: "何も選ばない場合、トレイには残りが最も少ない上限が表示されます。",
  barEmptyWin: "何も選ばない場合、タスク バーには残りが最も少ない上限が表示されます。",
  barNotch:
    "デスクトップによっては、バーがいっぱいになるとトレイアイコンが隠れます。リングが見当たらない場合は、モデルを減らすか、フローティングメーターを使ってください。",
  barMax:
    "Tallymereがトレイに表示できるモデルは5つまでです。フローティングメーターにはすべてのモデルを表示できます。",
  barMaxWin:
    "Tallymereがタスク バーに表示できるモデルは5つまでです。フローティングメーターにはすべてのモデルを表示できます。",
  barLead: "残り：",
  barTail: "",
  barLeadUsed: "使用済み：",
  barTailUsed: "",
  stripOn: "フローティングメーターを表示",
  stripVertical: "モデルを縦に並べる",
  stripHelp: "画面上の好きな場所にドラッグできる小さなメーターです。",
  stripPick: "フローティングメーターにどのモデルを表示しますか？",
  stripMaxSmall:
    "この画面では、メーターに表示できるモデルは{n}個までです。縦に並べると、もっと表示できます。",
  stripWeekReset: "週間と月間の上限のリセット時刻もメーターに表示",
  stripRow: "モデルを1行に並べる",

  // Settings block heads
  sbMenuBar: "トレイ",
  sbMenuBarWin: "タスク バー",
  sbMeter: "フローティングメーター",
  sbLimits: "上限",
  sbAlerts: "通知",
  sbGeneral: "一般",
  sbAutoStart: "自動スタート",

  // Phone
  phoneTitle: "スマートフォン通知",
  phoneTopic: "チャンネル名",
  phoneSent: "送信しました。スマートフォンを確認してください。",
  phoneFailed: "送信できませんでした。チャンネル名と接続を確認してください。",
  phoneStep1: "1. 無料のntfyアプリをインストールします：",
  phoneStep2: "2. 通知チャンネルの名前を決めます。ntfyアプリでは「トピック」と呼ばれます。",
  phoneStep2b: "ntfyアプリで＋をタップし、この名前を入力します。",
  phoneStep3: "3. 下のボタンをクリックします。名前が保存され、テスト通知が送信されます。",
  phoneTestBtn: "保存してテスト通知を送信",
  phoneAuto: "自動で作成",
  phoneOwn: "自分で入力",
  qrWebLabel:
    "iPhoneやその他のスマートフォン：このチャンネルのWebページが開きます。アプリには追加されないため、アプリでも名前を追加してください。",
  qrAndroidLabel: "ntfyアプリをインストールしたAndroid：アプリが開き、チャンネルが追加されます。",
  qrTooLong: "この名前はQRコードにするには長すぎます。アプリで手入力してください。",
  qrStoreShow: "App StoreとGoogle PlayのQRコード",
  qrTopicShow: "代わりにQRコードでチャンネルを追加",
  topicPublicNote:
    "公開ntfyサーバー上のチャンネルは公開されています。名前を知っている人は誰でもメッセージを読んだり送ったりできます。自動で作成した名前はランダムで推測されにくいものです。他の人に教えないでください。",

  // Welcome
  welcomeTitle: "ようこそ",
  welcomeLogo:
    "トレイの各リングの色は、その上限がどれだけの速さで使われているかを示します。Wは週間の上限、Sは5時間の上限です。目安は、週間の上限なら1日に7分の1、5時間の上限なら1時間に5分の1です。緑：これまでの使用量が目安以下。黄：目安前後。赤：目安を丸1日分（Sは1時間分）以上超過。残りが15%以下になると、リングは常に赤になります。",
  welcomeLogoWin:
    "タスク バーの各リングの色は、その上限がどれだけの速さで使われているかを示します。Wは週間の上限、Sは5時間の上限です。目安は、週間の上限なら1日に7分の1、5時間の上限なら1時間に5分の1です。緑：これまでの使用量が目安以下。黄：目安前後。赤：目安を丸1日分（Sは1時間分）以上超過。残りが15%以下になると、リングは常に赤になります。",
  welcomeTrayWin:
    "Windows 11では新しいアイコンが非表示になることがあります。Tallymereのリングが時計の横にない場合は、そこにある「^」矢印をクリックし、各リングをタスク バーにドラッグしてください。",
  welcomeNotify: "通知を許可すると、上限をほぼ使い切ったときに警告を受け取れます。",
  welcomeLogin:
    "アプリはログイン時に開くので、常にトレイに表示されます。これはTallymereの設定で変更できます。",
  welcomeLoginWin:
    "アプリはWindowsへのサインイン時に開くので、常にタスク バーに表示されます。これはTallymereの設定で変更できます。",
  welcomeLoginOff:
    "ログイン時にTallymereを開くには、Tallymereの設定で［ログイン時に開く］をオンにしてください。",
  welcomeStart: "開始",
  welcomeToolsTitle: "お使いのツール",
  welcomeToolsIntro:
    "使っているツールだけをセットアップしてください。Tallymereはこのコンピューターからツールを読み取ります。",
  welcomeToolsBrowser: "ブラウザーでClaudeやChatGPTを開いているだけでは足りません。",

  // Extra accounts
  acctUnreadable:
    "アカウントファイルを読み取れないため、追加のアカウントは表示されません。再び読み取れるようになるまで、アカウントの追加、再サインイン、削除はできません。理由:",
  acctRefused: "何も変更されていません。アカウントファイルを読み取れません。",
  accountsSetAside:
    "アカウントファイルを読み取れなかったため、別に保管しました。そこに記載されていた追加のアカウントは、次の場所に保管された古いファイルにあります:",
  accountsSetAsideEntries:
    "アカウントファイルに Tallymere が使用できない項目が含まれていたため、アカウントを保存し直す前にファイルを別に保管しました。それらの項目を含む古いファイルは、次の場所に保管されています:",
  acctTitle: "アカウント",
  acctHelp:
    "同じツールの複数のアカウントの上限を表示できます。追加のアカウントは、それぞれ専用のフォルダーで個別にサインインします。通常のサインインはそのまま変わりません。",
  acctDefault: "通常のサインイン",
  acctAdd: "アカウントを追加",
  acctSignIn: "サインイン",
  acctSignedOut: "サインインしていません",
  acctWaiting: "最初のデータを待っています",
  acctNick: "名前（任意）",
  acctRemove: "削除",
  acctRemoveAsk:
    "このアカウントをTallymereから削除しますか？専用フォルダーからサインアウトし、そのフォルダーを削除します。通常のサインインには影響しません。",
  acctRemoveYes: "削除する",
  acctKeep: "残す",
  acctOpened:
    "{name}にサインインするためのターミナルウィンドウが開きました。追加したいアカウントでサインインしてください。数分以内に、ここに上限が表示されます。",
  acctNumber: "アカウント{n}",
  acctMax: "追加できるアカウントは{n}個までです。",
  acctFailed:
    "{name}のサインインを開始できませんでした。もう一度お試しいただくか、{name}がインストールされているか確認してください。",

  // Auto-Starter
  asTitle: "5時間枠を自動で開始",
  asEnable: "指定した時刻に5時間枠を開始",
  asTime: "スケジュール（HH:MM）",
  asTimeDesc:
    "コンピューターの電源オフやスリープで逃した開始は、3時間以内に実行されます。失敗した開始は30分ごとに再試行し、全部で最大3回試します。",
  asClaudeCodeDesc:
    "Claude Code：プランで最も軽いモデルに1語のプロンプトを送り、claudeを1回実行します。これで5時間枠が始まり、上限を少し使います。",
  asCodexDesc:
    "Codex：プランで最も軽いモデルに1語のプロンプトを送り、codexを1回実行します。これで5時間枠が始まり、上限を少し使います。",
  asAgyDesc:
    "ご自身のアカウントで最も軽いGeminiまたはClaudeモデルに1語のプロンプト「OK」を送り、agyを1回実行します。これでそのモデルグループの5時間枠が始まり、上限を少し使います。",
  asToolsHint:
    "CodexとClaude Codeは、このコンピューターにツールがインストールされ、サインインしていて、そのプランに5時間枠がある場合にここで選択できます。",
  asRepeat: "一定の間隔で繰り返す",
  asInterval: "間隔（H:MM）",
  asInvalid:
    "間隔は1:00〜24:00の範囲で、H:MMの形式で入力してください（例：5:01）。保存済みの間隔（{interval}）が引き続き使われます。",
  asRecommended: "推奨：{interval}（5時間枠＋1分）",
  asRepeatDesc: "{time}の開始後、その日のうちは{interval}ごとに再び開始します。",
  asPerDay:
    "この間隔での1日の開始回数：最大{count}回。開始のたびに、選択したモデルに実際のリクエストが送られ、上限を少し使います。",
  asNext: "次回の開始：{when}",
  asToday: "今日の{time}",
  asTomorrow: "明日の{time}",
  asLastOk: "前回の開始：{time}（{targets}）",
  asFailed: "自動スタートは{models}で失敗しました：{reason}。",
  asPartial:
    "自動スタートは{okModels}にプロンプトを送りましたが、{failedModels}では失敗しました：{reason}。",
  asRetry: "{minutes}分後に再試行します。この開始の試行は全部で最大{times}回です。",
  asGiveUp: "この開始はもう再試行しません。次回の開始は{time}です。",
  asTimeout: "2分以内に応答がありませんでした",
  asToolExit: "{name}がコード{code}で終了しました",
  asNotReady:
    "{name}はこのコンピューターで準備ができていません（未インストール、未サインイン、または5時間枠がありません）",
  asAgyRemind: "通知だけ受け取る",
  asAgyAuto: "自動で開始",
  asRemindNote:
    "「通知だけ受け取る」では何も送信されません。指定した時刻に通知が届くので、ご自身で枠を開始してください。",
  asReminderTitle: "⏰ 5時間枠を開始する時間です（{time}）",
  asReminderBody: "5時間枠を開始できます。Antigravityで何かプロンプトを送ると開始されます。",
  asConsentTitle: "自動スタートにプロンプトの送信を許可しますか？",
  asConsentAccept: "同意して続行",
  asConsentTerms: "利用規約を読む",
  asAgyTerms:
    "Antigravityの提供元は、一般向けプランで他のアプリからagyを使うことをサポートしていません。使うかどうかはご自身で判断してください。",
  asAgyMissing:
    "Antigravityのコマンドラインツールagyがこのコンピューターで見つからなかったため、Antigravityは表示されていません。",

  // Start now
  startNow: "{name}：今すぐ5時間枠を開始（短いリクエストを1回送信）",
  startNowBusy: "開始中…",
  startNowOk: "開始しました",
  startNowFail: "開始できませんでした",
  startNowOut: "サインアウト済み",
  startNowOutFull:
    "{name}はサインアウトしているため、5時間枠を開始できません。先にサインインしてください。",
  startNowShow: "クリックしてパネルで確認",
  startNowConsent: "TallymereからAntigravityへのプロンプト送信を許可しますか？",
  startWhyModel: "このアカウントではデフォルトのモデルを使用できません",
  startWhyRetried: "このアカウントではデフォルトのモデルを使用できないため、{model}で送信しました",
  startWhyLimit: "上限に達しています",
  startWhySignedOut: "{name}にサインインしていません",
  startWhyNetwork: "サービスに接続できませんでした",
  startWhyNoStart: "このコンピューターで{name}を起動できませんでした",

  // Sources, general
  srcTitle: "ソース",
  srcIntro:
    "Tallymereはこれらのソースを読み取ります。不要なものはオフにしてください。その他のソースには追加方法が記載されています。",
  srcNoneFound:
    "このコンピューターではまだ何も見つかっていません。下のソースに追加方法が記載されています。",
  srcMore: "追加できるその他のソース",
  srcHow: "セットアップ方法",
  srcSwitchAria: "{name}を表示",
  srcOk: "動作中",
  srcWaiting: "検出済み、最初のデータを待っています",
  srcNeedsKey: "検出済み、キーが必要です",
  srcFormat: "応答形式が変更されました（アップデートで修正されます）",
  srcNotRunning: "現在開いていません",
  srcOrg: "組織が管理",
  srcOrgNote: "このアカウントは組織が管理しており、使用量の数値は共有されていません。",
  srcError: "今は読み取れませんでした",
  srcOff: "オフ（読み取りなし）",
  srcAlso: "このコンピューターには{names}もあります。",
  srcAlsoSetup: "設定でセットアップ",
  srcOpenFailed: "{name}を開けませんでした。アプリメニューから手動で開いてください。",
  srcOpenFailedWin: "{name}を開けませんでした。スタート メニューから手動で開いてください。",
  saveRefused: "変更を保存できませんでした。設定には保存されている内容が表示されています。",
  saveRefusedSettings: "設定を保存できません。設定には保存されている内容が表示されています。",
  settingsUnreadable: "現在、設定を読み取ることも保存することもできません。ファイルを再び読み取れるようになるまで、Tallymere はファイルを変更しません。",
  srcOffRefused: "{name}をオフにできませんでした。変更を保存できませんでした。",
  srcOnRefused: "{name}をオンにできませんでした。変更を保存できませんでした。",
  historySetAside: "使用履歴のファイルが履歴としてありえないほど大きいため、Tallymere は新しい履歴を始めます。古いファイルは次の場所に保管されています:",
  historySetAsideForeign: "使用履歴のファイルに使用履歴が含まれていなかったため (別のファイルの内容かもしれません)、Tallymere は新しい履歴を始めます。古いファイルは次の場所に保管されています:",
  historySetAsideEntries: "使用履歴のファイルに使用履歴の点ではない行、または履歴がもう保持しない点が含まれていたため、Tallymere はそれらを除いて書き直しました。古いファイルは次の場所に保管されています:",
  historySetAsideFull: "使用履歴のファイルに使用履歴の点ではない行、または履歴がもう保持しない点が含まれていますが、退避できませんでした。以前のコピー (history.jsonl.bad と history.jsonl.2.bad から history.jsonl.9.bad) が退避用の名前をすべて使っています。Tallymere はファイルをそのまま使い続けます。最初のコピーはここにあります:",
  historyUnreadable: "現在、使用履歴を読み取ることも保存することもできません。ファイルを再び読み取れるようになるまで、Tallymere はファイルを変更せず、新しい記録を保持します。",
  settingsSetAside: "設定ファイルを読み取れなかったため、Tallymere は既定の設定を使用しています。古いファイルは次の場所に保管されています:",
  settingsSetAsideSaved: "設定ファイルを読み取れなかったため、変更は新しいファイルに保存されました。古いファイルは次の場所に保管されています:",
  settingsSetAsideAgain: "設定ファイルを読み取れなかったため、そのファイルを別に保管し、Tallymere は現在の設定を新しいファイルに保存し直します。古いファイルは次の場所に保管されています:",
  noticeOk: "OK",
  srcStepDone: "あとはTallymereが自動でここに上限を表示します。",
  srcSetUp: "セットアップ",
  srcStateReady: "準備完了",
  srcStateMissing: "未インストール",
  srcStateSignedOut: "サインインが必要",
  srcStateClosed: "開いていません",
  srcStateKey: "APIキーが必要",
  srcEmpty: "残りがありません。チャージするか上限がリセットされるまで、リクエストは拒否されます。",
  srcNoNumbers: "応答に表示できる上限や残高がありませんでした。",
  tokensCut: "破損したログファイルは一部しか読み取れなかったため、残りの部分はトークンの合計に含まれていません。",
  srcBalance: "残高：{amount}",
  srcKeyLeft: "このキーの残り：{amount}",
  srcUsedAll: "これまでの使用額：{amount}",
  srcSpendMonth: "今月の支出：{amount}",
  srcExtraCredits: "追加クレジット：{n}",
  srcBonusLeft: "残りボーナスクレジット：{n}",
  srcTopUpLeft: "残りチャージクレジット：{n}",
  srcCreditsLeft: "残りクレジット：{n}",

  // Sources, keys
  srcKeyChecking: "{name}でキーを確認しています…",
  srcKeySaved: "保存しました。{name}がメインページに表示されます。",
  srcKeyRemoved:
    "キーをこのコンピューターから削除しました。完全に無効にするには、{name}でも削除してください。",
  srcKeyRejected:
    "{name}はこのキーを受け付けませんでした。すべてコピーできているか確認するか、新しいキーを作成してください。",
  srcKeyWrong: "APIキーではないようです。スペースを含めずに貼り付けてください。",
  srcKeyPlaceholder: "APIキーを貼り付け",
  srcKeyStepRegion:
    "アカウントの地域のキーページを開きます。国際版サイト、またはアカウントが中国にある場合は中国版サイトです。",
  srcKeyStepCreate: "新しいAPIキーを作成してコピーします。",
  srcKeyStepSave: "キーを下に貼り付けて、［保存］をクリックします。",
  srcKeyWarn:
    "このキーがあれば、誰でもあなたのアカウントを使えます。Tallymereはキーをシステムのパスワード保管庫に保存し、このサービスにのみ送信します。",
  srcAdminPlaceholder: "管理者キーを貼り付け",
  srcAdminStepCreate:
    "管理者キーのページで管理者キーを作成し（組織の管理者のみ可能）、コピーします。",
  srcAdminStepSave: "管理者キーを下に貼り付けて、［保存］をクリックします。",
  srcAdminWarn:
    "管理者キーでは組織全体を管理できます。Tallymereはこのキーで費用を読み取るだけで、キーはシステムのパスワード保管庫に保存し、このサービスにのみ送信します。",
  srcAdminRejected:
    "{name}はこのキーを受け付けませんでした。組織の費用には、プロジェクトやワークスペースのキーではなく、管理者キーのページで作成した管理者キーが必要です。",
  srcAdminNotAdmin:
    "これは管理者キーではないため、Tallymereはどこにも送信していません。組織の費用には、管理者キーのページで作成した管理者キーが必要です。",

  // Sources, per source
  srcAgWhy: "Antigravityアプリが開いている間、アプリからAntigravityモデルの上限を読み取ります。",
  srcAgStep1: "Antigravityをインストールしてサインインします。",
  srcAgStep2: "作業中はAntigravityを開いたままにします。",
  srcAgStep3: "Antigravityが開いていれば、Tallymereがいつでも上限を読み取ります。",
  srcAgAgy: "5時間枠の開始には、Antigravityのコマンドラインツールagyも必要です。",
  srcAgOpen: "Antigravityを開く",
  srcAgDownload: "Antigravityをダウンロード",
  srcCxWhy:
    "このコンピューター上のCodexアプリまたはCodex CLIを通じて、ChatGPTとCodexの上限を読み取ります。",
  srcCxStep1: "CodexアプリまたはCodex CLIをインストールします。",
  srcCxStep2:
    "ChatGPTアカウントで一度サインインします。Codexアプリで行うか、ターミナルで「codex」を実行して「Sign in with ChatGPT」を選びます。",
  srcCxStep2Win:
    "ChatGPTアカウントで一度サインインします。Codexアプリで行うか、PowerShellで「codex」を実行して「Sign in with ChatGPT」を選びます。",
  srcCxDocs: "Codex CLIガイド",
  srcCxApp: "Codexアプリ",
  srcClWhy: "ClaudeサブスクリプションのClaude Codeの上限を読み取ります。",
  srcClStep1: "Claude Codeをインストールします。",
  srcClStep2: "Claudeのサブスクリプションで、Claude Codeに一度サインインします。",
  srcClDocs: "Claude Codeガイド",
  srcClApp: "Claudeアプリ",
  srcGkStep1: "Grok CLIをインストールします。",
  srcGkStep2: "ターミナルで「grok login」を一度実行し、サインインします。",
  srcGkStep2Win: "PowerShellで「grok login」を一度実行し、サインインします。",
  srcGkDocs: "Grok CLIガイド",
  srcOrWhy: "OpenRouterアカウントの残りクレジットを表示します。",
  srcOrStep1: "OpenRouterにサインインし、Keysページを開きます。",
  srcOrKeys: "OpenRouterのキーを開く",
  srcDsWhy: "DeepSeek APIアカウントの残高を表示します。",
  srcDsStep1: "DeepSeekプラットフォームにサインインし、APIキーのページを開きます。",
  srcDsKeys: "DeepSeekのAPIキーを開く",
  srcKmWhy: "Kimi APIアカウントの残高を表示します。",
  srcKmKeys: "Kimiのキー（国際版）",
  srcKmKeysCn: "Kimiのキー（中国版）",
  srcMmWhy: "MiniMax APIアカウントの残高と上限を表示します。",
  srcMmKeys: "MiniMaxのキー（国際版）",
  srcMmKeysCn: "MiniMaxのキー（中国版）",
  srcOaWhy: "OpenAIの組織がAPIに支出した額を表示します。",
  srcOaStep1: "組織のオーナーとしてOpenAIプラットフォームにサインインします。",
  srcOaKeys: "OpenAIの管理者キーを開く",
  srcAnWhy: "Anthropicの組織がAPIに支出した額を表示します。",
  srcAnStep1: "組織の管理者としてAnthropic Consoleにサインインします。",
  srcAnKeys: "Anthropicの管理者キーを開く",
  srcAnNote:
    "管理者キーは組織にしかないため、個人のConsoleアカウントやClaudeのTeamプランにはありません。",
  srcCpWhy: "GitHub Copilotのプレミアムリクエスト数とAIクレジットを表示します。",
  srcCpStep1: "GitHub CLI（gh）をインストールします。",
  srcCpStep2: "ターミナルで「gh auth login」を一度実行し、サインインします。",
  srcCpStep2Win: "PowerShellで「gh auth login」を一度実行し、サインインします。",
  srcCpInstall: "GitHub CLIをインストール",
  srcCpUsage: "GitHubでのCopilotの使用量",
  srcCpNote:
    "TallymereはGitHub CLIに使用量を問い合わせます。GitHubのパスワードを見ることはありません。",
  srcCpOrgStatus: "個人のCopilot使用量なし",
  srcCpOrgNote: "Copilotのシートは組織が支払っているため、GitHubには個人の使用量が表示されません。",
  srcCpAiCredits: "使用したAIクレジット：{n}",
  srcCpPremium: "使用したプレミアムリクエスト：{n}",
  srcKrWhy: "このコンピューター上のKiro CLIを通じて、Kiroの使用量を読み取ります。",
  srcKrStep1: "Kiro CLIをインストールします。",
  srcKrStep2: "ターミナルで「kiro-cli login」を一度実行し、サインインします。",
  srcKrStep2Win: "PowerShellで「kiro-cli login」を一度実行し、サインインします。",
  srcKrDocs: "Kiro CLIガイド",
  srcKrNote: "Kiroは使用量を月ごとのクレジットで数えます。",
  srcKrOrgNote: "このKiroプランは組織が管理しており、使用量の数値は共有されていません。",
  srcKrLogin:
    "Kiro CLIにサインインしていません。ターミナルで「kiro-cli login」を実行してから、［更新］をクリックしてください。",
  srcJbWhy: "このコンピューター上のJetBrains IDEから、JetBrains AIのクォータを読み取ります。",
  srcJbStep1: "いずれかのJetBrains IDEでJetBrains AIにサインインします。",
  srcJbDocs: "JetBrains AIガイド",
  srcJbNote: "クォータは、JetBrains IDEでAIを使うと更新されます。",

  // GitHub
  srcGhScope:
    "GitHub CLIに権限がもう1つ必要です。ターミナルで「{cmd}」を実行してから、［更新］をクリックしてください。",
  srcGhLogin:
    "GitHub CLIにサインインしていません。ターミナルで「gh auth login」を実行してから、［更新］をクリックしてください。",
  srcGhAppOr: "GitHub CLIがない場合は、代わりにGitHubでサインインしてください。",
  srcGhAppSignIn: "GitHubでサインイン",
  srcGhAppCode: "GitHubでこのコードを入力してください：",
  srcGhAppOpen: "GitHubのサインインページを開く",
  srcGhAppWaiting: "GitHubでTallymereが承認されるのを待っています…",
  srcGhAppCancel: "キャンセル",
  srcGhAppDenied: "GitHubでサインインがキャンセルされました。もう一度やり直せます。",
  srcGhAppExpired:
    "サインインが完了する前にコードの有効期限が切れました。もう一度やり直して、新しいコードを取得してください。",
  srcGhAppFailed: "GitHubでサインインできませんでした：{why}",
  srcGhAppSignedIn:
    "GitHubでサインインしました。サインイン情報はシステムのパスワード保管庫に保存され、GitHubにのみ送信されます。GitHub CLIが使える場合、Tallymereはまずそちらに問い合わせます。",
  srcGhAppSignOut: "GitHubからサインアウト",
  srcGhAppSignedOut: "サインアウトしました。TallymereはGitHubのサインイン情報を保持していません。",
  srcGhAppRevoke:
    "ここでサインアウトしても、GitHubアカウントからTallymereは削除されません。削除するには、［Authorized GitHub Apps］でアクセスを取り消してください。",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "TallymereのGitHubサインインの有効期限が切れたか、GitHubで取り消されました。もう一度サインインしてください。",
  srcGhAppAgainBtn: "もう一度サインイン",
} satisfies Record<TextKey, string>;
