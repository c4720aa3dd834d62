#pragma once
// The modal message box through which every step talks to the user.
#include <windows.h>

#include "platform/string_stream.h"
#include "support/ansi_string.h"

// The flags every step of the installer passes.
constexpr int kStepMessageFlags = MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST;

int ShowMessageBox(const AnsiString& text, int flags);
int ShowMessageBox(const TStringStream& text, int flags);
