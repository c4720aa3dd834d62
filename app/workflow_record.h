#pragma once
// What a workflow did, step by step: each step's outcome and the time it
// took, for the logbook's summary line.
#include <windows.h>

#include <vector>

#include "text/ansi_string.h"

enum class eSTEPOUTCOME { kOk, kFailed, kSkipped };

const char* OutcomeName(eSTEPOUTCOME outcome);

struct sSTEPRECORD {
  AnsiString name;
  eSTEPOUTCOME outcome = eSTEPOUTCOME::kOk;
  DWORD ms = 0;
  // The texts the step showed, in order (code page 1253).
  std::vector<AnsiString> texts;
};

struct sWORKFLOWRECORD {
  AnsiString name;
  std::vector<sSTEPRECORD> steps;

  // Every step ran and succeeded.
  bool Succeeded() const;
  // "Workflow FRA Setup: InstallPhp8 ok 120 ms, CheckNerivox failed 30012 ms, UpdateTaxSetup skipped"
  AnsiString Summary() const;
};
