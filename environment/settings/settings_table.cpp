/*
 * Describes every general and service setting as a constant row built by small constexpr helpers,
 * and turns an element's text into the typed field that a row points at. ApplyDefaults puts each
 * table's defaults in place. ApplySetting then converts one text by the field's kind: text rules,
 * booleans, bounded integers, clamped shorts, times of day, or a handler method. It then runs the
 * row's afterRead hook. The two Find functions each build a std::map once, in a function-local
 * static, keyed by string_views into the static arrays; a lookup is by exact name and returns a
 * row pointer or nullptr.
 */
#include "environment/settings/settings_table.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>

#include "environment/settings/env_constants.h"
#include "environment/idriver_srv.h"
#include "support/diagnostics/logbook.h"

namespace {

using E = cENVIRON;

// A non-null default, even "", means ApplyDefaults always overwrites the field.
constexpr sSETTING Text(const char* name, AnsiString E::*field, const char* def = "", eTEXTRULE rule = eTEXTRULE::AsIs,
                        void (E::*after)() = nullptr) {
  sSETTING s{name, field};
  s.textDefault = def;
  s.textRule = rule;
  s.afterRead = after;
  return s;
}

// The null default makes ApplyDefaults skip the field, leaving whatever value it already had.
constexpr sSETTING Derived(const char* name, AnsiString E::*field, eTEXTRULE rule = eTEXTRULE::AsIs) {
  sSETTING s{name, field};
  s.textDefault = nullptr;
  s.textRule = rule;
  return s;
}

// Adds keepWhenEmpty, so ApplySetting logs and keeps the current value when the text is empty
// after its rule.
constexpr sSETTING Folder(const char* name, AnsiString E::*field, eTEXTRULE rule = eTEXTRULE::AsIs) {
  sSETTING s = Derived(name, field, rule);
  s.keepWhenEmpty = true;
  return s;
}

// The default is kept as 0 or 1 in numberDefault and turned back into a bool by ApplyDefaults.
constexpr sSETTING Bool(const char* name, bool E::*field, bool def) {
  sSETTING s{name, field};
  s.numberDefault = def ? 1 : 0;
  return s;
}

// The nan value is stored when the text is no number, and it then passes through the limit like
// any read value.
constexpr sSETTING Int(const char* name, int E::*field, int def, int nan = 0, sLIMIT limit = {}) {
  sSETTING s{name, field};
  s.numberDefault = def;
  s.notANumber = nan;
  s.limit = limit;
  return s;
}

// notANumber stays 0 and there is no limit, so an unreadable text stores 0.
constexpr sSETTING Short(const char* name, short E::*field, int def) {
  sSETTING s{name, field};
  s.numberDefault = def;
  return s;
}

// Carries no default; ApplyDefaults stores 0.0, that is midnight.
constexpr sSETTING Time(const char* name, double E::*field) { return sSETTING{name, field}; }

// The handler receives the raw element text; ApplyDefaults does nothing for these rows.
constexpr sSETTING Special(const char* name, void (E::*handler)(const AnsiString&)) { return sSETTING{name, handler}; }

// Out-of-range values snap to the nearest bound: with Clamp(200, 5000), 50 stores 200 and 9000
// stores 5000.
constexpr sLIMIT Clamp(int min, int max) { return {true, min, min, true, max, max}; }
// Only a lower bound, and a value under it is replaced rather than raised: with Below(1, 20102),
// both 0 and -5 store 20102.
constexpr sLIMIT Below(int min, int value) { return {true, min, value, false, 0, 0}; }
// Both sides are replaced by one value: with Outside(1, 6, 1), 0 and 7 store 1, while 4 is kept.
constexpr sLIMIT Outside(int min, int max, int value) { return {true, min, value, true, max, value}; }

// Rows are found through a map, so their order only decides the order in which ApplyDefaults sets
// defaults. In Int rows the fourth argument is the value stored for a text that is no number: a
// RedrawInterval of "fast" stores 200, where EsAlertLevel would store 0.
const sSETTING kGeneral[] = {
    Text("MydataIpPort", &E::MydataIpPort, "127.0.0.1:20104"),
    Text("MyNoMarkWording2", &E::MyNoMarkWording2, "Χωρίς MARK λόγω απώλειας επικοινωνίας"),
    Text("MailDataPath", &E::MailDataPath),
    Special("EsPostUrl", &E::KeepPostUrlText),
    Text("EsQRcodeUrl", &E::EsQRcodeUrl),
    Text("EsGetAESkeyUrl", &E::EsGetAESkeyUrl),
    Text("EsGetMACkeyUrl", &E::EsGetMACkeyUrl),
    Text("EsWebProxy", &E::EsWebProxy),
    Text("EsBackupStxt", &E::EsBackupStxt),
    Text("EsADOConnStr", &E::EsADOConnStr),
    Text("AutoReportOutDir", &E::AutoReportOutDir),
    Text("UpldMarvolenProxy", &E::UpldMarvolenProxy),
    Text("PhpExecPath", &E::PhpExecPath),
    Text("PhpEmailScript", &E::PhpEmailScript),
    Text("Ps2PdfCmd", &E::Ps2PdfCmd),
    Text("Ps2PdfParams", &E::Ps2PdfParams),
    Text("rdbms_printer", &E::rdbms_printer),
    Text("rdbms_fontface", &E::rdbms_fontface),
    Text("rdbms_fontstyle", &E::rdbms_fontstyle),
    Text("EmailTo", &E::EmailTo, "", eTEXTRULE::Trim),
    Text("CommTimeouts", &E::CommTimeouts),
    Text("EsReportQuery", &E::EsReportQuery),
    Text("EsReportLabel", &E::EsReportLabel),
    Text("EsAnalysisQuery", &E::EsAnalysisQuery),
    Text("EsReportTimeRun", &E::EsReportTimeRun),
    Text("EsReportId", &E::EsReportId),
    Text("EsReportOutDir", &E::EsReportOutDir),
    Text("WmicPath", &E::WmicPath),
    Text("AlertComData", &E::AlertComData, "", eTEXTRULE::AsIs, &E::ApplyAlertPort),
    Text("AlertPrinter1", &E::AlertPrinter1),
    Text("AlertPrinter2", &E::AlertPrinter2),

    Bool("IsDeveloper", &E::IsDeveloper, false),
    Bool("ClusterAllowZ", &E::ClusterAllowZ, false),
    Bool("QueryNetFramework", &E::QueryNetFramework, false),
    Bool("ESendEnableSSend", &E::ESendEnableSSend, false),
    Bool("EsIgnoreUnknownCA", &E::EsIgnoreUnknownCA, true),
    Bool("EsIgnoreRevocation", &E::EsIgnoreRevocation, true),
    Bool("EsFrameworkMsg", &E::EsFrameworkMsg, true),
    Bool("ESCheckSendAfm", &E::ESCheckSendAfm, true),
    Bool("ESCheckAfm", &E::ESCheckAfm, true),
    Bool("ESAllowEmptyAfm", &E::ESAllowEmptyAfm, true),
    Bool("SeparateCopies", &E::SeparateCopies, false),
    Bool("AllowWinAuth", &E::AllowWinAuth, true),
    Bool("AllowOldPrints", &E::AllowOldPrints, false),
    Bool("UseLocalAdo", &E::UseLocalAdo, false),
    Bool("EiRecEmptyUpldUrl", &E::EiRecEmptyUpldUrl, true),
    Bool("DamageEn", &E::DamageEn, false),
    Bool("EsReportUseDolvane", &E::EsReportUseDolvane, false),

    Int("EsAlertLevel", &E::EsAlertLevel, 1),
    Int("EsHandleRounding", &E::EsHandleRounding, 0),
    Int("EsRoundValueLim", &E::EsRoundValueLim, 0),
    Int("EsRoundPerceLim", &E::EsRoundPerceLim, 0),
    Int("EsDbType", &E::EsDbType, 0),
    Int("VirtSignDelay", &E::VirtSignDelay, 0),
    Int("VirtMaxSignInZ", &E::VirtMaxSignInZ, 9900),
    Int("MaxWorkingSetSize", &E::MaxWorkingSetSize, 100100100),
    Int("WFProcInterval", &E::WFProcInterval, 50),
    Int("RedrawInterval", &E::RedrawInterval, 200, 200),
    Int("LPTTIMEOUT2K", &E::LPTTIMEOUT2K, 5),
    Int("SerialPacketSize", &E::SerialPacketSize, 750, 750),
    Int("SerialPacketSzDatatec", &E::SerialPacketSzDatatec, 500, 500),
    Int("SerialPacketSzFasy", &E::SerialPacketSzFasy, 64, 64),
    Int("SerialPacketSzDps", &E::SerialPacketSzDps, 64, 64),
    Int("ReceiptElemCas", &E::ReceiptElemCas, 11),
    Int("AutoReportModel", &E::AutoReportModel, 0),
    Short("SelectWaitFull", &E::SelectWaitFull, 100),
    Short("SelectWaitHalf", &E::SelectWaitHalf, 50),
    Int("SignAllFiles", &E::SignAllFiles, 1),
    Int("EiForceUploadMthd", &E::EiForceUploadMthd, 0),
    Int("EinvScanTime", &E::EinvScanTime, 600),
    Int("EiKeepFileDays", &E::EiKeepFileDays, 30),
    Int("EiFUploadTimeout", &E::EiFUploadTimeout, 0),
    Int("ClustErrAction", &E::ClustErrAction, 2),
    Int("ClusterKeepQMEfor", &E::ClusterKeepQMEfor, 0),
    Int("QMPosPDFhandle2", &E::QMPosPDFhandle2, 1),
    Int("RLoginAuthType", &E::RLoginAuthType, 0),
    Int("EmailOvernight", &E::EmailOvernight, 0),
    Int("rdbms_linespp", &E::rdbms_linespp, 66),
    Int("rdbms_densitype", &E::rdbms_densitype, 0),
    Int("rdbms_densival", &E::rdbms_densival, 0),
    Int("rdbms_horzmargin", &E::rdbms_horzmargin, 0),
    Int("rdbms_vertmargin", &E::rdbms_vertmargin, 0),
    Int("rdbms_bmpico", &E::rdbms_bmpico, 0),
    Int("AlertTimeDiff", &E::AlertTimeDiff, 0),

    Time("AutoReport24H", &E::AutoReport24H),

    Special("EafdssGrpoup", &E::ReadEafdssGroups),
    Special("EsVatNormal", &E::ReadVatNormal),
    Special("EsVatReduced", &E::ReadVatReduced),
};

// The limits also apply to the not-a-number value: ClientDelay and PortMonDelay store 0 for "x"
// and their clamps turn it into 200 and 100. SocketServer and SocketCTRL turn "x" or 0 into their
// defaults through Below.
const sSETTING kService[] = {
    Folder("FirstTempDir", &E::FirstTempDir),
    Folder("ClientSaveDir", &E::ClientSaveDir, eTEXTRULE::DropTrailingBackslash),
    Text("BackupSaveDir1", &E::BackupSaveDir1),
    Text("BackupSaveDir2", &E::BackupSaveDir2),
    Derived("BackIncomingPath", &E::BackIncomingPath),
    Text("ProxyTwinIP", &E::ProxyTwinIP),
    Text("FTSDolvaneId", &E::FTSDolvaneId),
    Text("BackupAdoStr", &E::BackupAdoStr),
    Text("ScreenPdfPrinter", &E::ScreenPdfPrinter),
    Text("DebugFhmComm", &E::DebugFhmComm),
    Text("DistListFname", &E::DistListFname),
    Text("DistIncomingPath", &E::DistIncomingPath),
    Text("DistBranchWording", &E::DistBranchWording),
    Text("DistBranchNrPos", &E::DistBranchNrPos),
    Text("DistWorkingPath", &E::DistWorkingPath),
    Text("DistRemoteStrId", &E::DistRemoteStrId, "DISTRO"),
    Text("DistArrivalInfo", &E::DistArrivalInfo, "PDF@c:\\pdfin"),
    Text("DistArrivalInfo2", &E::DistArrivalInfo2, "PDF@c:\\forprint"),
    Text("AskPaymentUrl", &E::AskPaymentUrl),
    Derived("NodejsFullPath", &E::NodejsFullPath),
    Text("NodejsArguments", &E::NodejsArguments, "qelclient.js /ip 127.0.0.1 /myip 127.0.0.1:10104"),
    Derived("NodejsStartDir", &E::NodejsStartDir),
    Text("MAPIProfile", &E::MAPIProfile, "", eTEXTRULE::Trim),
    Text("SyncTimeUrl", &E::SyncTimeUrl, kDefaultSyncTimeUrl),
    Text("S1Purl", &E::S1Purl),
    Text("S1Papikey", &E::S1Papikey),
    Text("S1Pconnstr", &E::S1Pconnstr),

    Bool("UseTextIndex", &E::UseTextIndex, false),
    Bool("UseBackupAdo", &E::UseBackupAdo, false),
    Bool("PortMonScan", &E::PortMonScan, true),
    Bool("SocketUAMsg", &E::SocketUAMsg, true),
    Bool("As400Active", &E::As400Active, false),
    Bool("RepeatLogPerf", &E::RepeatLogPerf, true),
    Bool("IsWebProxyServer", &E::IsWebProxyServer, false),
    Bool("RemoveNewLine", &E::RemoveNewLine, false),
    Bool("LogEafdssCom", &E::LogEafdssCom, false),
    Bool("AutogetMissingZ", &E::AutogetMissingZ, true),
    Bool("CheckFileThreadLog", &E::CheckFileThreadLog, false),
    Bool("DistFgaPreproc", &E::DistFgaPreproc, false),
    Bool("AutoZon24Pass", &E::AutoZon24Pass, false),
    Bool("AutoZempty", &E::AutoZempty, false),
    Bool("AutoSetPermission", &E::AutoSetPermission, true),
    Bool("AutoKillOnInit", &E::AutoKillOnInit, true),
    Bool("SilentBehaviour", &E::SilentBehaviour, true),
    Bool("EnableNodejs", &E::EnableNodejs, false),
    Bool("AskForPayment", &E::AskForPayment, false),
    Bool("VerifySign", &E::VerifySign, true),
    Bool("Email_En", &E::Email_En, false),
    Bool("tcplistenlog", &E::tcplistenlog, true),
    Bool("MaiHeader_En", &E::MaiHeader_En, true),
    Bool("Tools_En", &E::Tools_En, false),
    Bool("ToolBar_En", &E::ToolBar_En, false),
    Bool("ProcessAccess_En", &E::ProcessAccess_En, false),
    Bool("ResetDateTimeEn", &E::ResetDateTimeEn, false),
    Bool("EnableFuncProfiler", &E::EnableFuncProfiler, false),
    Bool("AllowEditTestName", &E::AllowEditTestName, false),

    Int("BackMethod1", &E::BackMethod1, 0),
    Int("BackMethod2", &E::BackMethod2, 0),
    Int("BackupRetryTime", &E::BackupRetryTime, 600, 600),
    Int("BackupErrorAlert", &E::BackupErrorAlert, 2),
    Int("BackIncomingKeep", &E::BackIncomingKeep, 0),
    Int("AdoRetries", &E::AdoRetries, 5, 5),
    Int("AdoRetryTime", &E::AdoRetryTime, 500, 500),
    Int("AdoConnTimeoout", &E::AdoConnTimeoout, 15, 15),
    Int("AdoCmdTimeoout", &E::AdoCmdTimeoout, 30, 30),
    Int("UnzipKeepTime", &E::UnzipKeepTime, 0),
    Int("ZipDoPriority", &E::ZipDoPriority, 1, 1),
    Int("ClientDelay", &E::ClientDelay, 1000, 0, Clamp(200, 5000)),
    Int("PortMonDelay", &E::PortMonDelay, 1000, 0, Clamp(100, 5000)),
    Int("PrnRetryTime", &E::PrnRetryTime, 600, 600),
    Int("MinIgnore", &E::MinIgnore, 20),
    Int("TcpIpCheckTimeout", &E::TcpIpCheckTimeout, 5),
    Int("SocketPort", &E::SocketPort, 20100, 0, Clamp(0, 65000)),
    Int("TcpRequestKey", &E::TcpRequestKey, -1, -1),
    Int("SocketServer", &E::SocketServer, 20102, 0, Below(1, 20102)),
    Int("SocketCTRL", &E::SocketCTRL, 20101, 0, Below(1, 20101)),
    // Its default depends on the clusters and is set just before each pass.
    Int("AlertNoUpdCat", &E::AlertNoUpdCat, 1),
    Int("ThreadPriority", &E::ThreadPriority, 0),
    Int("FHMTimeDiffWarn", &E::FHMTimeDiffWarn, 5),
    Int("FHMTimeDiffNoSign", &E::FHMTimeDiffNoSign, 15),
    Int("FHMTimeRecheck", &E::FHMTimeRecheck, 60),
    Int("AutoZonMemOut", &E::AutoZonMemOut, 0),
    Int("AutoZtimeFrame", &E::AutoZtimeFrame, 2, 0, Outside(1, 6, 1)),
    Int("DistReadListEvery", &E::DistReadListEvery, 2),
    Int("DistWorkingThreads", &E::DistWorkingThreads, 0),
    Int("DistRetryTime", &E::DistRetryTime, 120),
    Int("ProxyWebDate1", &E::ProxyWebDate1, 210901),
    Int("MydataTimeout", &E::MydataTimeout, 30),
    Int("ZIssueReadDelayMic", &E::ZIssueReadDelayMic, 3000),
    Int("ZIssueReadDelayCas", &E::ZIssueReadDelayCas, 9000),
    Int("FnReadClosRepeat", &E::FnReadClosRepeat, 20),
    Int("SignMinDistCas", &E::SignMinDistCas, 500),
    Int("TimeSignUnsiPreZ", &E::TimeSignUnsiPreZ, 40),
    Int("UseOraKeys", &E::UseOraKeys, 30),
    Int("UseSha2", &E::UseSha2, 0),
    Int("CheckDupEDoc", &E::CheckDupEDoc, 0),
    Int("KeepLogsFor", &E::KeepLogsFor, 120),
    Int("KeepWmicFor", &E::KeepWmicFor, 10),
    Int("SyncTimeHow", &E::SyncTimeHow, 0),
    Int("S1RepeatSend", &E::S1RepeatSend, 3600),

    Time("AutoZon24Hour", &E::AutoZon24Hour),
    Time("AutoRestart", &E::AutoRestart),
    Time("AutoUpdate", &E::AutoUpdate),

    Special("xdebug", &E::ReadDebugSwitches),
};

using Index = std::map<std::string_view, const sSETTING*>;

// Keys view the row names in place, so the rows must outlive the index; emplace keeps the first
// row when two rows share a name.
Index MakeIndex(std::span<const sSETTING> rows) {
  Index index;
  for (const auto& row : rows) index.emplace(row.name, &row);
  return index;
}

// The name is viewed up to its terminating zero and matched byte for byte, so case and spacing
// must agree.
const sSETTING* Find(const Index& index, const char* name) {
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// The minimum is tested first, so a value below min never reaches the max test.
int Limited(int value, const sLIMIT& limit) {
  if (limit.hasMin && value < limit.min) return limit.belowMin;
  if (limit.hasMax && value > limit.max) return limit.aboveMax;
  return value;
}

// DropTrailingBackslash removes a single backslash only: "D:\save\" gives "D:\save", and "a\\"
// gives "a\".
AnsiString TextByRule(const AnsiString& text, eTEXTRULE rule) {
  switch (rule) {
    case eTEXTRULE::Trim:
      return TrimText(text);
    case eTEXTRULE::DropTrailingBackslash:
      return !text.empty() && text.back() == '\\' ? text.substr(0, text.size() - 1) : text;
    case eTEXTRULE::AsIs:
      break;
  }
  return text;
}

}  // namespace

// Each span covers its whole static array, in table order.
std::span<const sSETTING> GeneralSettingRows() { return kGeneral; }
std::span<const sSETTING> ServiceSettingRows() { return kService; }

const sSETTING* FindGeneralSetting(const char* name) {
  // Built on the first call only; later calls reuse the same map.
  static const Index index = MakeIndex(kGeneral);
  return Find(index, name);
}

const sSETTING* FindServiceSetting(const char* name) {
  static const Index index = MakeIndex(kService);
  return Find(index, name);
}

// A number below 1 is already a fraction of a day and is returned as read; NaN also fails the test
// and gives 0.
double TimeSettingValue(const AnsiString& text) {
  double v = AtoFComma(TrimText(text));
  if (!(v >= 1.0)) return std::isnan(v) ? 0.0 : v;
  double whole = std::trunc(v);
  // A whole part above 1e15 is taken as 0, that is midnight, keeping the conversion within long
  // long.
  long long n = whole > 1e15 ? 0 : static_cast<long long>(whole);
  // Hours and minutes wrap: "2575" gives hours 25 % 24 = 1 and minutes 75 % 60 = 15, so 75 / 1440
  // ≈ 0.052; "1230.9" is truncated to 12:30, giving 750 / 1440 ≈ 0.521.
  long long hours = n / 100 % 24, minutes = n % 100 % 60;
  return static_cast<double>(hours * 60 + minutes) / 1440.0;
}

// The lambda is instantiated for each alternative of the field variant, and if constexpr picks the
// conversion for that kind.
void ApplySetting(cENVIRON& env, const sSETTING& row, const AnsiString& text) {
  std::visit(
      [&](auto field) {
        using F = decltype(field);
        if constexpr (std::is_same_v<F, sSETTING::TextField>) {
          AnsiString value = TextByRule(text, row.textRule);
          if (value.empty() && row.keepWhenEmpty) {
            // The log line shows the value that stays in place.
            WriteLog(StrFormat("%s is empty in the parameter file, %s is kept", row.name, (env.*field).c_str()));
            // This leaves only the lambda, so the row's afterRead still runs below.
            return;
          }
          env.*field = value;
        } else if constexpr (std::is_same_v<F, sSETTING::BoolField>) {
          // Any nonzero number is true: "2" stores true, while "yes" falls back to 0 and stores
          // false.
          env.*field = ToIntDef(text, 0) != 0;
        } else if constexpr (std::is_same_v<F, sSETTING::IntField>) {
          // A text that is no number first becomes the row's notANumber, then both cases pass
          // through the limit.
          env.*field = Limited(ToIntDef(text, row.notANumber), row.limit);
        } else if constexpr (std::is_same_v<F, sSETTING::ShortField>) {
          // Kept within 16 bits rather than wrapped: 70000 is "as long as it gets".
          int v = ToIntDef(text, row.notANumber);
          // For example, -40000 stores -32768.
          env.*field = static_cast<short>(v < SHRT_MIN ? SHRT_MIN : v > SHRT_MAX ? SHRT_MAX : v);
        } else if constexpr (std::is_same_v<F, sSETTING::TimeField>) {
          env.*field = TimeSettingValue(text);
        } else {
          (env.*field)(text);
        }
      },
      row.field);
  // Runs for every field kind, after the value is stored or kept.
  if (row.afterRead) (env.*row.afterRead)();
}

// Text rows with a null default and handler rows are left untouched; every other field gets its
// row's value.
void ApplyDefaults(cENVIRON& env, std::span<const sSETTING> rows) {
  for (const auto& row : rows) {
    std::visit(
        [&](auto field) {
          using F = decltype(field);
          if constexpr (std::is_same_v<F, sSETTING::TextField>) {
            if (row.textDefault) env.*field = row.textDefault;
          } else if constexpr (std::is_same_v<F, sSETTING::BoolField>) {
            env.*field = row.numberDefault != 0;
          } else if constexpr (std::is_same_v<F, sSETTING::IntField>) {
            env.*field = row.numberDefault;
          } else if constexpr (std::is_same_v<F, sSETTING::ShortField>) {
            env.*field = static_cast<short>(row.numberDefault);
          } else if constexpr (std::is_same_v<F, sSETTING::TimeField>) {
            env.*field = 0.0;
          }
        },
        row.field);
  }
}
