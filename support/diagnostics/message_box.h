#pragma once
// The modal message box through which every step talks to the user.
#include <windows.h>

#include <vector>

#include "platform/string_stream.h"
#include "text/ansi_string.h"

// The flags every step of the installer passes.
constexpr int kStepMessageFlags = MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST;

int ShowMessageBox(const AnsiString& text, int flags);
int ShowMessageBox(const TStringStream& text, int flags);

// Gives the innermost keeper below a text as if it had been shown, with no
// box: what the logbook and a run's report say, that nobody need answer.
void KeepText(const AnsiString& text);

// Keeps, while it lives, every text this thread shows through ShowMessageBox,
// as shown; the innermost of nested keepers gets them.
class cSHOWNTEXTS {
 public:
  cSHOWNTEXTS();
  ~cSHOWNTEXTS();
  cSHOWNTEXTS(const cSHOWNTEXTS&) = delete;
  cSHOWNTEXTS& operator=(const cSHOWNTEXTS&) = delete;

  std::vector<AnsiString> texts;

 private:
  cSHOWNTEXTS* outer;
};
