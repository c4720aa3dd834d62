/*
 * Holds the service settings as plain fields grouped by kind: texts, booleans, integers, times of
 * day and a set of debug switch numbers. The service rows of the settings table reach fields of
 * these names through cENVIRON member pointers. ApplyDefaults and ApplySetting, not these
 * initializers, decide most of the values a load leaves. PortMonScan, for one, is initialized
 * false here while its row's default is true.
 */
#pragma once
// The service settings of the parameter file, one field per element, named
// exactly as the element. Their defaults live in the settings table.
#include <set>

#include "text/ansi_string.h"

struct sSERVICESETTINGS {
  // Texts
  AnsiString FirstTempDir;
  // Its row drops one trailing backslash and, like FirstTempDir's row, keeps the old value when
  // the element is empty.
  AnsiString ClientSaveDir;
  AnsiString BackupSaveDir1;
  AnsiString BackupSaveDir2;
  // Its row has no text default, so ApplyDefaults leaves it as it was; the same holds for
  // NodejsFullPath and NodejsStartDir.
  AnsiString BackIncomingPath;
  AnsiString ProxyTwinIP;
  AnsiString FTSDolvaneId;
  AnsiString BackupAdoStr;
  // loadServiceSettings fills in a printer name when the pass leaves this empty.
  AnsiString ScreenPdfPrinter;
  AnsiString DebugFhmComm;
  AnsiString DistListFname;
  AnsiString DistIncomingPath;
  AnsiString DistBranchWording;
  AnsiString DistBranchNrPos;
  AnsiString DistWorkingPath;
  AnsiString DistRemoteStrId;
  AnsiString DistArrivalInfo;
  AnsiString DistArrivalInfo2;
  AnsiString AskPaymentUrl;
  AnsiString NodejsFullPath;
  AnsiString NodejsArguments;
  AnsiString NodejsStartDir;
  AnsiString MAPIProfile;
  AnsiString SyncTimeUrl;
  AnsiString S1Purl;
  AnsiString S1Papikey;
  AnsiString S1Pconnstr;

  // Booleans
  bool UseTextIndex = false;
  bool UseBackupAdo = false;
  bool PortMonScan = false;
  bool SocketUAMsg = false;
  bool As400Active = false;
  bool RepeatLogPerf = false;
  bool IsWebProxyServer = false;
  bool RemoveNewLine = false;
  bool LogEafdssCom = false;
  bool AutogetMissingZ = false;
  bool CheckFileThreadLog = false;
  bool DistFgaPreproc = false;
  bool AutoZon24Pass = false;
  bool AutoZempty = false;
  bool AutoSetPermission = false;
  bool AutoKillOnInit = false;
  bool SilentBehaviour = false;
  bool EnableNodejs = false;
  bool AskForPayment = false;
  bool VerifySign = false;
  bool Email_En = false;
  bool tcplistenlog = false;
  bool MaiHeader_En = false;
  bool Tools_En = false;
  bool ToolBar_En = false;
  bool ProcessAccess_En = false;
  bool ResetDateTimeEn = false;
  bool EnableFuncProfiler = false;
  bool AllowEditTestName = false;

  // Integers
  int BackMethod1 = 0;
  int BackMethod2 = 0;
  int BackupRetryTime = 0;
  int BackupErrorAlert = 0;
  int BackIncomingKeep = 0;
  int AdoRetries = 0;
  int AdoRetryTime = 0;
  int AdoConnTimeoout = 0;
  int AdoCmdTimeoout = 0;
  int UnzipKeepTime = 0;
  int ZipDoPriority = 0;
  // Clamped to 200..5000 when read; a text that is no number stores 0 and so becomes 200.
  int ClientDelay = 0;
  int PortMonDelay = 0;
  int PrnRetryTime = 0;
  int MinIgnore = 0;
  int TcpIpCheckTimeout = 0;
  int SocketPort = 0;
  int TcpRequestKey = 0;
  int SocketServer = 0;
  int SocketCTRL = 0;
  int AlertNoUpdCat = 0;
  int ThreadPriority = 0;
  int FHMTimeDiffWarn = 0;
  int FHMTimeDiffNoSign = 0;
  int FHMTimeRecheck = 0;
  int AutoZonMemOut = 0;
  // A value read outside 1..6 stores 1, so 0 and 7 both give 1.
  int AutoZtimeFrame = 0;
  int DistReadListEvery = 0;
  int DistWorkingThreads = 0;
  int DistRetryTime = 0;
  int ProxyWebDate1 = 0;
  // Raised to 10 after the service pass, so a file value of 3 ends as 10.
  int MydataTimeout = 0;
  int ZIssueReadDelayMic = 0;
  int ZIssueReadDelayCas = 0;
  int FnReadClosRepeat = 0;
  int SignMinDistCas = 0;
  int TimeSignUnsiPreZ = 0;
  int UseOraKeys = 0;
  int UseSha2 = 0;
  int CheckDupEDoc = 0;
  int KeepLogsFor = 0;
  int KeepWmicFor = 0;
  int SyncTimeHow = 0;
  int S1RepeatSend = 0;

  // Times of day as fractions of a day
  double AutoZon24Hour = 0;
  double AutoRestart = 0;
  double AutoUpdate = 0;

  // Debug switch numbers from xdebug; a load adds to them.
  std::set<int> DebugSwitches;
};
