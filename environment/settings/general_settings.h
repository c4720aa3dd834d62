/*
 * Holds the general settings as plain members grouped by type: texts, booleans, integers (two of
 * them narrowed to short) and one time-of-day fraction. It also holds a working copy of one flag
 * and a map from device name to group number. Every member starts empty, false or zero, so a value
 * read before loading is that zero value, not the settings table's default.
 */
#pragma once
// The general settings of the parameter file, one field per element, named
// exactly as the element. Their defaults live in the settings table.
#include <map>

#include "text/ansi_string.h"

// Has no constructor, so a default-built instance carries only the zero initializers below until
// the load assigns each field.
struct sGENERALSETTINGS {
  // Texts
  AnsiString MydataIpPort;
  AnsiString MyNoMarkWording2;
  AnsiString MailDataPath;
  AnsiString EsQRcodeUrl;
  AnsiString EsGetAESkeyUrl;
  AnsiString EsGetMACkeyUrl;
  AnsiString EsWebProxy;
  AnsiString EsBackupStxt;
  AnsiString EsADOConnStr;
  AnsiString AutoReportOutDir;
  AnsiString UpldMarvolenProxy;
  AnsiString PhpExecPath;
  AnsiString PhpEmailScript;
  AnsiString Ps2PdfCmd;
  AnsiString Ps2PdfParams;
  AnsiString rdbms_printer;
  AnsiString rdbms_fontface;
  AnsiString rdbms_fontstyle;
  AnsiString EmailTo;
  AnsiString CommTimeouts;
  AnsiString EsReportQuery;
  AnsiString EsReportLabel;
  AnsiString EsAnalysisQuery;
  AnsiString EsReportTimeRun;
  AnsiString EsReportId;
  AnsiString EsReportOutDir;
  AnsiString WmicPath;
  AnsiString AlertComData;
  AnsiString AlertPrinter1;
  AnsiString AlertPrinter2;

  // Booleans
  bool IsDeveloper = false;
  bool ClusterAllowZ = false;
  bool QueryNetFramework = false;
  bool ESendEnableSSend = false;
  bool EsIgnoreUnknownCA = false;
  bool EsIgnoreRevocation = false;
  bool EsFrameworkMsg = false;
  bool ESCheckSendAfm = false;
  bool ESCheckAfm = false;
  bool ESAllowEmptyAfm = false;
  bool SeparateCopies = false;
  bool AllowWinAuth = false;
  bool AllowOldPrints = false;
  bool UseLocalAdo = false;
  bool EiRecEmptyUpldUrl = false;
  bool DamageEn = false;
  bool EsReportUseDolvane = false;

  // Integers
  int EsAlertLevel = 0;
  int EsHandleRounding = 0;
  int EsRoundValueLim = 0;
  int EsRoundPerceLim = 0;
  int EsDbType = 0;
  int VirtSignDelay = 0;
  int VirtMaxSignInZ = 0;
  int MaxWorkingSetSize = 0;
  int WFProcInterval = 0;
  int RedrawInterval = 0;
  int LPTTIMEOUT2K = 0;
  int SerialPacketSize = 0;
  int SerialPacketSzDatatec = 0;
  int SerialPacketSzFasy = 0;
  int SerialPacketSzDps = 0;
  int ReceiptElemCas = 0;
  int AutoReportModel = 0;
  // These two are short, so they hold only -32768 to 32767, unlike the int settings around them.
  short SelectWaitFull = 0;
  short SelectWaitHalf = 0;
  int SignAllFiles = 0;
  int EiForceUploadMthd = 0;
  int EinvScanTime = 0;
  int EiKeepFileDays = 0;
  int EiFUploadTimeout = 0;
  int ClustErrAction = 0;
  int ClusterKeepQMEfor = 0;
  int QMPosPDFhandle2 = 0;
  int RLoginAuthType = 0;
  int EmailOvernight = 0;
  int rdbms_linespp = 0;
  int rdbms_densitype = 0;
  int rdbms_densival = 0;
  int rdbms_horzmargin = 0;
  int rdbms_vertmargin = 0;
  int rdbms_bmpico = 0;
  // The last of the int settings; like the others it stays 0 until the load assigns it.
  int AlertTimeDiff = 0;

  // Time of day as a fraction of a day
  double AutoReport24H = 0;

  // Working copy of ESendEnableSSend, taken after each load.
  bool SSendActive = false;
  // Device name -> group number, from EafdssGrpoup.
  std::map<AnsiString, int> EafdssGroups;
};
