// loadEnvironment: one parameter store, its root handed to every step in a
// fixed order, then the working folders, the catalog and the registry.
#include "environment/settings/env_constants.h"
#include "environment/idriver_srv.h"
#include "paramstore/param_store.h"
#include "support/diagnostics/profiler.h"

namespace {
// Adds a backslash to folder only where needed, then appends name.
AnsiString Under(const AnsiString& folder, const char* name) { return WithTrailingBackslash(folder) + name; }
}  // namespace

void cENVIRON::loadEnvironment() {
  // When the store has no root, the failure is logged and the method returns before Loaded is set
  // or any table is read.
  cPARAM2 store(*this);
  if (!store.Root) {
    WriteLog("Failed to create DOM. Error: " + store.ErrorText);
    return;
  }
  pugi::xml_node root = store.Root;

  AlertNoUpdCat = ClustersEmpty() ? 1 : 0;
  loadServiceSettings(root);
  loadGeneralSettings(root);
  // VirtMaxSignInZ is capped at 9990.
  if (VirtMaxSignInZ > 9990) VirtMaxSignInZ = 9990;
  ParsePostUrl(postUrlText);
  SSendActive = ESendEnableSSend;
  DetectGhostscript();
  if (EsQRcodeUrl.empty()) EsQRcodeUrl = kDefaultQrCodeUrl;
  Loaded = true;

  // Models must load before the printer maps, which look up each entry's Eafdss device in Models.
  LoadModels(root);
  if (Role == 1) SetIpNameVariables();
  LoadClusters(root);
  LoadProxyData(root);
  if (AutoZon24Hour == 0 && ClustersEmpty()) AutoZon24Pass = false;
  if (WmicPath.empty()) WmicPath = "wmic.exe";
  LoadPrinterMap(root, "PrinterMap", PrinterMap);
  LoadPrinterMap(root, "FileMap", FileMap);
  LoadCompanyData(root);
  LoadForPayTerminals(root);
  LoadDestKeyData(root);
  LoadSeparateMap(root);
  LoadBatchData(root);
  LoadTcpSecurity(root);
  LoadEinvProfiles(root);
  LoadEsParastat(root);
  LoadEsCurrency(root);
  LoadEsFuel(root);
  LoadEsAfmAssoc(root);
  LoadEsNonSenseAfm(root);
  LoadEsProfiles(root, true);
  LoadEsVatModel(root);
  LoadEsFimasMyData(root);
  // The Ex keys load first, because LoadEsTaxisKey skips devices that are already present.
  LoadEsTaxisKeyEx(root);
  LoadEsTaxisKey(root, true);
  LoadFileChecks(root);
  AnsiString message;
  if (!LoadDetectProfiles(root, message)) WriteLog(message);

  EnsureFolder(ClientSaveDir, false);
  // The forpay and debug folders are created only when the executable's file name is not
  // qelclient.exe, compared without regard to ASCII case.
  if (!SameTextAscii(ExtractFileName(sources.exePath), "qelclient.exe")) {
    EnsureFolder(Under(FirstTempDir, "forpay"), false);
    EnsureFolder(Under(FirstTempDir, "debug"), false);
  }
  {
    cPROFILER profiler("Make tables", 0);
    makeInternalDbCatalog();
  }
  if (MailDataPath.empty()) MailDataPath = Under(ClientSaveDir, "mail");
  EnsureFolder(MailDataPath, false);
  EnsureFolder(ClientSaveDir + "\\post", false);
  ReadGeoLocation();
  ReadLptTimeout();

  if (!Interactive) {
    // For each arrival setting with exactly one '@' and text after it, the part after '@' is
    // created as a folder: "user@D:\in" creates D:\in.
    for (const AnsiString* info : {&DistArrivalInfo, &DistArrivalInfo2}) {
      if (info->empty()) continue;
      size_t at = info->find('@');
      bool twoParts = at != AnsiString::npos && info->find('@', at + 1) == AnsiString::npos;
      if (twoParts && at + 1 < info->size()) EnsureFolder(info->substr(at + 1), false);
    }
  }
}
