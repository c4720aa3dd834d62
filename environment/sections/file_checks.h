#pragma once
// Records of the file checks, copy keys and print batches.
#include <map>
#include <string>
#include <vector>

#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

struct sFILECHECK {
  int FCHK_WaitSec = 0;
  int FCHK_Action = 0;
  AnsiString FCHK_MoveFolder;
};

struct cFILECHECKS {
  int FileCheckTime = 600;
  int FileDeltaTime = 10;
  std::map<AnsiString, sFILECHECK, NoCaseCompare> checks;
};

struct cTCOPYDATA {
  bool flag = false;
  AnsiString value;
  AnsiString pr;
};

struct cVTCOPYDATA {
  int line = 0;
  int column = 0;
  std::vector<cTCOPYDATA> values;
};

struct cBATCHDATA {
  AnsiString lektiko;
  AnsiString exclude;
  int aLine = 0;
  int aPos = 0;
  int height = 0;
  int xLine = 0;
  int xColumn = 0;
  int xWidth = 0;
  int clrLines = 0;
  AnsiString xLocBytes;
  std::string xLocData;
};

struct cBATCHVAR {
  bool SeparatePrintouts = false;
  int OraBatch = 0;
  int HeaderBytes = 0;
  int FooterBytes = 0;
  AnsiString Heuristic;
  std::vector<cBATCHDATA> batches;
};

// The bytes of a text of decimal numbers; empty when any is not from 0 to 255.
std::string DecodeLocBytes(const AnsiString& text);
