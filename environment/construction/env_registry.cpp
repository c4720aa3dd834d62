// The environment's registry reads. None of them fails towards the caller:
// a missing key or value, or one of another type, keeps what was there.
#include "environment/idriver_srv.h"
#include "platform/registry.h"

void cENVIRON::ReadMyPath() {
  AnsiString value;
  TRegistry reg(sources.localMachine, kSuiteRegistryView);
  if (reg.OpenKeyReadOnly("\\SOFTWARE\\Corvanel") && reg.ReadString("MyPath", value) && !value.empty()) MyPath = value;
  else MyPath = "c:\\Corvanel";
}

void cENVIRON::ReadLanguage() {
  Language = 1;
  int value = 0;
  TRegistry reg(sources.currentUser);
  if (reg.OpenKeyReadOnly("\\SOFTWARE\\Corvanel\\Marvolen") && reg.ReadInteger("language", value)) Language = value;
}

void cENVIRON::ReadGeoLocation() {
  AnsiString value;
  TRegistry reg(sources.localMachine, kSuiteRegistryView);
  if (reg.OpenKeyReadOnly("SOFTWARE\\Corvanel\\Pelandor") && reg.ReadString("GeoLocation", value)) GeoLocation = value;
}

void cENVIRON::ReadLptTimeout() {
  AnsiString value;
  TRegistry reg(sources.localMachine);
  if (reg.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\WOW") && reg.ReadString("LPT_timeout", value))
    LPTTIMEOUT2K = ToIntDef(value, 0);
}
