// Spanish texts. Same keys as the English table; see en.ts for what each is.
import type { TextKey } from "./en";

export const es = {
  // Names, states and general
  antigravity: "Antigravity",
  gemini: "Modelos Gemini",
  notRunning: "Antigravity no está abierto. Ábrelo para ver sus límites.",
  notInstalled: "No se encontró en este equipo.",
  readFailed: "No se pudieron leer los límites: {why}",
  refresh: "Recargar",
  quit: "Salir",
  plan: "Plan: {plan}",
  settings: "Ajustes",
  showLimits: "Límites que mostrar y vigilar",
  launchAtLogin: "Abrir al iniciar sesión",
  hide: "Ocultar",
  ago: "Última actualización hace {age}",
  dragHere: "Arrastra esta barra para mover la ventana",
  closeWin: "Cerrar",
  pinnedInfo: "Permanece abierta aquí hasta que la cierres",
  backToBar: "Volver a la bandeja",
  backToBarWin: "Volver a la barra de tareas",
  language: "Idioma",
  langAuto: "Automático",
  allowNotify: "Permitir notificaciones",
  testBody: "Las notificaciones están activadas.",
  alertsTitle: "Avisarme cuando el uso llegue a",
  quitAsk:
    "¿Salir de la aplicación? Desaparecerá de la bandeja. Para recuperarla, abre Tallymere desde el menú de aplicaciones.",
  quitAskWin:
    "¿Salir de la aplicación? Desaparecerá de la barra de tareas. Para recuperarla, abre el menú Inicio, escribe Tallymere y pulsa Enter.",
  quitYes: "Sí, salir",
  timeTick: "Tiempo restante de este periodo",
  timeTickUsed: "Tiempo transcurrido de este periodo",
  testNotify: "Enviar notificación de prueba",
  about: "Acerca de",
  madeBy: "Creado por {name}",
  website: "Sitio web",
  reportProblem: "Informar de un problema",
  checking: "Comprobando…",
  version: "Versión {v}",
  localOnly:
    "La mayoría de los límites se leen de las herramientas de este equipo, que se comunican con sus propios servidores. Tallymere solo se conecta a internet para buscar actualizaciones, enviar los avisos al teléfono que configures y leer los datos de los servicios para los que añadas una clave o un inicio de sesión (como Manus o GitHub).",
  localOnlyReports:
    "La mayoría de los límites se leen de las herramientas de este equipo, que se comunican con sus propios servidores. Tallymere solo se conecta a internet para buscar actualizaciones, enviar informes de errores anónimos, enviar los avisos al teléfono que configures y leer los datos de los servicios para los que añadas una clave o un inicio de sesión (como Manus o GitHub).",
  agClosed: "Antigravity está cerrado o no responde. Estos datos tienen {age} de antigüedad.",
  noClaudeLimits: "Claude Code no indicó límites del plan.",
  lowTitle: "{tool}: {label}",
  lowBody: "Queda un {pct}%.",
  lowBodyUsed: "Se ha usado un {pct}%.",
  fullBody: "Vuelve a quedar el 100%.",
  fullBodyUsed: "El límite se ha restablecido. 0% usado.",
  back: "Atrás",
  updating: "Actualizando…",
  runsOut: "A este ritmo, un límite se agotará en torno a {clock}",
  useNow: "Ahora mismo, a {tool} es al que más le queda ({pct}%)",
  hideTray: "Ocultar Tallymere de la bandeja",
  hideTrayWin: "Ocultar Tallymere de la barra de tareas",
  foundTitle: "Encontradas en este equipo",
  found: "Encontrada",
  notFound: "No encontrada",
  lastsLine: "A este ritmo, ningún límite se agotará antes de restablecerse.",
  leftPct: "{pct}% restante",
  usedPct: "{pct}% usado",
  tipCell: "{kind}: {left}% restante, {used}% usado",
  tipHead: "{name} — {cells}",
  tipJoin: " · ",
  renewedWaiting: "Restablecido, esperando una nueva lectura",
  demoOn: "Mostrar datos de ejemplo",
  demoBanner: "Datos de ejemplo. Desactívalos en Ajustes.",
  signInNeeded: "Requiere iniciar sesión",
  errorReports: "Enviar informes de errores",
  errorReportsHelp:
    "Anónimos: solo se envían la versión, el sistema y el error. No se envían datos de uso, archivos ni datos de la cuenta.",
  noToolsFound:
    "Aún no se ha encontrado en este equipo ninguna herramienta de IA con límites. En Ajustes se explica cómo añadir una.",
  allSourcesOff: "Todas las fuentes están desactivadas. Activa en Ajustes las que quieras ver.",
  onTopOn: "Tallymere se mantiene sobre las demás ventanas. Haz clic para que puedan taparla.",
  onTopOff: "Otras ventanas pueden tapar Tallymere. Haz clic para mantenerla encima.",
  dockIcon: "Mostrar Tallymere en el dock y en la lista de ventanas",
  dockIconWin: "Mostrar el botón de Tallymere en la barra de tareas",
  agoSignedOut: "Sesión cerrada; última actualización hace {age}",
  signInShort: "Iniciar sesión",
  cardMoveHint: "Arrastra para mover esta tarjeta. Teclado: {keys}",

  // Window kinds and durations
  fiveHour: "Límite de 5 horas",
  week: "Límite semanal",
  day: "Límite diario",
  month: "Límite mensual",
  window: "Límite de {mins} minutos",
  h5: "5 h",
  weekShort: "Semana",
  dayShort: "Día",
  monthShort: "Mes",
  windowShort: "{mins} min",
  durDays: "{d} d {h} h",
  durHours: "{h} h {m} min",
  durMins: "{m} min",

  // Claude Code
  claude: "Claude Code",
  claudeGpt: "Modelos Claude y GPT",
  claudeNoAnswer:
    "Claude Code se ejecutó, pero no se pudo leer su salida. Tallymere lo volverá a intentar.",
  claudeSignIn:
    "Claude Code está instalado, pero no tiene sesión iniciada con una suscripción de Claude, así que no tiene límites que mostrar. Si tienes una suscripción, inicia sesión una vez y Tallymere podrá leerlos.",
  claudeSignInBtn: "Iniciar sesión en Claude Code",
  claudeSignInOpened:
    "Se ha abierto una ventana de terminal y el navegador te pedirá que inicies sesión en Claude. Cuando la ventana indique que has iniciado sesión, puedes cerrarla.",
  claudeAppNote:
    "No basta con iniciar sesión en la aplicación de Claude: Claude Code necesita su propio inicio de sesión, una sola vez.",
  claudeOutTitle: "Sesión de Claude Code cerrada",
  claudeOutBody: "Los límites de Claude ya no se actualizan. Abre Tallymere y vuelve a iniciar sesión.",

  // Codex
  codex: "ChatGPT y Codex",
  cxStale: "{tool} no responde. Estos datos tienen {age} de antigüedad.",
  codexNameTitle: "Nombre del límite de OpenAI",
  codexNameHelp: "Aquí los dos nombres designan el mismo límite. Elige el que conozcas.",
  cxReached:
    "{tool} ha alcanzado este límite. Las solicitudes volverán a funcionar tras el restablecimiento.",
  cxCredits: "{tool} ha agotado sus créditos. Añade créditos o espera al restablecimiento.",
  cxWorkspace:
    "Tu espacio de trabajo ha alcanzado su límite de uso de {tool}. Pide a su propietario que lo amplíe.",
  cxSpend: "Se ha alcanzado el límite de gasto fijado para {tool}.",
  codexSignIn:
    "Codex está instalado, pero no tiene sesión iniciada con ChatGPT, así que no tiene límites que mostrar: los límites de uso necesitan una sesión de ChatGPT, no una clave de API. Inicia sesión en Codex con tu cuenta de ChatGPT una vez y Tallymere podrá leerlos.",

  // Grok
  grokHow: "Lee el uso de tu plan de Grok mediante la CLI de Grok de este equipo.",
  grokNotInstalled: "No se encontró la CLI de Grok en este equipo.",
  grokSignIn:
    "La CLI de Grok está en este equipo, pero no tiene sesión iniciada, así que no hay uso que mostrar. Ejecuta grok login una vez en un terminal y vuelve a abrir este panel.",
  grokSignInWin:
    "La CLI de Grok está en este equipo, pero no tiene sesión iniciada, así que no hay uso que mostrar. Ejecuta grok login una vez en PowerShell o en el Símbolo del sistema y vuelve a abrir este panel.",
  grokFreeNoPct: "Grok no da porcentaje de uso en el plan Free.",
  grokNoPct: "Grok no dio porcentaje de uso para este plan.",
  grokFormatChanged:
    "Grok respondió en un formato que esta versión de Tallymere aún no sabe leer. Una actualización lo solucionará.",

  // Manus
  manusCredits: "Créditos restantes: {n}",
  manusKeyRejected:
    "Manus no aceptó esta clave de API. Comprueba que la copiaste entera o crea una nueva.",
  manusKeyWrong: "Eso no parece una clave de API. Pégala sin espacios.",
  manusWhy:
    "Muestra los créditos que quedan en tu cuenta de Manus. Para ello, Manus necesita una clave de API.",
  manusStep1: "Inicia sesión en Manus en el navegador.",
  manusStep2: "Abre la página de claves de API y crea una clave nueva.",
  manusStep3: "Copia la clave, pégala abajo y haz clic en Guardar.",
  manusOpenKeys: "Abrir claves de API de Manus",
  manusKeyPlaceholder: "Pega tu clave de API de Manus",
  manusSave: "Guardar",
  manusChecking: "Comprobando la clave con Manus…",
  manusSaved: "Guardada. Tus créditos de Manus ya aparecen en la página principal.",
  manusRemoved:
    "La clave se ha eliminado de este equipo. Para anularla definitivamente, bórrala también en Manus.",
  manusKeyInUse: "Clave en uso: {key}",
  manusRemove: "Quitar clave",
  manusKeyNote:
    "Cualquiera que tenga esta clave puede usar tu cuenta de Manus. Tallymere la guarda en el almacén de contraseñas del sistema y solo la envía a Manus.",

  // Missing tools on the main view
  panelClMissing: "Instala la aplicación de Claude o Claude Code para ver estos límites.",
  panelCxMissing: "Instala la aplicación de Codex o la CLI de Codex para ver estos límites.",
  panelAgMissing: "Instala Antigravity para ver sus límites.",
  panelGkMissing: "Instala la CLI de Grok para ver sus límites.",

  // Percent mode
  modeLeft: "restante",
  modeUsed: "usado",
  modeAria: "Mostrar lo que queda o lo que se ha usado",

  // Resets
  resetsIn: "Se restablece en {time} ({clock})",
  resets: "Restablecimientos de límite disponibles: {n}",
  resetBody:
    "{tool}: tu límite de 5 horas se ha restablecido. Empieza ya y el siguiente comenzará antes.",
  resetRemind: "Avisarme cuando se restablezca un límite de 5 horas",
  resetRemindHelp:
    "Así puedes volver a empezar enseguida, y el siguiente restablecimiento llega antes. Tallymere no envía solicitudes propias para esto.",
  resetAsTitle: "Mostrar cuándo se restablecen los límites",
  resetAsClock: "Hora",
  resetAsLeft: "Tiempo restante",

  // Notifications
  notifySent: "Ahora debería aparecer una notificación de prueba en la pantalla.",
  notifySentWin:
    "Ahora debería aparecer una notificación de prueba en la esquina inferior derecha de la pantalla.",
  notifySettings: "Ajustes de notificaciones",
  notifyHelp:
    "¿No apareció ninguna notificación? Abre los ajustes de notificaciones de tu escritorio y da permiso a Tallymere.",
  notifyHelpWin:
    "¿No apareció ninguna notificación? Abre Ajustes de notificaciones y da permiso a Tallymere.",

  // Updates
  updated: "Actualizado: {clock}",
  updateNow: "Actualizar ahora",
  updateAuto:
    "La versión {v} está disponible. Para actualizar, abre Tallymere y ve a Ajustes.",
  checkUpdates: "Buscar actualizaciones",
  upToDate: "Tienes la última versión ({v}).",
  updateReady: "La versión {v} está disponible.",
  updateFailed: "No se pudo comprobar. Inténtalo de nuevo más tarde.",
  updateNoBuild:
    "Hay una versión más reciente, pero aún no para este equipo. Por ahora no hay nada que hacer.",
  updateInstallFailed: "La actualización falló. Inténtalo de nuevo más tarde.",
  updateNotOffered:
    "La actualización falló: el programa instalado no es la versión anunciada, así que esta versión no se volverá a ofrecer hasta que salga una nueva.",
  updateWhy: "Motivo: {why}",
  updateManaged:
    "La versión {v} está disponible. Tallymere se instaló con el gestor de paquetes del sistema; actualízalo con el gestor de paquetes.",
  updateByPackageManager:
    "Tallymere se instaló con el gestor de paquetes del sistema; actualízalo con el gestor de paquetes.",

  // History
  history: "Últimas 24 horas",
  history7: "Últimos 7 días",
  historyTitle: "Historial",
  historyDays: "{n} días",
  historyEmpty: "Aún no hay suficientes lecturas.",
  historyAxisLeft: "La línea muestra lo que queda, en %.",
  historyAxisUsed: "La línea muestra lo que se ha usado, en %.",

  // Theme
  themeTitle: "Apariencia",
  themeAuto: "Automático",
  themeLight: "Claro",
  themeDark: "Oscuro",
  themeFlip: "Cambiar día / noche",

  // Tray and meter
  barPick: "¿Qué modelos quieres en la bandeja?",
  barPickWin: "¿Qué modelos quieres en la barra de tareas?",
  barEmpty: "Si no marcas ninguno, la bandeja muestra el límite al que menos le quede.",
  barEmptyWin:
    "Si no marcas ninguno, la barra de tareas muestra el límite al que menos le quede.",
  barNotch:
    "Algunos escritorios ocultan iconos de la bandeja cuando la barra está llena. Si falta un anillo, elige menos modelos o usa el medidor flotante.",
  barMax:
    "Tallymere muestra hasta 5 modelos en la bandeja. En el medidor flotante caben todos.",
  barMaxWin:
    "Tallymere muestra hasta 5 modelos en la barra de tareas. En el medidor flotante caben todos.",
  barLead: "Restante:",
  barTail: "",
  barLeadUsed: "Usado:",
  barTailUsed: "",
  stripOn: "Mostrar un medidor flotante",
  stripVertical: "Apilar los modelos en vertical",
  stripHelp: "Un pequeño medidor que puedes arrastrar a cualquier parte de la pantalla.",
  stripPick: "¿Qué modelos muestra el medidor flotante?",
  stripMaxSmall:
    "En esta pantalla caben hasta {n} modelos en el medidor. Caben más si se apilan en vertical.",
  stripWeekReset:
    "Mostrar también en el medidor cuándo se restablecen los límites semanales y mensuales",
  stripRow: "Mostrar los modelos en una fila",

  // Settings block heads
  sbMenuBar: "Bandeja",
  sbMenuBarWin: "Barra de tareas",
  sbMeter: "Medidor flotante",
  sbLimits: "Límites",
  sbAlerts: "Notificaciones",
  sbGeneral: "General",
  sbAutoStart: "Inicio automático",

  // Phone
  phoneTitle: "Avisos al teléfono",
  phoneTopic: "Nombre del canal",
  phoneSent: "Enviado. Mira tu teléfono.",
  phoneFailed: "No se pudo enviar. Comprueba el nombre del canal y tu conexión.",
  phoneStep1: "1. Instala la aplicación gratuita ntfy:",
  phoneStep2:
    "2. Elige un nombre para tu canal de avisos. La aplicación ntfy lo llama «tema» (topic).",
  phoneStep2b: "En la aplicación ntfy, toca + e introduce este nombre.",
  phoneStep3:
    "3. Haz clic en el botón de abajo. Guarda el nombre y envía una notificación de prueba.",
  phoneTestBtn: "Guardar y enviar una prueba",
  phoneAuto: "Crear uno por mí",
  phoneOwn: "Escribiré el mío",
  qrWebLabel:
    "iPhone o cualquier otro teléfono: abre la página web de este canal. Esto no lo añade a la aplicación, así que añade también el nombre en ella.",
  qrAndroidLabel: "Android con la aplicación ntfy instalada: abre la aplicación y añade el canal.",
  qrTooLong: "Este nombre es demasiado largo para un código QR. Introdúcelo a mano en la aplicación.",
  qrStoreShow: "Códigos QR para App Store y Google Play",
  qrTopicShow: "Añadir el canal con un código QR",
  topicPublicNote:
    "Los canales del servidor público de ntfy son públicos: cualquiera que conozca el nombre puede leer y enviar mensajes. Un nombre creado para ti es aleatorio y difícil de adivinar. No lo compartas.",

  // Welcome
  welcomeTitle: "Te damos la bienvenida",
  welcomeLogo:
    "El color de cada anillo de la bandeja indica a qué ritmo se está usando su límite. W es el límite semanal y S, el de 5 horas. El límite semanal permite una séptima parte al día, y el de 5 horas, una quinta parte por hora. Verde: hasta ahora, por debajo de esa cuota. Amarillo: en torno a ella. Rojo: por encima en una cuota diaria completa o más (en S, en la de una hora). Con un 15% o menos restante, el anillo siempre es rojo.",
  welcomeLogoWin:
    "El color de cada anillo de la barra de tareas indica a qué ritmo se está usando su límite. W es el límite semanal y S, el de 5 horas. El límite semanal permite una séptima parte al día, y el de 5 horas, una quinta parte por hora. Verde: hasta ahora, por debajo de esa cuota. Amarillo: en torno a ella. Rojo: por encima en una cuota diaria completa o más (en S, en la de una hora). Con un 15% o menos restante, el anillo siempre es rojo.",
  welcomeTrayWin:
    "Windows 11 puede ocultar los iconos nuevos. Si los anillos de Tallymere no están junto al reloj, haz clic ahí en la flecha ^ y arrastra cada anillo a la barra de tareas.",
  welcomeNotify:
    "Permite las notificaciones para recibir un aviso cuando un límite esté casi agotado.",
  welcomeLogin:
    "La aplicación se abre al iniciar sesión, así que permanece en la bandeja. Puedes cambiarlo en los Ajustes de Tallymere.",
  welcomeLoginWin:
    "La aplicación se abre al iniciar sesión en Windows, así que permanece en la barra de tareas. Puedes cambiarlo en los Ajustes de Tallymere.",
  welcomeLoginOff:
    "Para que Tallymere se abra al iniciar sesión, activa Abrir al iniciar sesión en los Ajustes de Tallymere.",
  welcomeStart: "Empezar",
  welcomeToolsTitle: "Tus herramientas",
  welcomeToolsIntro:
    "Configura solo las herramientas que uses. Tallymere las lee desde este equipo.",
  welcomeToolsBrowser: "No basta con tener Claude o ChatGPT abiertos en el navegador.",

  // Extra accounts
  acctUnreadable:
    "No se puede leer el archivo de cuentas, así que no se muestran las cuentas adicionales y no se puede añadir ninguna, volver a iniciar sesión en ellas ni quitarlas hasta que se pueda leer de nuevo. El motivo:",
  acctRefused: "No se cambió nada: no se puede leer el archivo de cuentas.",
  accountsSetAside:
    "No se pudo leer el archivo de cuentas, así que se apartó. Las cuentas adicionales que contenía están en el archivo anterior, que se conservó aquí:",
  accountsSetAsideEntries:
    "El archivo de cuentas contenía entradas que Tallymere no pudo usar, así que se apartó antes de volver a guardar las cuentas. El archivo anterior, con esas entradas, se conservó aquí:",
  acctTitle: "Cuentas",
  acctHelp:
    "Consulta los límites de más de una cuenta de la misma herramienta. Cada cuenta adicional inicia sesión por separado, en su propia carpeta. Tu inicio de sesión habitual no cambia.",
  acctDefault: "Inicio de sesión habitual",
  acctAdd: "Añadir otra cuenta",
  acctSignIn: "Iniciar sesión",
  acctSignedOut: "Sin sesión iniciada",
  acctWaiting: "Esperando la primera lectura",
  acctNick: "Nombre (opcional)",
  acctRemove: "Quitar",
  acctRemoveAsk:
    "¿Quitar esta cuenta de Tallymere? Se cerrará su sesión en su propia carpeta y la carpeta se eliminará. Tu inicio de sesión habitual no se verá afectado.",
  acctRemoveYes: "Sí, quitar",
  acctKeep: "Conservar",
  acctOpened:
    "Se ha abierto una ventana de terminal para iniciar sesión en {name}. Inicia sesión ahí con la cuenta que quieras añadir; sus límites aparecerán aquí en un par de minutos.",
  acctNumber: "Cuenta {n}",
  acctMax: "Como máximo {n} cuentas adicionales.",
  acctFailed:
    "No se pudo abrir el inicio de sesión de {name}. Inténtalo de nuevo o comprueba que {name} está instalado.",

  // Auto-Starter
  asTitle: "Iniciar automáticamente el periodo de 5 horas",
  asEnable: "Iniciar el periodo de 5 horas a la hora elegida",
  asTime: "Horario (HH:MM)",
  asTimeDesc:
    "Un inicio perdido mientras el equipo estaba apagado o en suspensión se recupera en un plazo de 3 horas. Un inicio fallido se reintenta cada 30 minutos, con un máximo de 3 intentos en total.",
  asClaudeCodeDesc:
    "Claude Code: ejecuta claude una vez con un prompt de una palabra al modelo más ligero de tu plan. Esto inicia el periodo de 5 horas y consume un poco de su límite.",
  asCodexDesc:
    "Codex: ejecuta codex una vez con un prompt de una palabra al modelo más ligero de tu plan. Esto inicia el periodo de 5 horas y consume un poco de su límite.",
  asAgyDesc:
    "Ejecuta agy una vez con el prompt de una palabra “OK” al modelo Gemini o Claude más ligero de tu propia cuenta. Esto inicia el periodo de 5 horas de ese grupo de modelos y consume un poco de su límite.",
  asToolsHint:
    "Codex y Claude Code se pueden elegir aquí cuando la herramienta está instalada en este equipo, has iniciado sesión en ella y tu plan incluye un periodo de 5 horas.",
  asRepeat: "Repetir a intervalos",
  asInterval: "Intervalo (H:MM)",
  asInvalid:
    "Introduce el intervalo como H:MM, de 1:00 a 24:00, por ejemplo 5:01. Se sigue usando el intervalo guardado ({interval}).",
  asRecommended: "Recomendado: {interval} (el periodo de 5 horas más 1 minuto)",
  asRepeatDesc:
    "Tras el inicio de las {time}, se vuelve a iniciar cada {interval} durante el resto del día.",
  asPerDay:
    "Inicios al día con este intervalo: como máximo {count}. Cada inicio envía una solicitud real a los modelos elegidos y consume un poco del límite.",
  asNext: "Próximo inicio: {when}",
  asToday: "hoy a las {time}",
  asTomorrow: "mañana a las {time}",
  asLastOk: "Último inicio: {time} ({targets})",
  asFailed: "El inicio automático falló para {models}: {reason}.",
  asPartial:
    "El inicio automático envió el prompt a {okModels}, pero falló para {failedModels}: {reason}.",
  asRetry:
    "Lo volverá a intentar dentro de {minutes} minutos, con un máximo de {times} intentos en total para este inicio.",
  asGiveUp: "No volverá a intentar este inicio. El próximo inicio es a las {time}.",
  asTimeout: "sin respuesta en 2 minutos",
  asToolExit: "{name} terminó con el código {code}",
  asNotReady:
    "{name} no está listo en este equipo (no está instalado, no tiene sesión iniciada o no tiene periodo de 5 horas)",
  asAgyRemind: "Solo recordármelo",
  asAgyAuto: "Iniciarlo automáticamente",
  asRemindNote:
    "Con “Solo recordármelo” no se envía nada: llega una notificación a la hora elegida y tú inicias el periodo.",
  asReminderTitle: "⏰ Hora de iniciar el periodo de 5 horas ({time})",
  asReminderBody:
    "Ya puedes iniciar tu periodo de 5 horas: envía cualquier prompt en Antigravity para iniciarlo.",
  asConsentTitle: "¿Permitir que el inicio automático envíe prompts?",
  asConsentAccept: "Acepto, continuar",
  asConsentTerms: "Leer las condiciones",
  asAgyTerms:
    "El fabricante de Antigravity no admite el uso de agy desde otras aplicaciones en sus planes para consumidores. La decisión es tuya.",
  asAgyMissing:
    "Antigravity no aparece porque no se encontró en este equipo su herramienta de línea de comandos, agy.",

  // Start now
  startNow: "{name}: iniciar ahora el periodo de 5 horas (una solicitud breve)",
  startNowBusy: "Iniciando…",
  startNowOk: "Iniciado",
  startNowFail: "No iniciado",
  startNowOut: "Sesión cerrada",
  startNowOutFull:
    "{name} tiene la sesión cerrada, así que no se puede iniciar su periodo de 5 horas. Inicia sesión primero.",
  startNowShow: "Haz clic para verlo en el panel",
  startNowConsent: "¿Permitir que Tallymere envíe un prompt a Antigravity?",
  startWhyModel: "el modelo predeterminado no está disponible con esta cuenta",
  startWhyRetried:
    "enviado con {model} porque el modelo predeterminado no está disponible con esta cuenta",
  startWhyLimit: "se ha alcanzado el límite de uso",
  startWhySignedOut: "{name} no tiene sesión iniciada",
  startWhyNetwork: "no se pudo conectar con el servicio",
  startWhyNoStart: "no se pudo iniciar {name} en este equipo",

  // Sources, general
  srcTitle: "Fuentes",
  srcIntro:
    "Tallymere lee estas fuentes. Desactiva las que no quieras; las demás indican cómo añadirlas.",
  srcNoneFound:
    "Aún no se ha encontrado nada en este equipo. Las fuentes de abajo indican cómo añadir una.",
  srcMore: "Más fuentes que puedes añadir",
  srcHow: "Cómo configurarla",
  srcSwitchAria: "Mostrar {name}",
  srcOk: "Funciona",
  srcWaiting: "Encontrada, esperando la primera lectura",
  srcNeedsKey: "Encontrada, necesita tu clave",
  srcFormat: "La respuesta cambió; una actualización lo solucionará",
  srcNotRunning: "No está abierta ahora",
  srcOrg: "Gestionada por tu organización",
  srcOrgNote: "Tu organización gestiona esta cuenta y no comparte sus datos de uso.",
  srcError: "No se pudo leer ahora",
  srcOff: "Desactivada, no se lee",
  srcAlso: "También en este equipo: {names}.",
  srcAlsoSetup: "Configurar en Ajustes",
  srcOpenFailed: "No se pudo abrir {name}. Ábrelo tú desde el menú de aplicaciones.",
  srcOpenFailedWin: "No se pudo abrir {name}. Ábrelo tú desde el menú Inicio.",
  saveRefused: "No se pudo guardar el cambio: los ajustes muestran lo que está guardado.",
  saveRefusedSettings: "No se pueden guardar los ajustes: muestran lo que está guardado.",
  settingsUnreadable: "Ahora no se pueden leer ni guardar los ajustes: Tallymere deja el archivo como está hasta que se pueda leer.",
  srcOffRefused: "No se desactivó {name}: no se pudo guardar el cambio.",
  srcOnRefused: "No se activó {name}: no se pudo guardar el cambio.",
  historySetAside: "El archivo del historial de uso es mucho más grande de lo que puede ser un historial, así que Tallymere empieza un historial nuevo. El archivo anterior se conservó aquí:",
  historySetAsideForeign: "El archivo del historial de uso no contenía ningún historial (quizá el texto de otro archivo), así que Tallymere empieza un historial nuevo. El archivo anterior se conservó aquí:",
  historySetAsideEntries: "El archivo del historial de uso contenía líneas que no son puntos de uso, o puntos que el historial ya no conserva, así que Tallymere lo volvió a escribir sin ellos. El archivo anterior se conservó aquí:",
  historySetAsideFull: "El archivo del historial de uso contiene líneas que no son puntos de uso, o puntos que el historial ya no conserva, pero no se pudo apartar: sus copias anteriores, history.jsonl.bad e history.jsonl.2.bad a history.jsonl.9.bad, ocupan todos los nombres para ello. Tallymere sigue con el archivo tal como está. La primera copia está aquí:",
  historyUnreadable: "Ahora no se puede leer ni guardar el historial de uso: Tallymere deja el archivo como está hasta que se pueda leer y conserva hasta entonces las nuevas lecturas.",
  settingsSetAside: "No se pudo leer el archivo de ajustes, así que Tallymere usa los ajustes predeterminados. El archivo anterior se conservó aquí:",
  settingsSetAsideSaved: "No se pudo leer el archivo de ajustes, así que el cambio se guardó en un archivo nuevo. El archivo anterior se conservó aquí:",
  settingsSetAsideAgain: "No se pudo leer el archivo de ajustes, así que se apartó y Tallymere vuelve a guardar sus ajustes actuales en un archivo nuevo. El archivo anterior se conservó aquí:",
  noticeOk: "Aceptar",
  srcStepDone: "Después, Tallymere mostrará aquí sus límites automáticamente.",
  srcSetUp: "Configurar",
  srcStateReady: "Lista",
  srcStateMissing: "No instalada",
  srcStateSignedOut: "Requiere iniciar sesión",
  srcStateClosed: "No abierta",
  srcStateKey: "Requiere clave de API",
  srcEmpty:
    "No queda nada: las solicitudes se rechazan hasta que recargues saldo o el límite se restablezca.",
  srcNoNumbers: "La respuesta no incluía límites ni saldo que mostrar.",
  tokensCut: "Un archivo de registro dañado se leyó solo en parte; el resto no cuenta en los totales de tokens.",
  srcBalance: "Saldo: {amount}",
  srcKeyLeft: "Restante en esta clave: {amount}",
  srcUsedAll: "Usado hasta ahora: {amount}",
  srcSpendMonth: "Gasto de este mes: {amount}",
  srcExtraCredits: "Créditos adicionales: {n}",
  srcBonusLeft: "Créditos de bonificación restantes: {n}",
  srcTopUpLeft: "Créditos de recarga restantes: {n}",
  srcCreditsLeft: "Créditos restantes: {n}",

  // Sources, keys
  srcKeyChecking: "Comprobando la clave con {name}…",
  srcKeySaved: "Guardada. {name} ya aparece en la página principal.",
  srcKeyRemoved:
    "La clave se ha eliminado de este equipo. Para anularla definitivamente, bórrala también en {name}.",
  srcKeyRejected:
    "{name} no aceptó esta clave. Comprueba que la copiaste entera o crea una nueva.",
  srcKeyWrong: "Eso no parece una clave de API. Pégala sin espacios.",
  srcKeyPlaceholder: "Pega tu clave de API",
  srcKeyStepRegion:
    "Abre la página de claves de la región de tu cuenta: el sitio internacional o, si tu cuenta está allí, el sitio de China.",
  srcKeyStepCreate: "Crea una clave de API nueva y cópiala.",
  srcKeyStepSave: "Pega la clave abajo y haz clic en Guardar.",
  srcKeyWarn:
    "Cualquiera que tenga esta clave puede usar tu cuenta. Tallymere la guarda en el almacén de contraseñas del sistema y solo la envía a este servicio.",
  srcAdminPlaceholder: "Pega la clave de administrador",
  srcAdminStepCreate:
    "Crea una clave en la página de claves de administrador (solo pueden hacerlo los administradores de la organización) y cópiala.",
  srcAdminStepSave: "Pega la clave de administrador abajo y haz clic en Guardar.",
  srcAdminWarn:
    "Una clave de administrador permite gestionar toda tu organización. Tallymere solo la usa para leer los costes, la guarda en el almacén de contraseñas del sistema y solo la envía a este servicio.",
  srcAdminRejected:
    "{name} no aceptó esta clave. Los costes de la organización requieren una clave de administrador de la página de claves de administrador, no una clave de proyecto o de espacio de trabajo.",
  srcAdminNotAdmin:
    "Esta no es una clave de administrador, así que Tallymere no la ha enviado a ningún sitio. Los costes de la organización requieren una clave de administrador de la página de claves de administrador.",

  // Sources, per source
  srcAgWhy:
    "Lee los límites de tus modelos de Antigravity desde la aplicación Antigravity mientras está abierta.",
  srcAgStep1: "Instala Antigravity e inicia sesión.",
  srcAgStep2: "Mantén Antigravity abierto mientras trabajas.",
  srcAgStep3: "Tallymere lee sus límites siempre que Antigravity está abierto.",
  srcAgAgy:
    "Para iniciar el periodo de 5 horas también hace falta la herramienta de línea de comandos de Antigravity, agy.",
  srcAgOpen: "Abrir Antigravity",
  srcAgDownload: "Descargar Antigravity",
  srcCxWhy:
    "Lee los límites de ChatGPT y Codex mediante la aplicación de Codex o la CLI de Codex de este equipo.",
  srcCxStep1: "Instala la aplicación de Codex o la CLI de Codex.",
  srcCxStep2:
    "Inicia sesión una vez con tu cuenta de ChatGPT: en la aplicación de Codex, o ejecuta codex en un terminal y elige Sign in with ChatGPT.",
  srcCxStep2Win:
    "Inicia sesión una vez con tu cuenta de ChatGPT: en la aplicación de Codex, o ejecuta codex en PowerShell y elige Sign in with ChatGPT.",
  srcCxDocs: "Guía de la CLI de Codex",
  srcCxApp: "Aplicación de Codex",
  srcClWhy: "Lee los límites de Claude Code de tu suscripción de Claude.",
  srcClStep1: "Instala Claude Code.",
  srcClStep2: "Inicia sesión en Claude Code una vez con tu suscripción de Claude.",
  srcClDocs: "Guía de Claude Code",
  srcClApp: "Aplicación de Claude",
  srcGkStep1: "Instala la CLI de Grok.",
  srcGkStep2: "Ejecuta grok login una vez en un terminal e inicia sesión.",
  srcGkStep2Win: "Ejecuta grok login una vez en PowerShell e inicia sesión.",
  srcGkDocs: "Guía de la CLI de Grok",
  srcOrWhy: "Muestra los créditos que quedan en tu cuenta de OpenRouter.",
  srcOrStep1: "Inicia sesión en OpenRouter y abre la página Keys.",
  srcOrKeys: "Abrir claves de OpenRouter",
  srcDsWhy: "Muestra el saldo de tu cuenta de API de DeepSeek.",
  srcDsStep1: "Inicia sesión en la plataforma de DeepSeek y abre las claves de API.",
  srcDsKeys: "Abrir claves de API de DeepSeek",
  srcKmWhy: "Muestra el saldo de tu cuenta de API de Kimi.",
  srcKmKeys: "Claves de Kimi (internacional)",
  srcKmKeysCn: "Claves de Kimi (China)",
  srcMmWhy: "Muestra el saldo y los límites de tu cuenta de API de MiniMax.",
  srcMmKeys: "Claves de MiniMax (internacional)",
  srcMmKeysCn: "Claves de MiniMax (China)",
  srcOaWhy: "Muestra lo que gasta tu organización de OpenAI en la API.",
  srcOaStep1: "Inicia sesión en la plataforma de OpenAI como propietario de tu organización.",
  srcOaKeys: "Abrir claves de administrador de OpenAI",
  srcAnWhy: "Muestra lo que gasta tu organización de Anthropic en la API.",
  srcAnStep1: "Inicia sesión en Anthropic Console como administrador de tu organización.",
  srcAnKeys: "Abrir claves de administrador de Anthropic",
  srcAnNote:
    "Las claves de administrador solo existen para organizaciones, así que una cuenta individual de Console y el plan Team de Claude no tienen ninguna.",
  srcCpWhy: "Muestra tus solicitudes premium y créditos de IA de GitHub Copilot.",
  srcCpStep1: "Instala la CLI de GitHub (gh).",
  srcCpStep2: "Ejecuta gh auth login una vez en un terminal e inicia sesión.",
  srcCpStep2Win: "Ejecuta gh auth login una vez en PowerShell e inicia sesión.",
  srcCpInstall: "Instalar la CLI de GitHub",
  srcCpUsage: "Uso de Copilot en GitHub",
  srcCpNote: "Tallymere pide tu uso a la CLI de GitHub. Nunca ve tu contraseña de GitHub.",
  srcCpOrgStatus: "Sin uso personal de Copilot",
  srcCpOrgNote:
    "Tu licencia de Copilot la paga una organización, así que GitHub no muestra uso personal para ella.",
  srcCpAiCredits: "Créditos de IA usados: {n}",
  srcCpPremium: "Solicitudes premium usadas: {n}",
  srcKrWhy: "Lee tu uso de Kiro mediante la CLI de Kiro de este equipo.",
  srcKrStep1: "Instala la CLI de Kiro.",
  srcKrStep2: "Ejecuta kiro-cli login una vez en un terminal e inicia sesión.",
  srcKrStep2Win: "Ejecuta kiro-cli login una vez en PowerShell e inicia sesión.",
  srcKrDocs: "Guía de la CLI de Kiro",
  srcKrNote: "Kiro cuenta su uso en créditos al mes.",
  srcKrOrgNote: "Tu organización gestiona este plan de Kiro y no comparte sus datos de uso.",
  srcKrLogin:
    "La CLI de Kiro no tiene sesión iniciada. Ejecuta kiro-cli login en un terminal y haz clic en Recargar.",
  srcJbWhy: "Lee tu cuota de JetBrains AI desde los IDE de JetBrains de este equipo.",
  srcJbStep1: "Inicia sesión en JetBrains AI en uno de tus IDE de JetBrains.",
  srcJbDocs: "Guía de JetBrains AI",
  srcJbNote: "La cuota se actualiza cuando usas la IA en un IDE de JetBrains.",

  // GitHub
  srcGhScope:
    "La CLI de GitHub necesita un permiso más. Ejecuta {cmd} en un terminal y haz clic en Recargar.",
  srcGhLogin:
    "La CLI de GitHub no tiene sesión iniciada. Ejecuta gh auth login en un terminal y haz clic en Recargar.",
  srcGhAppOr: "¿No tienes la CLI de GitHub? Inicia sesión con GitHub.",
  srcGhAppSignIn: "Iniciar sesión con GitHub",
  srcGhAppCode: "Introduce este código en GitHub:",
  srcGhAppOpen: "Abrir la página de inicio de sesión de GitHub",
  srcGhAppWaiting: "Esperando a que apruebes Tallymere en GitHub…",
  srcGhAppCancel: "Cancelar",
  srcGhAppDenied: "El inicio de sesión se canceló en GitHub. Puedes volver a empezar.",
  srcGhAppExpired:
    "El código caducó antes de terminar el inicio de sesión. Vuelve a empezar para obtener un código nuevo.",
  srcGhAppFailed: "No se pudo iniciar sesión con GitHub: {why}",
  srcGhAppSignedIn:
    "Sesión iniciada con GitHub. El inicio de sesión se guarda en el almacén de contraseñas del sistema y solo se envía a GitHub. Cuando la CLI de GitHub funciona, Tallymere le pregunta primero a ella.",
  srcGhAppSignOut: "Cerrar sesión de GitHub",
  srcGhAppSignedOut: "Sesión cerrada. Tallymere ya no guarda ningún inicio de sesión de GitHub.",
  srcGhAppRevoke:
    "Cerrar sesión aquí no quita Tallymere de tu cuenta de GitHub. Para ello, revoca su acceso en Authorized GitHub Apps.",
  srcGhAppAuthorizations: "Authorized GitHub Apps",
  srcGhAppAgain:
    "El inicio de sesión de Tallymere en GitHub caducó o se revocó en GitHub. Vuelve a iniciar sesión.",
  srcGhAppAgainBtn: "Volver a iniciar sesión",
} satisfies Record<TextKey, string>;
