#pragma once
// Whether the path an unattended run was given for its report may take it.
// Checked before the run touches anything, and again just before the report
// is written: a report must never replace the parameter file, a file of the
// suite, this program or anybody's document, nor go to a device.
#include <windows.h>

#include <string>
#include <vector>

#include "text/ansi_string.h"

// The places a report may never replace (code page 1253 paths).
struct sPROTECTEDPLACES {
  AnsiString parameterFile;              // its numbered backups beside it are protected too
  AnsiString exe;                        // the running program
  std::vector<AnsiString> suiteFolders;  // install, program and data folders
};

// "" when the report may be written at path; otherwise why not, in a few words
// ("it is the parameter file"). An existing file is replaced only when it is an
// earlier report of this tool.
AnsiString ReportTargetProblem(const AnsiString& path, const sPROTECTEDPLACES& places);

// The report's folder, held open from the first check until the report is
// written: Windows lets nobody rename or delete a folder that is open
// without delete sharing, so its path keeps leading to the folder checked.
// Where something moved it all the same (Wine lets a Unix program), the
// report is not written.
class cREPORTFOLDER {
 public:
  explicit cREPORTFOLDER(const AnsiString& reportPath);
  ~cREPORTFOLDER();
  cREPORTFOLDER(const cREPORTFOLDER&) = delete;
  cREPORTFOLDER& operator=(const cREPORTFOLDER&) = delete;

  // "" while the path's folder is the folder held; otherwise why not, in a few words.
  AnsiString Replaced() const;

 private:
  std::wstring folder;  // "\\?\" form
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD volume = 0, high = 0, low = 0;
};
