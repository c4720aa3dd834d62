/*
 * Seeds the machine Wine runs the tests on, not a private fixture: SeedStore writes marvolen.xml
 * into the install folder, writes MyPath and GeoLocation to HKEY_LOCAL_MACHINE in the 32-bit view,
 * reads GeoLocation back to confirm the registry took it, and then replaces the rows of qmfirstd
 * in catalog.db3 under the common application data folder. It stops at the first step that fails
 * and reports it in error. UnseedStoreRegistry removes the two registry values again. The
 * view-specific helpers add the chosen KEY_WOW64 flag to each key's access mask.
 */
#include "tests/common/store_seed.h"

#include <shlobj.h>
#include <sqlite3.h>

#include "platform/registry.h"
#include "support/files/file_utils.h"
#include "text/text_convert.h"

namespace rxtest {

namespace {
const char kSuiteKey[] = "SOFTWARE\\Corvanel";
const char kPelandorKey[] = "SOFTWARE\\Corvanel\\Pelandor";

// CREATE_ALWAYS truncates any old file; the result is true only when every byte was written.
bool WriteWhole(const AnsiString& path, const std::string& bytes) {
  HANDLE h =
      CreateFileW(AnsiToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(h);
  return ok;
}
}  // namespace

// Only the back-office address varies; everything else is fixed text with tab indentation.
std::string StoreParameterFile(const std::string& backOfficeIp) {
  return "<?xml version=\"1.0\"?>\n<Marvolen>\n"
         "\t<EsPostUrl>proxytax://" +
         backOfficeIp +
         "</EsPostUrl>\n"
         "\t<Model>\n\t\t<TEST>\n\t\t\t<S11>DAD00000000</S11>\n\t\t</TEST>\n\t</Model>\n"
         "\t<EsProfiles>\n\t\t<_1>\n\t\t\t<EsAlias>QM "
         "INVOICE</EsAlias>\n\t\t\t<ESendIssuerAfm>094000000</ESendIssuerAfm>\n"
         "\t\t</_1>\n\t</EsProfiles>\n"
         "\t<PrinterMap>\n"
         "\t\t<p1>\n\t\t\t<Key>MARVOLEN</Key>\n\t\t\t<Eafdss>OLD1</Eafdss>\n\t\t\t<Eafdss2>OLD2</Eafdss2>\n\t\t</p1>\n"
         "\t\t<p2>\n\t\t\t<Key>Marvolen2</Key>\n\t\t\t<QrCodeDraw>0</QrCodeDraw>\n\t\t</p2>\n"
         "\t\t<p3>\n\t\t\t<Key>LASER1</Key>\n\t\t\t<Eafdss>OLD1</Eafdss>\n\t\t\t<QrCodeDraw>1</QrCodeDraw>\n\t\t</p3>\n"
         "\t</PrinterMap>\n"
         "</Marvolen>\n";
}

AnsiString StoreDataDir() {
  wchar_t path[MAX_PATH + 1] = {0};
  // The real machine's common application data folder, which EnvMachine's private ProgramData is
  // not.
  SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  return WideToAnsi(path) + "\\Corvanel\\marvolen";
}

void SetMachineString(REGSAM view, const AnsiString& key, const AnsiString& name, const AnsiString* value) {
  HKEY h = nullptr;
  // The view flag ORed into the access mask picks the registry view; the key is created if it is
  // missing, even when a value is only being deleted, and any failure is ignored.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, AnsiToWide(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return;
  if (value) {
    std::wstring v = AnsiToWide(*value);
    RegSetValueExW(h, AnsiToWide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(h, AnsiToWide(name).c_str());
  }
  RegCloseKey(h);
}

bool WindowsIs64Bit() {
#ifdef _WIN64
  // A 64-bit process can only run on 64-bit Windows.
  return true;
#else
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
  // The function is looked up at run time; if it is missing or the call fails, Windows counts as
  // 32-bit.
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
#endif
}

bool MachineValueExists(REGSAM view, const AnsiString& key, const AnsiString& name) {
  TRegistry reg(HKEY_LOCAL_MACHINE, view);
  return reg.OpenKeyReadOnly(key) && reg.ValueExists(name);
}

void DeleteMachineValue(REGSAM view, const AnsiString& key, const AnsiString& name) {
  SetMachineString(view, key, name, nullptr);
}

bool SeedStore(const sSTORESEED& seed, std::string& error) {
  if (!ForceDirectories(seed.install) || !WriteWhole(seed.install + "\\marvolen.xml", seed.parameterFile)) {
    error = "cannot write " + seed.install + "\\marvolen.xml";
    return false;
  }
  // Only the suite's view: a 64-bit build that looked in its own would find nothing.
  SetMachineString(KEY_WOW64_32KEY, kSuiteKey, "MyPath", &seed.install);
  SetMachineString(KEY_WOW64_32KEY, kPelandorKey, "GeoLocation", &seed.geoLocation);
  // SetMachineString reports nothing, so the value is read back through TRegistry; only
  // GeoLocation, the last one written, is checked.
  if (!MachineValueExists(KEY_WOW64_32KEY, kPelandorKey, "GeoLocation")) {
    error = "cannot write the suite's registry values";
    return false;
  }

  const AnsiString userdata = StoreDataDir() + "\\userdata";
  // The result is not checked; a folder that cannot be made shows up as a failing sqlite3_open.
  ForceDirectories(userdata);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(AnsiToUtf8(userdata + "\\catalog.db3").c_str(), &db) == SQLITE_OK;
  // DELETE empties the table so the seed's devices replace the old ones. All statements run in one
  // sqlite3_exec batch, and a duplicate serial, in any letter case because of NOCASE, stops the
  // batch at that INSERT while the statements before it stay done.
  std::string sql =
      "CREATE TABLE IF NOT EXISTS qmfirstd (S11 VARCHAR(11) COLLATE NOCASE PRIMARY KEY, Z4 INTEGER NOT NULL );"
      "DELETE FROM qmfirstd;";
  for (const auto& [serial, number] : seed.devices)
    sql += "INSERT INTO qmfirstd VALUES ('" + serial + "', " + std::to_string(number) + ");";
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // sqlite3_open leaves db null only when it could not allocate the connection.
  if (!ok) error = std::string("cannot seed the catalog: ") + (db ? sqlite3_errmsg(db) : "out of memory");
  // The connection is closed even after a failed open; closing a null one does nothing.
  sqlite3_close(db);
  return ok;
}

void UnseedStoreRegistry() {
  DeleteMachineValue(KEY_WOW64_32KEY, kSuiteKey, "MyPath");
  DeleteMachineValue(KEY_WOW64_32KEY, kPelandorKey, "GeoLocation");
}

}  // namespace rxtest
