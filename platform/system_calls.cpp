/*
 * Builds the table of real Windows calls that SysCalls() hands out and tests replace. WindowsCalls
 * fills each call entry and leaves the sinks and the guard name empty, so the real behaviour
 * happens. The table is one function-local static, built on first use. ResetSysCalls rebuilds it.
 * cSYSCALLSOVERRIDE copies it when made and copies it back when it goes.
 */
#include "platform/system_calls.h"

#include <aclapi.h>

#include "platform/local_administrators.h"
#include "platform/private_namespace.h"

namespace {

// The "WINSPOOL" driver with a printer's name gives a device context whose output goes to that
// printer.
HDC OpenPrinterDc(const wchar_t* name) { return CreateDCW(L"WINSPOOL", name, nullptr, nullptr); }
// Plain functions: on 32-bit Windows the GDI ones are stdcall.
int StartPrintDoc(HDC dc, const DOCINFOW* info) { return StartDocW(dc, info); }
int StartPrintPage(HDC dc) { return StartPage(dc); }
int EndPrintPage(HDC dc) { return EndPage(dc); }
int EndPrintDoc(HDC dc) { return ::EndDoc(dc); }
int AbortPrintDoc(HDC dc) { return AbortDoc(dc); }

HANDLE OpenPort(const char* path) {
  // Share mode 0 opens the port exclusively, so a port another program holds gives
  // INVALID_HANDLE_VALUE.
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}
BOOL SetPortState(HANDLE port, DCB* settings) { return SetCommState(port, settings); }
BOOL WritePort(HANDLE port, const void* bytes, DWORD count, DWORD* written) {
  return WriteFile(port, bytes, count, written, nullptr);
}

bool CanOpenServiceManager() {
  // Write and execute access to the service control manager needs administrator rights, so success
  // is taken as being one. The handle is closed at once.
  SC_HANDLE h = OpenSCManagerA(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  if (!h) return false;
  CloseServiceHandle(h);
  return true;
}

bool QueryVersion(OSVERSIONINFOEXA& info) {
  // The extended structure's size tells GetVersionExA to fill the service pack and product fields
  // too.
  info = OSVERSIONINFOEXA{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)) != FALSE;
}

sSYSCALLS WindowsCalls() {
  sSYSCALLS c;
  c.localTime = [] {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st;
  };
  c.tickCount = [] { return GetTickCount(); };
  c.sleep = [](DWORD ms) { Sleep(ms); };
  c.isAdmin = CanOpenServiceManager;
  c.queryVersion = QueryVersion;
  c.saveFiles.copy = [](const wchar_t* from, const wchar_t* to, BOOL failIfExists) {
    return CopyFileW(from, to, failIfExists);
  };
  c.saveFiles.flush = [](HANDLE file) { return FlushFileBuffers(file); };
  c.saveFiles.replace = [](const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup, DWORD flags) {
    return ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
  };
  c.saveFiles.move = [](const wchar_t* from, const wchar_t* to, DWORD flags) { return MoveFileExW(from, to, flags); };
  c.driveType = [](const char* root) { return GetDriveTypeA(root); };
  c.diskFreeSpace = [](const std::wstring& folder, unsigned long long& freeBytes) {
    // Only the space open to the calling user is asked for; under a quota it can be less than the
    // volume's free space.
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
    freeBytes = available.QuadPart;
    return true;
  };
  c.fileSecurity = [](HANDLE h, PSID* owner, PACL* dacl, PSECURITY_DESCRIPTOR* descriptor) {
    // Only owner and DACL are asked for; group and SACL are null, since reading a SACL needs a
    // privilege.
    return GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner, nullptr,
                           dacl, nullptr, descriptor);
  };
  c.volumeInformation = [](const std::wstring& root, DWORD& flags, std::wstring& fileSystem) {
    // flags is zeroed first, so a failed query leaves 0 behind.
    wchar_t name[MAX_PATH + 1] = {0};
    flags = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, name, MAX_PATH + 1)) return false;
    fileSystem = name;
    return true;
  };
  c.isAdministratorAccount = IsLocalAdministrator;
  c.guard.openNamespace = OpenAdministratorsNamespace;
  c.guard.closeNamespace = CloseAdministratorsNamespace;
  // FALSE: the mutex is made without an owner, and a caller must wait on it to hold it.
  c.guard.createMutex = [](SECURITY_ATTRIBUTES* sa, const wchar_t* name) { return CreateMutexW(sa, FALSE, name); };
  c.serial = {OpenPort, SetPortState, WritePort};
  c.adoConnection = [] { return NewComAdoConnection(); };
  c.printJob = {OpenPrinterDc, StartPrintDoc, StartPrintPage, EndPrintPage, EndPrintDoc, AbortPrintDoc};
  return c;
}

sSYSCALLS& Table() {
  // Built once on first use; C++ makes that initialisation thread-safe. A mutable reference is
  // returned so overrides and resets can write it.
  static sSYSCALLS table = WindowsCalls();
  return table;
}

}  // namespace

const sSYSCALLS& SysCalls() { return Table(); }

// This also empties whatever a test put in the sinks and the guard name.
void ResetSysCalls() { Table() = WindowsCalls(); }

// calls refers to the live table and saved copies it, so a change made through calls takes effect
// at once.
cSYSCALLSOVERRIDE::cSYSCALLSOVERRIDE() : calls(Table()), saved(Table()) {}

// Copying back brings the table to what it held when this override began, an outer override's
// changes included.
cSYSCALLSOVERRIDE::~cSYSCALLSOVERRIDE() { Table() = std::move(saved); }
