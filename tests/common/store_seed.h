#pragma once
// A store's computer in this Wine prefix, as the suite leaves it: the install
// folder with marvolen.xml, the suite's values under HKEY_LOCAL_MACHINE\SOFTWARE
// (in the 32-bit registry view, where the suite's 32-bit programs keep them)
// and the fiscal devices in the catalog. The end-to-end tests and the demo
// store of scripts/run seed their machines with it.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "text/ansi_string.h"

namespace rxtest {

// marvolen.xml of a chain store: the test device, the spooler's two printer
// entries and a laser printer's, the e-send profile "QM INVOICE" with the
// owner's tax id, and the back-office route "proxytax://" + backOfficeIp.
std::string StoreParameterFile(const std::string& backOfficeIp);

// The suite's data folder on this machine (in the common application data folder).
AnsiString StoreDataDir();

// Whether Windows is 64-bit: only there is the 64-bit registry view another
// view than the 32-bit one. 32-bit Windows has one view, which both flags open.
bool WindowsIs64Bit();

// A value of this machine's HKEY_LOCAL_MACHINE in one registry view: the
// suite's 32-bit one (KEY_WOW64_32KEY) or the 64-bit one (KEY_WOW64_64KEY).
// A null value deletes it.
void SetMachineString(REGSAM view, const AnsiString& key, const AnsiString& name, const AnsiString* value);
bool MachineValueExists(REGSAM view, const AnsiString& key, const AnsiString& name);
void DeleteMachineValue(REGSAM view, const AnsiString& key, const AnsiString& name);

struct sSTORESEED {
  AnsiString install;         // MyPath: the folder that holds marvolen.xml
  std::string parameterFile;  // its bytes
  AnsiString geoLocation = "KAT0123 Athens";
  // Rows of qmfirstd: serial (S11) and device number.
  std::vector<std::pair<std::string, int>> devices = {{"DAD00000123", 1}, {"  ", 2}, {"ABC12345678", 3}};
};

// Writes marvolen.xml, MyPath and GeoLocation (suite's view only) and the
// catalog's devices, which replace the ones there. False with a reason when
// something could not be written.
bool SeedStore(const sSTORESEED& seed, std::string& error);
// Takes MyPath and GeoLocation away again.
void UnseedStoreRegistry();

// What the demo store of scripts/run puts where a store has the real things,
// and the window benchmark puts there too: the back office's Nerivox echo
// service on 127.0.0.1 with its answer, the Dolvane library double's version
// (RONDEX_DOLVANE_VERSION) and a short script for "MyF" (under Wine it stops
// at ADO, as on a PC without SQL Server's client).
inline constexpr int kDemoNerivoxPort = 20104;
inline constexpr char kDemoNerivoxAnswer[] = "NerivoxPro v.2.0.4.6";
inline constexpr char kDemoDolvaneVersion[] = "5.0.4.2";
inline constexpr char kDemoScript[] = "CREATE DATABASE MyData\r\nGO\r\n";

}  // namespace rxtest
