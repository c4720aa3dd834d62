/*
 * Fills the sources from the running process: its executable path and Windows' common application
 * data folder.
 */
#include "environment/construction/env_sources.h"
#include "platform/module_path.h"

#include "support/security/tool_folder.h"
#include "text/text_convert.h"

sENVSOURCES sENVSOURCES::Windows() {
  sENVSOURCES s;
  s.exePath = RunningExePath();
  s.commonAppData = WideToAnsi(CommonAppDataFolder());
  return s;
}
