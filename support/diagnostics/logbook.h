#pragma once
// The suite's shared daily logbook: DataDir\xlogYYYYMMDD.txt, one UTF-8 line
// per call, appended under an exclusive lock on the file's first 8 bytes, with
// a copy offered to the mailslot \\.\mailslot\Marvolen. Never fails towards
// the caller: its own failures go to the Windows event log.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/critical_section.h"
#include "platform/string_stream.h"
#include "text/ansi_string.h"

void WriteLog(long id, const char* text);
void WriteLog(const char* text);
void WriteLog(const AnsiString& text);
void WriteLog(long id, const AnsiString& text);
void WriteLog(long id, const TStringStream& text);
void WriteLog(const TStringStream& text);
// "<context> error <code>: <system text of the code>"
void WriteLogError(const AnsiString& context, int code);

// What the logbook takes from the environment: the data folder and the lock
// around the mailslot copy (no copy while it is null).
struct sLOGBOOKBINDING {
  const AnsiString* dataDir = nullptr;
  TSynchroObject* mailslotLock = nullptr;
};
// Returns the previous binding, so an owner can restore it when it goes.
sLOGBOOKBINDING SetLogbookBinding(sLOGBOOKBINDING binding);
// The folder the logbook writes to; "" while none is bound.
AnsiString LogbookFolder();

// The program letter of an executable file name (without folder).
char ProgramLetterFor(const AnsiString& exeFileName);
// This process's letter, decided at the first use.
char ProgramLetter();

// "%.2lf days\r\n", "... hours", "... minutes" or "%d seconds\r\n".
AnsiString FormatUpTime(double days);

// One logbook line in the making.
class cTEXTLOG {
 public:
  cTEXTLOG() = default;
  void init(const std::wstring& folder, long id, char letter);
  void write(const AnsiString& text);

  const AnsiString& getFileName() const { return fileName; }
  const AnsiString& getPrefix() const { return prefix; }

 private:
  char letter = 0;
  AnsiString fileName;
  AnsiString prefix;
};

class cLOGGER : public cTEXTLOG {
 public:
  cLOGGER(long id, char letter);
};
