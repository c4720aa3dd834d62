#pragma once
// The suite's working folders are shared by every user of the store's
// computer: each program of the suite, whoever runs it, writes there. A
// folder the administrator's run makes is therefore opened to everyone, but
// never one of Windows' own: the folders come from the parameter file, which
// ordinary users can edit.
#include <windows.h>

#include <string>

#include "support/security/system_folders.h"

enum class eGRANT { kGranted, kSystemFolder, kFailed };

struct sGRANT {
  eGRANT outcome = eGRANT::kFailed;
  DWORD error = ERROR_SUCCESS;  // why it failed
  std::wstring resolved;        // where the folder really is, when that was found
};

// Lets Everyone do anything in folder, and in every folder and file that will
// be made in it, besides what its list allows already; an earlier entry of
// Everyone's own is replaced. Everyone is named by its SID (S-1-1-0): the
// account's name is translated on a localised Windows. No program is started,
// so nothing can stand in for one, and XP does it as well. The folder is
// opened once; where that handle really leads is checked against the system
// folders and the list is changed through it, so a link swapped in between
// cannot redirect the grant.
sGRANT GrantEveryoneFullControl(const std::wstring& folder, const cSYSTEMFOLDERS& systemFolders);
