/*
 * Binds kernel32's private-namespace calls by name once, on first use, and builds a boundary
 * descriptor holding the Administrators SID, which cBOUNDARY owns for one open.
 * OpenAdministratorsNamespace tries to create the namespace under that boundary and opens it
 * instead when another process made it first. The descriptor is deleted on return, while the
 * namespace handle passes to the caller until CloseAdministratorsNamespace.
 */
#include "platform/private_namespace.h"

namespace {

using CreateBoundaryFn = HANDLE(WINAPI*)(LPCWSTR name, ULONG flags);
using AddSidFn = BOOL(WINAPI*)(HANDLE* boundary, PSID sid);
using DeleteBoundaryFn = VOID(WINAPI*)(HANDLE boundary);
using CreateNamespaceFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES sa, LPVOID boundary, LPCWSTR alias);
using OpenNamespaceFn = HANDLE(WINAPI*)(LPVOID boundary, LPCWSTR alias);
using CloseNamespaceFn = BOOLEAN(WINAPI*)(HANDLE ns, ULONG flags);

template <typename F>
F Kernel32(const char* name) {
  // Null when this kernel32 has no such export.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

struct sNAMESPACECALLS {
  CreateBoundaryFn createBoundary = Kernel32<CreateBoundaryFn>("CreateBoundaryDescriptorW");
  AddSidFn addSid = Kernel32<AddSidFn>("AddSIDToBoundaryDescriptor");
  DeleteBoundaryFn deleteBoundary = Kernel32<DeleteBoundaryFn>("DeleteBoundaryDescriptor");
  CreateNamespaceFn create = Kernel32<CreateNamespaceFn>("CreatePrivateNamespaceW");
  OpenNamespaceFn open = Kernel32<OpenNamespaceFn>("OpenPrivateNamespaceW");
  CloseNamespaceFn close = Kernel32<CloseNamespaceFn>("ClosePrivateNamespace");
  bool Complete() const { return createBoundary && addSid && deleteBoundary && create && open && close; }
};

const sNAMESPACECALLS& Calls() {
  static const sNAMESPACECALLS calls;
  return calls;
}

// The boundary descriptor, owned.
class cBOUNDARY {
 public:
  explicit cBOUNDARY(const wchar_t* name) : handle(Calls().createBoundary(name, 0)) {}
  ~cBOUNDARY() {
    if (handle) Calls().deleteBoundary(handle);
  }
  cBOUNDARY(const cBOUNDARY&) = delete;
  cBOUNDARY& operator=(const cBOUNDARY&) = delete;
  HANDLE handle;
};

}  // namespace

HANDLE OpenAdministratorsNamespace(const wchar_t* alias, SECURITY_ATTRIBUTES* sa, DWORD& error) {
  error = ERROR_SUCCESS;
  if (!Calls().Complete()) {
    error = ERROR_PROC_NOT_FOUND;
    return nullptr;
  }
  cBOUNDARY boundary(alias);
  if (!boundary.handle) {
    error = GetLastError();
    return nullptr;
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  // The descriptor's handle is passed by address because the call may replace it, and cBOUNDARY
  // then deletes whichever handle it ends up with.
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) || !Calls().addSid(&boundary.handle, sid)) {
    error = GetLastError();
    return nullptr;
  }
  // The run that made it may let go of it between this run's two calls: a
  // few rounds settle it.
  for (int round = 0; round < 8; ++round) {
    if (HANDLE ns = Calls().create(sa, boundary.handle, alias)) return ns;
    error = GetLastError();
    // Any failure other than a name already taken ends the attempt with that error.
    if (error != ERROR_ALREADY_EXISTS) return nullptr;
    if (HANDLE ns = Calls().open(boundary.handle, alias)) return ns;
    error = GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return nullptr;
  }
  // After eight rounds in which the namespace kept vanishing between create and open, null with
  // the last not-found error.
  return nullptr;
}

void CloseAdministratorsNamespace(HANDLE ns) {
  // Flags 0 closes this handle without asking for the namespace to be destroyed.
  if (ns) Calls().close(ns, 0);
}
