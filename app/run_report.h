#pragma once
// The report of an unattended run: one JSON document (UTF-8) saying what was
// run with which values, each step's outcome, time and texts, and the exit
// code, for whatever started the run to read instead of a person.
#include <string>
#include <vector>

#include "app/workflow_record.h"
#include "text/ansi_string.h"

struct sRUNREPORT {
  AnsiString toolVersion, computer, user;  // code page 1253
  AnsiString workflow;                     // as given after /run:, e.g. "FRA-SETUP"
  AnsiString store, ip, zip;               // the field values used
  sWORKFLOWRECORD record;
  int exitCode = 0;
  std::vector<AnsiString> notes;  // texts shown outside any step (e.g. while the environment was loaded)
  bool check = false;             // a /check run: nothing was changed, the steps say what would be
  AnsiString backup;              // RESTORE: the backup put back (or that would be), e.g. "marvolen3.xml"
};

// A step's diff longer than this is cut in the report (at a line's end), and
// a text of the step says how much was left out.
inline constexpr size_t kReportDiffLimit = 1024 * 1024;

// The version of the report's form; a reader that knows another one should
// not guess at this one. 2: "changed" and "check" added, and "diff" and "backup".
inline constexpr int kRunReportVersion = 2;

// The report as UTF-8 JSON text (2-space indent), every text converted from
// code page 1253:
//   {"tool": "Rondex install", "version", "reportVersion": 2, "computer", "user", "workflow",
//    "check": bool, "fields": {"store", "ip", "zip"}, ["backup",]
//    "steps": [{"name", "outcome": "ok"|"failed"|"skipped", "ms", "changed": bool, "texts": [...], ["diff"]}],
//    "notes": [...], "changed": bool, "succeeded": bool, "exitCode": N}
// "succeeded" is true only when the exit code is 0 and every step was ok;
// "changed" when a step changed the machine (in a check run: would change it).
// "" only when the text could not be made (out of memory).
std::string RunReportJson(const sRUNREPORT& report);

// Writes the text to path so that path never holds a half-written file: the
// old report stays whole until the new one is complete, and is then replaced
// by a new file that only SYSTEM and the administrators may open (nothing of
// the earlier report's owner or list is kept). The folder must exist. On
// false error says why, in a few words ("it could not be written: ...").
bool WriteRunReport(const AnsiString& path, const std::string& json, AnsiString& error);
