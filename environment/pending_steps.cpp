// Steps of the load sequence whose sections are not read yet: each keeps its
// place in the sequence and leaves its tables empty until it is built.
#include "environment/idriver_srv.h"

bool cENVIRON::ParsePostUrl(const AnsiString&) { return true; }
bool cENVIRON::ParseAlertPort(const AnsiString&, AnsiString&) { return true; }
void cENVIRON::LoadModels(pugi::xml_node) {}
void cENVIRON::SetIpNameVariables() {}
void cENVIRON::LoadClusters(pugi::xml_node) {}
void cENVIRON::LoadProxyData(pugi::xml_node) {}
void cENVIRON::LoadPrinterMap(pugi::xml_node, const char*) {}
void cENVIRON::LoadCompanyData(pugi::xml_node) {}
void cENVIRON::LoadForPayTerminals(pugi::xml_node) {}
void cENVIRON::LoadDestKeyData(pugi::xml_node) {}
void cENVIRON::LoadSeparateMap(pugi::xml_node) {}
void cENVIRON::LoadBatchData(pugi::xml_node) {}
void cENVIRON::LoadTcpSecurity(pugi::xml_node) {}
void cENVIRON::LoadEinvProfiles(pugi::xml_node) {}
void cENVIRON::LoadEsParastat(pugi::xml_node) {}
void cENVIRON::LoadEsCurrency(pugi::xml_node) {}
void cENVIRON::LoadEsFuel(pugi::xml_node) {}
void cENVIRON::LoadEsAfmAssoc(pugi::xml_node) {}
void cENVIRON::LoadEsNonSenseAfm(pugi::xml_node) {}
void cENVIRON::LoadEsProfiles(pugi::xml_node, bool) {}
void cENVIRON::LoadEsVatModel(pugi::xml_node) {}
void cENVIRON::LoadEsFimasMyData(pugi::xml_node) {}
void cENVIRON::LoadEsTaxisKeyEx(pugi::xml_node) {}
void cENVIRON::LoadEsTaxisKey(pugi::xml_node, bool) {}
void cENVIRON::LoadFileChecks(pugi::xml_node) {}
bool cENVIRON::LoadDetectProfiles(pugi::xml_node, AnsiString&) { return true; }
bool cENVIRON::ClustersEmpty() const { return true; }
