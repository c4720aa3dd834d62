#pragma once
// Detection profiles: page layouts of printed documents and where their
// e-send values are found.
#include <memory>
#include <vector>

#include "text/ansi_string.h"

struct cFIELDOBJ {
  int ObjectId = 0;
  int PagePos = 0;
  int Col = 1;
  int Line = 1;
  int Width = 1;
  int EsField = 2;
  bool fromTop = true;
  bool isRegex = false;
  AnsiString Filter;
};

struct cXMLDATA {
  std::vector<cFIELDOBJ> objects;
  AnsiString ProfileName;
  int LinesPerPage = 66;
  signed char PageSeparator = 12;
  int FirstLine1stPage = 0;
  int FirstLine2ndPgCo = 0;
  int LastLinePos = 0;
  int FirstItemPos = 0;
  int FloatFieldReset[3] = {0, 0, 0};
  int DefDocType = 0;
  AnsiString FirstFooterRule;
  AnsiString WScriptFile;
};

// Every profile, in document order; each owned by the container.
struct cDETECT {
  std::vector<std::unique_ptr<cXMLDATA>> profiles;
};
