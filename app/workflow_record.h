#pragma once
// What a workflow did, step by step: each step's outcome and the time it
// took, for the logbook's summary line.
#include <windows.h>

#include <string>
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
  // The step changed the machine, or in a check run would change it: files
  // unpacked, the parameter file's bytes made different, a registry value
  // made different, the SQL script run.
  bool changed = false;
  // What the step did, or would do, to the parameter file: a unified diff
  // (UTF-8); empty when it left the file as it was or did not write it.
  std::string diff;
};

struct sWORKFLOWRECORD {
  AnsiString name;
  std::vector<sSTEPRECORD> steps;

  // Every step ran and succeeded.
  bool Succeeded() const;
  // A step changed the machine (or would have).
  bool Changed() const;
  // "Workflow FRA Setup: InstallPhp8 ok changed 120 ms, CheckNerivox failed unchanged 30012 ms, UpdateTaxSetup skipped"
  AnsiString Summary() const;
};
