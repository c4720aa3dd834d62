#pragma once
// The fields a workflow's steps read, taken once when the workflow starts.
#include "text/ansi_string.h"

struct sWORKFLOWFIELDS {
  AnsiString zip;     // the PHP archive (Edit1)
  AnsiString store;   // the store number (EditKat)
  AnsiString ip;      // the back office's IP address (EditIP)
  AnsiString Sha256;  // the PHP archive's SHA-256 as given (/sha256:); "" = the checksum file beside it, if any
};
