#pragma once
// A private object namespace bounded by the Administrators group (Vista and
// later): only a process whose token holds the group, enabled, can make or
// open it, so no ordinary user can make a name in it first, or at all.
// The functions are looked up at run time: XP has none of them, and the exe
// must still load there.
#include <windows.h>

// Opens the namespace, making it first when no process has it open. The
// descriptor is the namespace's own list (who may open it). Null with error:
// ERROR_PROC_NOT_FOUND when this Windows has no private namespaces,
// ERROR_ACCESS_DENIED for a process that is no elevated administrator.
HANDLE OpenAdministratorsNamespace(const wchar_t* alias, SECURITY_ATTRIBUTES* sa, DWORD& error);
// Lets go of a handle OpenAdministratorsNamespace gave; the namespace goes
// with the last one.
void CloseAdministratorsNamespace(HANDLE ns);
