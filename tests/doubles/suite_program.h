#pragma once
// The machine facts of another program of the suite (QelBack.exe, the
// background service) started in a folder of a test: no administrator
// rights, nothing really run.
#include "environment/idriver_srv.h"
#include "platform/system_calls.h"

struct SuiteProgram {
  cSYSCALLSOVERRIDE answers;
  sENVSOURCES sources = sENVSOURCES::Windows();

  explicit SuiteProgram(const AnsiString& folder) {
    sources.exePath = folder + "\\QelBack.exe";
    sources.commonAppData = folder;
    answers.calls.isAdmin = [] { return false; };
  }
};
