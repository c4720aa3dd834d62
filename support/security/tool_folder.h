#pragma once
// The one place where the tool leaves what only the administrators may read:
// crash dumps (they hold the process's memory: the back office's address,
// the workflow, passwords on their way to a database) and, by default, the
// reports a fleet collects. It lies under the common application data
// folder, whose subfolders every user may otherwise create files in, so it
// is made with a list of its own and checked on every run.
#include <string>

#include "text/ansi_string.h"

// <common application data>\RondexInstall
inline constexpr wchar_t kToolFolderName[] = L"RondexInstall";

// The common application data folder (C:\ProgramData; on XP "C:\Documents
// and Settings\All Users\Application Data"); "" when Windows cannot say.
std::wstring CommonAppDataFolder();

// Makes <commonAppData>\RondexInstall, SYSTEM and the administrators alone,
// when it is missing, and checks it every time, new or not: not a link, its
// owner one of them, nobody else given any right. Its path, or "" with
// problem in one line: one a user made first (or may open, or a link) holds
// what they chose and is never used:
//   "<folder> can be opened by users who are not administrators (...): it is not used; ..."
std::wstring PrepareToolFolder(const std::wstring& commonAppData, AnsiString& problem);
