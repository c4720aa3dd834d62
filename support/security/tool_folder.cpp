/*
 * Finds the common application data folder and prepares the tool's own folder below it. That
 * folder is used only after AdminOnlyState reports kYes.
 */
#include "support/security/tool_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "support/diagnostics/system_texts.h"
#include "support/security/admin_only_acl.h"
#include "text/text_convert.h"

std::wstring CommonAppDataFolder() {
  wchar_t path[MAX_PATH + 1] = {0};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return L"";
  return path;
}

std::wstring PrepareToolFolder(const std::wstring& commonAppData, AnsiString& problem) {
  problem.clear();
  if (commonAppData.empty()) {
    problem = "The common application data folder is unknown";
    return L"";
  }
  std::wstring folder = commonAppData;
  // A backslash is added only when the given folder does not already end in one.
  if (folder.back() != L'\\') folder += L'\\';
  folder += kToolFolderName;
  cSDDLDESCRIPTOR adminsOnly(kAdministratorsOnlySddl);
  // The attributes apply only to a folder made now; one already there keeps whatever list it has,
  // which is why the check below runs either way.
  if (!CreateDirectoryW(folder.c_str(), adminsOnly.Attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
    problem = "Cannot make " + WideToAnsi(folder) + ": " + SystemErrorText(static_cast<int>(GetLastError()));
    return L"";
  }
  AnsiString why;
  if (AdminOnlyState(folder, why, eREACH::kOpen) != eADMINONLY::kYes) {
    problem = why + ": it is not used; delete it, and the next run as administrator makes it anew";
    return L"";
  }
  return folder;
}
