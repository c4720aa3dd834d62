#pragma once
// What a run could change of the machine, taken down so that two takes can
// be compared: every file below a folder with its size and SHA-256, and
// every value below a registry key with its type and bytes.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace rxtest {

using Snapshot = std::map<std::string, std::string>;  // what (a path, a value) -> how it is

// Every file below root, leaving out the folders in skip (and what is below
// them). Files below the folders in byTime are taken by size and last write
// time instead of their SHA-256: the Windows folder holds a gigabyte no run
// of the tool writes to, and hashing it takes minutes.
Snapshot FilesBelow(const std::wstring& root, const std::vector<std::wstring>& skip,
                    const std::vector<std::wstring>& byTime = {});
// Every value below the key of root, in the view given.
Snapshot RegistryBelow(HKEY root, const std::wstring& key, REGSAM view);
// The entries that differ, one a line ("+ new", "- gone", "~ changed"); "" when none.
std::string Differences(const Snapshot& before, const Snapshot& after);

}  // namespace rxtest
