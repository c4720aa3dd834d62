#include "environment/construction/env_sources.h"
#include "platform/module_path.h"

#include <shlobj.h>

#include "text/text_convert.h"

namespace {

AnsiString CommonAppData() {
  wchar_t path[MAX_PATH + 1] = {0};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return AnsiString();
  return WideToAnsi(path);
}

}  // namespace

sENVSOURCES sENVSOURCES::Windows() {
  sENVSOURCES s;
  s.exePath = RunningExePath();
  s.commonAppData = CommonAppData();
  return s;
}
