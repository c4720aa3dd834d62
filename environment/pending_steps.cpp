// Steps of the load sequence whose sections are not read yet: each keeps its
// place in the sequence and leaves its tables empty until it is built.
#include "environment/idriver_srv.h"

void cENVIRON::LoadCompanyData(pugi::xml_node) {}
void cENVIRON::LoadForPayTerminals(pugi::xml_node) {}
void cENVIRON::LoadDestKeyData(pugi::xml_node) {}
void cENVIRON::LoadSeparateMap(pugi::xml_node) {}
void cENVIRON::LoadBatchData(pugi::xml_node) {}
void cENVIRON::LoadEsParastat(pugi::xml_node) {}
void cENVIRON::LoadEsCurrency(pugi::xml_node) {}
void cENVIRON::LoadEsFuel(pugi::xml_node) {}
void cENVIRON::LoadEsAfmAssoc(pugi::xml_node) {}
void cENVIRON::LoadEsNonSenseAfm(pugi::xml_node) {}
void cENVIRON::LoadEsVatModel(pugi::xml_node) {}
void cENVIRON::LoadEsFimasMyData(pugi::xml_node) {}
void cENVIRON::LoadEsTaxisKeyEx(pugi::xml_node) {}
void cENVIRON::LoadEsTaxisKey(pugi::xml_node, bool) {}
void cENVIRON::LoadFileChecks(pugi::xml_node) {}
bool cENVIRON::LoadDetectProfiles(pugi::xml_node, AnsiString&) { return true; }
