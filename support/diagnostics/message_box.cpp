/*
 * Collects the texts a thread shows or keeps into its innermost live cSHOWNTEXTS; each keeper's
 * constructor and destructor push and pop a per-thread chain, so keepers must end in reverse order
 * of creation.
 */
#include "support/diagnostics/message_box.h"

#include "platform/forms/application.h"

namespace {
thread_local cSHOWNTEXTS* keeper = nullptr;
}  // namespace

cSHOWNTEXTS::cSHOWNTEXTS() : outer(keeper) { keeper = this; }

cSHOWNTEXTS::~cSHOWNTEXTS() { keeper = outer; }

int ShowMessageBox(const AnsiString& text, int flags) {
  // A longer text would make a box taller than the screen.
  AnsiString shown = text.size() > 1024 ? text.substr(0, 1000) + "\r\n...\r\n...\r\n..." : text;
  // The keeper records the cut text, as the user saw it.
  if (keeper) keeper->texts.push_back(shown);
  return Application().MessageBox(shown, Application().Title(), static_cast<unsigned>(flags));
}

void KeepText(const AnsiString& text) {
  if (keeper) keeper->texts.push_back(text);
}

int ShowMessageBox(const TStringStream& text, int flags) { return ShowMessageBox(text.DataString(), flags); }
