#pragma once
// The machine facts of another program of the suite (QelBack.exe, the
// background service) started in a folder of a test: no administrator
// rights, nothing really run.
#include "environment/idriver_srv.h"

inline sENVSOURCES SuiteProgramIn(const AnsiString& folder) {
  sENVSOURCES sources = sENVSOURCES::Windows();
  sources.exePath = folder + "\\QelBack.exe";
  sources.commonAppData = folder;
  sources.isAdmin = [] { return false; };
  return sources;
}
