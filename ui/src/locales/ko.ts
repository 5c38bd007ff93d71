// Korean texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const ko = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Gemini 모델",
  notRunning: "Antigravity가 열려 있지 않습니다. 열면 한도가 표시됩니다.",
  notInstalled: "이 컴퓨터에서 찾을 수 없습니다.",
  readFailed: "한도를 읽지 못했습니다: {why}",
  refresh: "새로 고침",
  quit: "종료",
  plan: "요금제: {plan}",
  settings: "설정",
  showLimits: "표시하고 경고할 한도",
  launchAtLogin: "로그인 시 열기",
  hide: "숨기기",
  ago: "{age} 전 갱신",
  dragHere: "이 막대를 끌어서 창 이동",
  closeWin: "닫기",
  pinnedInfo: "닫을 때까지 여기에 열려 있습니다",
  backToBar: "트레이로 돌아가기",
  backToBarWin: "작업 표시줄로 돌아가기",
  language: "언어",
  langAuto: "자동",
  allowNotify: "알림 허용",
  testBody: "알림이 켜져 있습니다.",
  alertsTitle: "사용량이 다음에 도달하면 경고",
  quitAsk:
    "앱을 종료할까요? 트레이에서 사라집니다. 다시 표시하려면 앱 메뉴에서 Tallymere를 여세요.",
  quitAskWin:
    "앱을 종료할까요? 작업 표시줄에서 사라집니다. 다시 표시하려면 시작 메뉴를 열고 Tallymere를 입력한 다음 Enter 키를 누르세요.",
  quitYes: "종료",
  timeTick: "이번 기간의 남은 시간",
  timeTickUsed: "이번 기간의 경과 시간",
  testNotify: "테스트 알림 보내기",
  about: "정보",
  madeBy: "제작: {name}",
  website: "웹사이트",
  reportProblem: "문제 신고",
  checking: "확인 중…",
  version: "버전 {v}",
  localOnly:
    "대부분의 한도는 이 컴퓨터에 있는 도구에서 읽으며, 각 도구는 자체 서버와 통신합니다. Tallymere 자체는 업데이트, 설정한 휴대폰 알림, 그리고 키나 로그인을 추가한 서비스(Manus, GitHub 등)의 수치를 읽을 때만 온라인에 연결합니다.",
  localOnlyReports:
    "대부분의 한도는 이 컴퓨터에 있는 도구에서 읽으며, 각 도구는 자체 서버와 통신합니다. Tallymere 자체는 업데이트, 익명 오류 보고, 설정한 휴대폰 알림, 그리고 키나 로그인을 추가한 서비스(Manus, GitHub 등)의 수치를 읽을 때만 온라인에 연결합니다.",
  agClosed: "Antigravity가 닫혀 있거나 응답하지 않습니다. 이 수치는 {age} 전의 것입니다.",
  noClaudeLimits: "Claude Code에서 요금제 한도를 보고하지 않았습니다.",
  lowTitle: "{tool}: {label}",
  lowBody: "{pct}% 남았습니다.",
  lowBodyUsed: "{pct}% 사용했습니다.",
  fullBody: "다시 100% 남았습니다.",
  fullBodyUsed: "한도가 초기화되어 사용량이 0%입니다.",
  back: "뒤로",
  updating: "업데이트 중…",
  runsOut: "이 속도라면 {clock}쯤 한도가 소진됩니다",
  useNow: "지금은 {tool}의 잔여량이 가장 많습니다({pct}%)",
  hideTray: "트레이에서 Tallymere 숨기기",
  hideTrayWin: "작업 표시줄에서 Tallymere 숨기기",
  foundTitle: "이 컴퓨터에서 찾은 항목",
  found: "찾음",
  notFound: "찾지 못함",
  lastsLine: "이 속도라면 초기화 전에 소진되는 한도는 없습니다.",
  leftPct: "잔여 {pct}%",
  usedPct: "사용 {pct}%",
  tipCell: "{kind}: 잔여 {left}%, 사용 {used}%",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "초기화됨, 새 데이터를 기다리는 중",
  demoOn: "샘플 데이터 표시",
  demoBanner: "샘플 데이터입니다. 설정에서 끌 수 있습니다.",
  signInNeeded: "로그인 필요",
  errorReports: "오류 보고 보내기",
  errorReportsHelp:
    "익명으로 보냅니다. 버전, 시스템, 오류만 전송되며 사용량 수치, 파일, 계정 정보는 전송되지 않습니다.",
  noToolsFound:
    "이 컴퓨터에서 한도가 있는 AI 도구를 아직 찾지 못했습니다. 추가하는 방법은 설정에서 확인하세요.",
  allSourcesOff: "모든 소스가 꺼져 있습니다. 보고 싶은 소스를 설정에서 켜세요.",
  onTopOn: "Tallymere가 다른 창 위에 표시됩니다. 클릭하면 다른 창에 가려질 수 있습니다.",
  onTopOff: "다른 창이 Tallymere를 가릴 수 있습니다. 클릭하면 항상 위에 표시됩니다.",
  dockIcon: "독과 창 목록에 Tallymere 표시",
  dockIconWin: "작업 표시줄에 Tallymere 단추 표시",
  agoSignedOut: "로그아웃됨, {age} 전 갱신",
  signInShort: "로그인",
  cardMoveHint: "끌어서 이 카드를 이동합니다. 키보드: {keys}",

  // Window kinds and durations
  fiveHour: "5시간 한도",
  week: "주간 한도",
  day: "일일 한도",
  month: "월간 한도",
  window: "{mins}분 한도",
  h5: "5시간",
  weekShort: "주간",
  dayShort: "일일",
  monthShort: "월간",
  windowShort: "{mins}분",
  durDays: "{d}일 {h}시간",
  durHours: "{h}시간 {m}분",
  durMins: "{m}분",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Claude 및 GPT 모델",
  claudeNoAnswer:
    "Claude Code가 실행되었지만 출력을 읽을 수 없었습니다. Tallymere가 다시 시도합니다.",
  claudeSignIn:
    "Claude Code가 설치되어 있지만 Claude 구독으로 로그인되어 있지 않아 표시할 한도가 없습니다. 구독 중이라면 한 번 로그인하세요. 그러면 Tallymere가 한도를 읽을 수 있습니다.",
  claudeSignInBtn: "Claude Code에 로그인",
  claudeSignInOpened:
    "터미널 창이 열리고 브라우저에서 Claude 로그인을 요청합니다. 창에 로그인되었다고 표시되면 창을 닫아도 됩니다.",
  claudeAppNote:
    "Claude 앱에 로그인하는 것만으로는 부족합니다. Claude Code는 별도로 한 번 로그인해야 합니다.",
  claudeOutTitle: "Claude Code에서 로그아웃됨",
  claudeOutBody: "Claude 한도가 더 이상 갱신되지 않습니다. Tallymere를 열고 다시 로그인하세요.",

  // Codex
  codex: "ChatGPT 및 Codex",
  cxStale: "{tool}에서 응답이 없습니다. 이 수치는 {age} 전의 것입니다.",
  codexNameTitle: "OpenAI 한도의 이름",
  codexNameHelp: "여기서는 두 이름 모두 같은 한도를 뜻합니다. 익숙한 이름을 고르세요.",
  cxReached: "{tool}에서 이 한도에 도달했습니다. 초기화 후 다시 요청할 수 있습니다.",
  cxCredits: "{tool}의 크레딧을 모두 사용했습니다. 크레딧을 추가하거나 초기화를 기다리세요.",
  cxWorkspace:
    "워크스페이스가 {tool} 사용 한도에 도달했습니다. 워크스페이스 소유자에게 한도를 늘려 달라고 요청하세요.",
  cxSpend: "{tool}에 설정된 지출 한도에 도달했습니다.",
  codexSignIn:
    "Codex가 설치되어 있지만 ChatGPT로 로그인되어 있지 않아 표시할 한도가 없습니다. 사용 한도에는 API 키가 아닌 ChatGPT 로그인이 필요합니다. ChatGPT 계정으로 Codex에 한 번 로그인하면 Tallymere가 한도를 읽을 수 있습니다.",

  // Grok
  grokHow: "이 컴퓨터의 Grok CLI를 통해 Grok 요금제의 사용량을 읽습니다.",
  grokNotInstalled: "이 컴퓨터에서 Grok CLI를 찾지 못했습니다.",
  grokSignIn:
    "Grok CLI가 이 컴퓨터에 있지만 로그인되어 있지 않아 표시할 사용량이 없습니다. 터미널에서 grok login 명령을 한 번 실행한 다음 이 패널을 다시 여세요.",
  grokSignInWin:
    "Grok CLI가 이 컴퓨터에 있지만 로그인되어 있지 않아 표시할 사용량이 없습니다. PowerShell 또는 명령 프롬프트에서 grok login 명령을 한 번 실행한 다음 이 패널을 다시 여세요.",
  grokFreeNoPct: "Grok은 무료 요금제에서 사용량 비율을 제공하지 않습니다.",
  grokNoPct: "Grok이 이 요금제의 사용량 비율을 제공하지 않았습니다.",
  grokFormatChanged:
    "Grok이 이 버전의 Tallymere가 아직 읽을 수 없는 형식으로 응답했습니다. 업데이트하면 해결됩니다.",

  // Manus
  manusCredits: "잔여 크레딧: {n}",
  manusKeyRejected:
    "Manus가 이 API 키를 거부했습니다. 키 전체를 복사했는지 확인하거나 새 키를 만드세요.",
  manusKeyWrong: "API 키가 아닌 것 같습니다. 공백 없이 붙여 넣으세요.",
  manusWhy: "Manus 계정의 잔여 크레딧을 표시합니다. 이를 위해 Manus API 키가 필요합니다.",
  manusStep1: "브라우저에서 Manus에 로그인합니다.",
  manusStep2: "API 키 페이지를 열고 새 키를 만듭니다.",
  manusStep3: "키를 복사해 아래에 붙여 넣고 [저장]을 클릭합니다.",
  manusOpenKeys: "Manus API 키 열기",
  manusKeyPlaceholder: "Manus API 키 붙여 넣기",
  manusSave: "저장",
  manusChecking: "Manus에서 키를 확인하는 중…",
  manusSaved: "저장했습니다. 이제 메인 페이지에 Manus 크레딧이 표시됩니다.",
  manusRemoved: "이 컴퓨터에서 키를 삭제했습니다. 키를 완전히 폐기하려면 Manus에서도 삭제하세요.",
  manusKeyInUse: "사용 중인 키: {key}",
  manusRemove: "키 삭제",
  manusKeyNote:
    "이 키가 있으면 누구나 내 Manus 계정을 사용할 수 있습니다. Tallymere는 키를 시스템 암호 저장소에 보관하고 Manus에만 보냅니다.",

  // Missing tools on the main view
  panelClMissing: "이 한도를 보려면 Claude 앱이나 Claude Code를 설치하세요.",
  panelCxMissing: "이 한도를 보려면 Codex 앱이나 Codex CLI를 설치하세요.",
  panelAgMissing: "한도를 보려면 Antigravity를 설치하세요.",
  panelGkMissing: "한도를 보려면 Grok CLI를 설치하세요.",

  // Percent mode
  modeLeft: "잔여",
  modeUsed: "사용",
  modeAria: "잔여량 또는 사용량 표시",

  // Resets
  resetsIn: "{time} 후 초기화({clock})",
  resets: "사용 가능한 한도 초기화: {n}회",
  resetBody: "{tool}: 5시간 한도가 초기화되었습니다. 지금 시작하면 다음 구간도 더 빨리 시작됩니다.",
  resetRemind: "5시간 한도가 초기화되면 알림",
  resetRemindHelp:
    "그러면 바로 다시 시작할 수 있고 다음 초기화도 더 빨리 옵니다. 이를 위해 Tallymere가 따로 요청을 보내지는 않습니다.",
  resetAsTitle: "한도 초기화 시점 표시",
  resetAsClock: "시각",
  resetAsLeft: "남은 시간",

  // Notifications
  notifySent: "곧 화면에 테스트 알림이 나타납니다.",
  notifySentWin: "곧 화면 오른쪽 아래에 테스트 알림이 나타납니다.",
  notifySettings: "알림 설정",
  notifyHelp:
    "알림이 나타나지 않았나요? 데스크톱의 알림 설정을 열고 Tallymere를 허용하세요.",
  notifyHelpWin: "알림이 나타나지 않았나요? [알림 설정]을 열고 Tallymere를 허용하세요.",

  // Updates
  updated: "{clock} 갱신",
  updateNow: "지금 업데이트",
  updateAuto:
    "새 버전({v})을 사용할 수 있습니다. 업데이트하려면 Tallymere를 열고 설정으로 이동하세요.",
  checkUpdates: "업데이트 확인",
  upToDate: "최신 버전({v})을 사용 중입니다.",
  updateReady: "새 버전({v})을 사용할 수 있습니다.",
  updateFailed: "확인하지 못했습니다. 나중에 다시 시도하세요.",
  updateNoBuild: "새 버전이 나왔지만 이 컴퓨터용은 아직 없습니다. 지금은 할 일이 없습니다.",
  updateInstallFailed: "업데이트하지 못했습니다. 나중에 다시 시도하세요.",
  updateNotOffered:
    "업데이트하지 못했습니다. 설치된 프로그램이 안내된 버전이 아니므로, 새 릴리스가 나올 때까지 이 릴리스는 다시 제공되지 않습니다.",
  updateWhy: "이유: {why}",
  updateManaged:
    "새 버전({v})을 사용할 수 있습니다. Tallymere는 시스템 패키지 관리자로 설치되었습니다. 패키지 관리자로 업데이트하세요.",
  updateByPackageManager:
    "Tallymere는 시스템 패키지 관리자로 설치되었습니다. 패키지 관리자로 업데이트하세요.",

  // History
  history: "지난 24시간",
  history7: "지난 7일",
  historyTitle: "기록",
  historyDays: "{n}일",
  historyEmpty: "아직 데이터가 충분하지 않습니다.",
  historyAxisLeft: "선은 잔여량을 %로 보여 줍니다.",
  historyAxisUsed: "선은 사용량을 %로 보여 줍니다.",

  // Theme
  themeTitle: "모양",
  themeAuto: "자동",
  themeLight: "라이트",
  themeDark: "다크",
  themeFlip: "낮/밤 전환",

  // Tray and meter
  barPick: "트레이에 어떤 모델을 표시할까요?",
  barPickWin: "작업 표시줄에 어떤 모델을 표시할까요?",
  barEmpty: "아무것도 선택하지 않으면 트레이에 잔여량이 가장 적은 한도가 표시됩니다.",
  barEmptyWin: "아무것도 선택하지 않으면 작업 표시줄에 잔여량이 가장 적은 한도가 표시됩니다.",
  barNotch:
    "일부 데스크톱은 표시줄이 가득 차면 트레이 아이콘을 숨깁니다. 링이 보이지 않으면 모델 수를 줄이거나 플로팅 미터를 사용하세요.",
  barMax:
    "Tallymere는 트레이에 모델을 최대 5개까지 표시합니다. 플로팅 미터에는 모든 모델을 표시할 수 있습니다.",
  barMaxWin:
    "Tallymere는 작업 표시줄에 모델을 최대 5개까지 표시합니다. 플로팅 미터에는 모든 모델을 표시할 수 있습니다.",
  barLead: "잔여:",
  barTail: "",
  barLeadUsed: "사용:",
  barTailUsed: "",
  stripOn: "플로팅 미터 표시",
  stripVertical: "모델을 세로로 배치",
  stripHelp: "화면 어디로든 끌어다 놓을 수 있는 작은 미터입니다.",
  stripPick: "플로팅 미터에 어떤 모델을 표시할까요?",
  stripMaxSmall:
    "이 화면에서는 미터에 모델을 최대 {n}개까지 표시할 수 있습니다. 모델을 세로로 배치하면 더 많이 표시됩니다.",
  stripWeekReset: "주간 및 월간 한도의 초기화 시각도 미터에 표시",
  stripRow: "모델을 한 줄로 표시",

  // Settings block heads
  sbMenuBar: "트레이",
  sbMenuBarWin: "작업 표시줄",
  sbMeter: "플로팅 미터",
  sbLimits: "한도",
  sbAlerts: "알림",
  sbGeneral: "일반",
  sbAutoStart: "자동 시작",

  // Phone
  phoneTitle: "휴대폰 알림",
  phoneTopic: "채널 이름",
  phoneSent: "보냈습니다. 휴대폰을 확인하세요.",
  phoneFailed: "보내지 못했습니다. 채널 이름과 연결 상태를 확인하세요.",
  phoneStep1: "1. 무료 ntfy 앱을 설치합니다:",
  phoneStep2: "2. 알림 채널의 이름을 정합니다. ntfy 앱에서는 이를 토픽이라고 부릅니다.",
  phoneStep2b: "ntfy 앱에서 +를 탭하고 이 이름을 입력합니다.",
  phoneStep3: "3. 아래 버튼을 클릭합니다. 이름이 저장되고 테스트 알림이 전송됩니다.",
  phoneTestBtn: "저장하고 테스트 알림 보내기",
  phoneAuto: "자동으로 만들기",
  phoneOwn: "직접 입력",
  qrWebLabel:
    "iPhone 또는 기타 휴대폰: 이 채널의 웹 페이지가 열립니다. 앱에는 추가되지 않으므로 앱에서도 이름을 추가하세요.",
  qrAndroidLabel: "ntfy 앱이 설치된 Android: 앱이 열리고 채널이 추가됩니다.",
  qrTooLong: "이 이름은 QR 코드로 만들기에 너무 깁니다. 앱에서 직접 입력하세요.",
  qrStoreShow: "App Store 및 Google Play QR 코드",
  qrTopicShow: "대신 QR 코드로 채널 추가",
  topicPublicNote:
    "공개 ntfy 서버의 채널은 공개되어 있어 이름을 아는 사람은 누구나 메시지를 읽고 보낼 수 있습니다. 자동으로 만든 이름은 무작위라서 추측하기 어렵습니다. 다른 사람과 공유하지 마세요.",

  // Welcome
  welcomeTitle: "환영합니다",
  welcomeLogo:
    "트레이에 있는 각 링의 색은 해당 한도가 얼마나 빨리 소진되고 있는지 보여 줍니다. W는 주간 한도, S는 5시간 한도입니다. 기준은 주간 한도가 하루에 7분의 1, 5시간 한도가 한 시간에 5분의 1입니다. 초록: 지금까지 기준 이하. 노랑: 기준 안팎. 빨강: 하루 분량(S는 한 시간 분량) 이상 기준 초과. 잔여량이 15% 이하이면 링은 항상 빨간색입니다.",
  welcomeLogoWin:
    "작업 표시줄에 있는 각 링의 색은 해당 한도가 얼마나 빨리 소진되고 있는지 보여 줍니다. W는 주간 한도, S는 5시간 한도입니다. 기준은 주간 한도가 하루에 7분의 1, 5시간 한도가 한 시간에 5분의 1입니다. 초록: 지금까지 기준 이하. 노랑: 기준 안팎. 빨강: 하루 분량(S는 한 시간 분량) 이상 기준 초과. 잔여량이 15% 이하이면 링은 항상 빨간색입니다.",
  welcomeTrayWin:
    "Windows 11에서는 새 아이콘이 숨겨질 수 있습니다. Tallymere의 링이 시계 옆에 없으면 그곳의 ^ 화살표를 클릭하고 각 링을 작업 표시줄로 끌어다 놓으세요.",
  welcomeNotify: "알림을 허용하면 한도를 거의 다 사용했을 때 경고를 받을 수 있습니다.",
  welcomeLogin:
    "앱은 로그인할 때 열리므로 항상 트레이에 있습니다. Tallymere 설정에서 변경할 수 있습니다.",
  welcomeLoginWin:
    "앱은 Windows에 로그인할 때 열리므로 항상 작업 표시줄에 있습니다. Tallymere 설정에서 변경할 수 있습니다.",
  welcomeLoginOff:
    "로그인할 때 Tallymere가 열리게 하려면 Tallymere 설정에서 [로그인 시 열기]를 켜세요.",
  welcomeStart: "시작",
  welcomeToolsTitle: "사용하는 도구",
  welcomeToolsIntro: "사용하는 도구만 설정하세요. Tallymere는 이 컴퓨터에서 도구를 읽습니다.",
  welcomeToolsBrowser: "브라우저에서 Claude나 ChatGPT를 여는 것만으로는 부족합니다.",

  // Extra accounts
  acctUnreadable:
    "계정 파일을 읽을 수 없어 추가 계정이 표시되지 않습니다. 파일을 다시 읽을 수 있을 때까지 계정을 추가하거나, 다시 로그인하거나, 삭제할 수 없습니다. 이유:",
  acctRefused: "아무것도 변경되지 않았습니다. 계정 파일을 읽을 수 없습니다.",
  accountsSetAside:
    "계정 파일을 읽을 수 없어 따로 보관했습니다. 이 파일에 있던 추가 계정은 다음 위치에 보관된 이전 파일에 있습니다:",
  accountsSetAsideEntries:
    "계정 파일에 Tallymere가 사용할 수 없는 항목이 있어, 계정을 다시 저장하기 전에 파일을 따로 보관했습니다. 해당 항목이 들어 있는 이전 파일은 다음 위치에 보관되었습니다:",
  acctTitle: "계정",
  acctHelp:
    "같은 도구의 여러 계정 한도를 볼 수 있습니다. 추가 계정은 각각 전용 폴더에서 따로 로그인합니다. 기본 로그인은 그대로 유지됩니다.",
  acctDefault: "기본 로그인",
  acctAdd: "다른 계정 추가",
  acctSignIn: "로그인",
  acctSignedOut: "로그인되지 않음",
  acctWaiting: "첫 데이터를 기다리는 중",
  acctNick: "이름(선택 사항)",
  acctRemove: "삭제",
  acctRemoveAsk:
    "이 계정을 Tallymere에서 삭제할까요? 전용 폴더에서 로그아웃되고 폴더가 삭제됩니다. 기본 로그인에는 영향이 없습니다.",
  acctRemoveYes: "삭제",
  acctKeep: "유지",
  acctOpened:
    "{name} 로그인을 위한 터미널 창이 열렸습니다. 추가할 계정으로 그곳에서 로그인하세요. 몇 분 안에 여기에 한도가 표시됩니다.",
  acctNumber: "계정 {n}",
  acctMax: "추가 계정은 최대 {n}개입니다.",
  acctFailed: "{name} 로그인을 시작하지 못했습니다. 다시 시도하거나 {name} 설치 여부를 확인하세요.",

  // Auto-Starter
  asTitle: "5시간 구간 자동 시작",
  asEnable: "정한 시각에 5시간 구간 시작",
  asTime: "일정(HH:MM)",
  asTimeDesc:
    "컴퓨터가 꺼져 있거나 절전 상태여서 놓친 시작은 3시간 안에 실행됩니다. 실패한 시작은 30분마다 다시 시도하며, 모두 합쳐 최대 3번 시도합니다.",
  asClaudeCodeDesc:
    "Claude Code: 요금제에서 가장 가벼운 모델에 한 단어 프롬프트를 보내도록 claude를 한 번 실행합니다. 이렇게 하면 5시간 구간이 시작되고 한도가 조금 사용됩니다.",
  asCodexDesc:
    "Codex: 요금제에서 가장 가벼운 모델에 한 단어 프롬프트를 보내도록 codex를 한 번 실행합니다. 이렇게 하면 5시간 구간이 시작되고 한도가 조금 사용됩니다.",
  asAgyDesc:
    "내 계정에서 가장 가벼운 Gemini 또는 Claude 모델에 한 단어 프롬프트 “OK”를 보내도록 agy를 한 번 실행합니다. 이렇게 하면 해당 모델 그룹의 5시간 구간이 시작되고 한도가 조금 사용됩니다.",
  asToolsHint:
    "Codex와 Claude Code는 이 컴퓨터에 도구가 설치되어 있고, 로그인되어 있으며, 요금제에 5시간 구간이 있을 때 여기서 선택할 수 있습니다.",
  asRepeat: "일정 간격으로 반복",
  asInterval: "간격(H:MM)",
  asInvalid:
    "간격을 1:00에서 24:00 사이의 H:MM 형식으로 입력하세요(예: 5:01). 저장된 간격({interval})이 계속 사용됩니다.",
  asRecommended: "권장: {interval}(5시간 구간 + 1분)",
  asRepeatDesc: "{time} 시작 후 그날 남은 시간 동안 {interval}마다 다시 시작합니다.",
  asPerDay:
    "이 간격이면 하루 최대 {count}회 시작합니다. 시작할 때마다 선택한 모델에 실제 요청을 보내며 한도를 조금 사용합니다.",
  asNext: "다음 시작: {when}",
  asToday: "오늘 {time}",
  asTomorrow: "내일 {time}",
  asLastOk: "마지막 시작: {time}({targets})",
  asFailed: "자동 시작이 {models}에서 실패했습니다: {reason}.",
  asPartial:
    "자동 시작이 {okModels}에는 프롬프트를 보냈지만 {failedModels}에서는 실패했습니다: {reason}.",
  asRetry: "{minutes}분 후 다시 시도합니다. 이번 시작은 모두 합쳐 최대 {times}번 시도합니다.",
  asGiveUp: "이번 시작은 더 이상 시도하지 않습니다. 다음 시작은 {time}입니다.",
  asTimeout: "2분 안에 응답 없음",
  asToolExit: "{name}: 종료 코드 {code}",
  asNotReady:
    "이 컴퓨터에서 {name} 사용 준비가 되지 않음(설치되지 않았거나, 로그인되지 않았거나, 5시간 구간이 없음)",
  asAgyRemind: "알림만 받기",
  asAgyAuto: "자동으로 시작",
  asRemindNote:
    "“알림만 받기”를 선택하면 아무것도 보내지 않습니다. 정한 시각에 알림이 오면 직접 구간을 시작하세요.",
  asReminderTitle: "⏰ 5시간 구간을 시작할 시간입니다({time})",
  asReminderBody:
    "이제 5시간 구간을 시작할 수 있습니다. Antigravity에서 아무 프롬프트나 보내면 시작됩니다.",
  asConsentTitle: "자동 시작이 프롬프트를 보내도록 허용할까요?",
  asConsentAccept: "동의하고 계속",
  asConsentTerms: "약관 읽기",
  asAgyTerms:
    "Antigravity 제작사는 일반 소비자 요금제에서 다른 앱이 agy를 사용하는 것을 지원하지 않습니다. 사용 여부는 직접 결정하세요.",
  asAgyMissing:
    "Antigravity의 명령줄 도구인 agy를 이 컴퓨터에서 찾지 못해 Antigravity가 목록에 없습니다.",

  // Start now
  startNow: "{name}: 지금 5시간 구간 시작(짧은 요청 1회)",
  startNowBusy: "시작하는 중…",
  startNowOk: "시작됨",
  startNowFail: "시작 안 됨",
  startNowOut: "로그아웃됨",
  startNowOutFull: "{name}: 로그아웃되어 5시간 구간을 시작할 수 없습니다. 먼저 로그인하세요.",
  startNowShow: "클릭하면 패널에서 볼 수 있습니다",
  startNowConsent: "Tallymere가 Antigravity에 프롬프트를 보내도록 허용할까요?",
  startWhyModel: "이 계정에서는 기본 모델을 사용할 수 없음",
  startWhyRetried: "이 계정에서는 기본 모델을 사용할 수 없어 {model} 모델로 보냄",
  startWhyLimit: "사용 한도에 도달함",
  startWhySignedOut: "{name}에 로그인되어 있지 않음",
  startWhyNetwork: "서비스에 연결할 수 없음",
  startWhyNoStart: "이 컴퓨터에서 {name} 도구를 시작할 수 없음",

  // Sources, general
  srcTitle: "소스",
  srcIntro:
    "Tallymere는 다음 소스를 읽습니다. 원하지 않는 소스는 끄세요. 나머지 소스에는 추가하는 방법이 안내되어 있습니다.",
  srcNoneFound: "아직 이 컴퓨터에서 찾은 것이 없습니다. 아래 소스에서 추가하는 방법을 확인하세요.",
  srcMore: "추가할 수 있는 다른 소스",
  srcHow: "설정 방법",
  srcSwitchAria: "{name} 표시",
  srcOk: "작동 중",
  srcWaiting: "찾음, 첫 데이터를 기다리는 중",
  srcNeedsKey: "찾음, 키 필요",
  srcFormat: "응답 형식 변경됨, 업데이트로 해결 예정",
  srcNotRunning: "지금 열려 있지 않음",
  srcOrg: "조직에서 관리",
  srcOrgNote: "이 계정은 조직에서 관리하며 사용량 수치를 공유하지 않습니다.",
  srcError: "지금은 읽을 수 없음",
  srcOff: "꺼짐, 읽지 않음",
  srcAlso: "이 컴퓨터에 {names}도 있습니다.",
  srcAlsoSetup: "설정에서 추가",
  srcOpenFailed: "{name} 열기에 실패했습니다. 앱 메뉴에서 직접 여세요.",
  srcOpenFailedWin: "{name} 열기에 실패했습니다. 시작 메뉴에서 직접 여세요.",
  saveRefused: "변경 사항을 저장하지 못했습니다. 설정에는 저장된 내용이 표시됩니다.",
  saveRefusedSettings: "설정을 저장할 수 없습니다. 설정에는 저장된 내용이 표시됩니다.",
  settingsUnreadable: "지금은 설정을 읽거나 저장할 수 없습니다. 파일을 다시 읽을 수 있을 때까지 Tallymere는 파일을 그대로 둡니다.",
  srcOffRefused: "{name}을(를) 끄지 못했습니다. 변경 사항을 저장할 수 없습니다.",
  srcOnRefused: "{name}을(를) 켜지 못했습니다. 변경 사항을 저장할 수 없습니다.",
  historySetAside: "사용 기록 파일이 기록이라고 보기에는 너무 커서 Tallymere가 새 기록을 시작합니다. 이전 파일은 다음 위치에 보관되었습니다:",
  historySetAsideForeign: "사용 기록 파일에 사용 기록이 없어서(다른 파일의 내용일 수 있습니다) Tallymere가 새 기록을 시작합니다. 이전 파일은 다음 위치에 보관되었습니다:",
  historySetAsideEntries: "사용 기록 파일에 사용 기록 지점이 아닌 줄이나 기록이 더 이상 보관하지 않는 지점이 있어서 Tallymere가 이를 빼고 파일을 다시 썼습니다. 이전 파일은 다음 위치에 보관되었습니다:",
  historySetAsideFull: "사용 기록 파일에 사용 기록 지점이 아닌 줄이나 기록이 더 이상 보관하지 않는 지점이 있지만, 따로 보관할 수 없었습니다. 이전 사본(history.jsonl.bad 및 history.jsonl.2.bad부터 history.jsonl.9.bad까지)이 보관용 이름을 모두 쓰고 있습니다. Tallymere는 파일을 그대로 두고 계속 사용합니다. 첫 번째 사본은 여기에 있습니다:",
  historyUnreadable: "지금은 사용 기록을 읽거나 저장할 수 없습니다. 파일을 다시 읽을 수 있을 때까지 Tallymere는 파일을 그대로 두고 새 기록을 보관합니다.",
  settingsSetAside: "설정 파일을 읽을 수 없어 Tallymere가 기본 설정을 사용합니다. 이전 파일은 다음 위치에 보관되었습니다:",
  settingsSetAsideSaved: "설정 파일을 읽을 수 없어 변경 사항을 새 파일에 저장했습니다. 이전 파일은 다음 위치에 보관되었습니다:",
  settingsSetAsideAgain: "설정 파일을 읽을 수 없어 따로 보관했으며, Tallymere가 현재 설정을 새 파일에 다시 저장합니다. 이전 파일은 다음 위치에 보관되었습니다:",
  noticeOk: "확인",
  srcStepDone: "그러면 Tallymere가 알아서 여기에 한도를 표시합니다.",
  srcSetUp: "설정하기",
  srcStateReady: "준비됨",
  srcStateMissing: "설치되지 않음",
  srcStateSignedOut: "로그인 필요",
  srcStateClosed: "열려 있지 않음",
  srcStateKey: "API 키 필요",
  srcEmpty: "남은 양이 없습니다. 충전하거나 한도가 초기화될 때까지 요청이 거부됩니다.",
  srcNoNumbers: "응답에 표시할 한도나 잔액이 없습니다.",
  tokensCut: "손상된 로그 파일을 일부만 읽었기 때문에 나머지 부분은 토큰 합계에 포함되지 않았습니다.",
  srcBalance: "잔액: {amount}",
  srcKeyLeft: "이 키의 잔액: {amount}",
  srcUsedAll: "지금까지 사용액: {amount}",
  srcSpendMonth: "이번 달 지출: {amount}",
  srcExtraCredits: "추가 크레딧: {n}",
  srcBonusLeft: "잔여 보너스 크레딧: {n}",
  srcTopUpLeft: "잔여 충전 크레딧: {n}",
  srcCreditsLeft: "잔여 크레딧: {n}",

  // Sources, keys
  srcKeyChecking: "{name}에서 키를 확인하는 중…",
  srcKeySaved: "저장했습니다. 이제 메인 페이지에 {name} 항목이 표시됩니다.",
  srcKeyRemoved: "이 컴퓨터에서 키를 삭제했습니다. 키를 완전히 폐기하려면 {name}에서도 삭제하세요.",
  srcKeyRejected:
    "{name}에서 이 키를 거부했습니다. 키 전체를 복사했는지 확인하거나 새 키를 만드세요.",
  srcKeyWrong: "API 키가 아닌 것 같습니다. 공백 없이 붙여 넣으세요.",
  srcKeyPlaceholder: "API 키 붙여 넣기",
  srcKeyStepRegion:
    "계정 지역의 키 페이지를 엽니다. 국제 사이트를 열거나, 계정이 중국에 있으면 중국 사이트를 여세요.",
  srcKeyStepCreate: "새 API 키를 만들고 복사합니다.",
  srcKeyStepSave: "아래에 키를 붙여 넣고 [저장]을 클릭합니다.",
  srcKeyWarn:
    "이 키가 있으면 누구나 내 계정을 사용할 수 있습니다. Tallymere는 키를 시스템 암호 저장소에 보관하고 이 서비스에만 보냅니다.",
  srcAdminPlaceholder: "관리자 키 붙여 넣기",
  srcAdminStepCreate: "관리자 키 페이지에서 관리자 키를 만들고(조직 관리자만 가능) 복사합니다.",
  srcAdminStepSave: "아래에 관리자 키를 붙여 넣고 [저장]을 클릭합니다.",
  srcAdminWarn:
    "관리자 키로는 조직 전체를 관리할 수 있습니다. Tallymere는 이 키로 비용만 읽으며, 키를 시스템 암호 저장소에 보관하고 이 서비스에만 보냅니다.",
  srcAdminRejected:
    "{name}에서 이 키를 거부했습니다. 조직 비용을 보려면 프로젝트 키나 워크스페이스 키가 아닌, 관리자 키 페이지의 관리자 키가 필요합니다.",
  srcAdminNotAdmin:
    "관리자 키가 아니므로 Tallymere는 이 키를 어디에도 보내지 않았습니다. 조직 비용을 보려면 관리자 키 페이지의 관리자 키가 필요합니다.",

  // Sources, per source
  srcAgWhy: "Antigravity 앱이 열려 있는 동안 앱에서 Antigravity 모델의 한도를 읽습니다.",
  srcAgStep1: "Antigravity를 설치하고 로그인합니다.",
  srcAgStep2: "작업하는 동안 Antigravity를 열어 둡니다.",
  srcAgStep3: "Antigravity가 열려 있으면 Tallymere가 언제든 한도를 읽습니다.",
  srcAgAgy: "5시간 구간을 시작하려면 Antigravity의 명령줄 도구인 agy도 필요합니다.",
  srcAgOpen: "Antigravity 열기",
  srcAgDownload: "Antigravity 다운로드",
  srcCxWhy: "이 컴퓨터의 Codex 앱 또는 Codex CLI를 통해 ChatGPT 및 Codex 한도를 읽습니다.",
  srcCxStep1: "Codex 앱 또는 Codex CLI를 설치합니다.",
  srcCxStep2:
    "ChatGPT 계정으로 한 번 로그인합니다. Codex 앱에서 로그인하거나, 터미널에서 codex 명령을 실행하고 Sign in with ChatGPT를 선택합니다.",
  srcCxStep2Win:
    "ChatGPT 계정으로 한 번 로그인합니다. Codex 앱에서 로그인하거나, PowerShell에서 codex 명령을 실행하고 Sign in with ChatGPT를 선택합니다.",
  srcCxDocs: "Codex CLI 가이드",
  srcCxApp: "Codex 앱",
  srcClWhy: "Claude 구독의 Claude Code 한도를 읽습니다.",
  srcClStep1: "Claude Code를 설치합니다.",
  srcClStep2: "Claude 구독으로 Claude Code에 한 번 로그인합니다.",
  srcClDocs: "Claude Code 가이드",
  srcClApp: "Claude 앱",
  srcGkStep1: "Grok CLI를 설치합니다.",
  srcGkStep2: "터미널에서 grok login 명령을 한 번 실행하고 로그인합니다.",
  srcGkStep2Win: "PowerShell에서 grok login 명령을 한 번 실행하고 로그인합니다.",
  srcGkDocs: "Grok CLI 가이드",
  srcOrWhy: "OpenRouter 계정의 잔여 크레딧을 표시합니다.",
  srcOrStep1: "OpenRouter에 로그인하고 Keys 페이지를 엽니다.",
  srcOrKeys: "OpenRouter 키 열기",
  srcDsWhy: "DeepSeek API 계정의 잔액을 표시합니다.",
  srcDsStep1: "DeepSeek 플랫폼에 로그인하고 API 키 페이지를 엽니다.",
  srcDsKeys: "DeepSeek API 키 열기",
  srcKmWhy: "Kimi API 계정의 잔액을 표시합니다.",
  srcKmKeys: "Kimi 키(국제)",
  srcKmKeysCn: "Kimi 키(중국)",
  srcMmWhy: "MiniMax API 계정의 잔액과 한도를 표시합니다.",
  srcMmKeys: "MiniMax 키(국제)",
  srcMmKeysCn: "MiniMax 키(중국)",
  srcOaWhy: "OpenAI 조직의 API 지출액을 표시합니다.",
  srcOaStep1: "조직 소유자로 OpenAI 플랫폼에 로그인합니다.",
  srcOaKeys: "OpenAI 관리자 키 열기",
  srcAnWhy: "Anthropic 조직의 API 지출액을 표시합니다.",
  srcAnStep1: "조직 관리자로 Anthropic Console에 로그인합니다.",
  srcAnKeys: "Anthropic 관리자 키 열기",
  srcAnNote: "관리자 키는 조직에만 있으므로 개인 Console 계정과 Claude Team 요금제에는 없습니다.",
  srcCpWhy: "GitHub Copilot 프리미엄 요청과 AI 크레딧을 표시합니다.",
  srcCpStep1: "GitHub CLI(gh)를 설치합니다.",
  srcCpStep2: "터미널에서 gh auth login 명령을 한 번 실행하고 로그인합니다.",
  srcCpStep2Win: "PowerShell에서 gh auth login 명령을 한 번 실행하고 로그인합니다.",
  srcCpInstall: "GitHub CLI 설치",
  srcCpUsage: "GitHub의 Copilot 사용량",
  srcCpNote: "Tallymere는 GitHub CLI에 사용량을 요청합니다. GitHub 암호는 절대 보지 않습니다.",
  srcCpOrgStatus: "개인 Copilot 사용량 없음",
  srcCpOrgNote: "Copilot 시트 비용을 조직에서 지불하므로 GitHub에 개인 사용량이 표시되지 않습니다.",
  srcCpAiCredits: "사용한 AI 크레딧: {n}",
  srcCpPremium: "사용한 프리미엄 요청: {n}",
  srcKrWhy: "이 컴퓨터의 Kiro CLI를 통해 Kiro 사용량을 읽습니다.",
  srcKrStep1: "Kiro CLI를 설치합니다.",
  srcKrStep2: "터미널에서 kiro-cli login 명령을 한 번 실행하고 로그인합니다.",
  srcKrStep2Win: "PowerShell에서 kiro-cli login 명령을 한 번 실행하고 로그인합니다.",
  srcKrDocs: "Kiro CLI 가이드",
  srcKrNote: "Kiro는 사용량을 월별 크레딧으로 계산합니다.",
  srcKrOrgNote: "이 Kiro 요금제는 조직에서 관리하며 사용량 수치를 공유하지 않습니다.",
  srcKrLogin:
    "Kiro CLI에 로그인되어 있지 않습니다. 터미널에서 kiro-cli login 명령을 실행한 다음 [새로 고침]을 클릭하세요.",
  srcJbWhy: "이 컴퓨터의 JetBrains IDE에서 JetBrains AI 할당량을 읽습니다.",
  srcJbStep1: "JetBrains IDE 중 하나에서 JetBrains AI에 로그인합니다.",
  srcJbDocs: "JetBrains AI 가이드",
  srcJbNote: "할당량은 JetBrains IDE에서 AI를 사용할 때 갱신됩니다.",

  // GitHub
  srcGhScope:
    "GitHub CLI에 권한이 하나 더 필요합니다. 터미널에서 {cmd} 명령을 실행한 다음 [새로 고침]을 클릭하세요.",
  srcGhLogin:
    "GitHub CLI에 로그인되어 있지 않습니다. 터미널에서 gh auth login 명령을 실행한 다음 [새로 고침]을 클릭하세요.",
  srcGhAppOr: "GitHub CLI가 없나요? 대신 GitHub로 로그인하세요.",
  srcGhAppSignIn: "GitHub로 로그인",
  srcGhAppCode: "GitHub에 이 코드를 입력하세요:",
  srcGhAppOpen: "GitHub 로그인 페이지 열기",
  srcGhAppWaiting: "GitHub에서 Tallymere를 승인하기를 기다리는 중…",
  srcGhAppCancel: "취소",
  srcGhAppDenied: "GitHub에서 로그인이 취소되었습니다. 다시 시작할 수 있습니다.",
  srcGhAppExpired: "로그인을 마치기 전에 코드가 만료되었습니다. 다시 시작하여 새 코드를 받으세요.",
  srcGhAppFailed: "GitHub로 로그인하지 못했습니다: {why}",
  srcGhAppSignedIn:
    "GitHub로 로그인했습니다. 로그인 정보는 시스템 암호 저장소에 보관되며 GitHub에만 전송됩니다. GitHub CLI가 작동하면 Tallymere는 GitHub CLI에 먼저 요청합니다.",
  srcGhAppSignOut: "GitHub에서 로그아웃",
  srcGhAppSignedOut:
    "로그아웃했습니다. Tallymere는 더 이상 GitHub 로그인 정보를 보관하지 않습니다.",
  srcGhAppRevoke:
    "여기서 로그아웃해도 GitHub 계정에서 Tallymere가 제거되지는 않습니다. 제거하려면 Authorized GitHub Apps에서 권한을 취소하세요.",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "Tallymere의 GitHub 로그인이 만료되었거나 GitHub에서 취소되었습니다. 다시 로그인하세요.",
  srcGhAppAgainBtn: "다시 로그인",
} satisfies Record<TextKey, string>;
