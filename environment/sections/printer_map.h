/*
 * Defines cPRDATA, the record for one entry, and PrinterTable, which maps entry keys to records
 * without regard to case. The member initializers are the record the loader starts from.
 * DumpPrinterEntry writes a record back out.
 */
#pragma once
// One printer-map (or file-map) entry: how documents from one printer are treated.
#include <map>
#include <vector>

#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

struct cPRDATA {
  bool EInvoice = false;
  bool SeparateRDBSign = false;
  bool conv_cr = false;
  bool rdbms_copy = false;
  bool AppendFF = false;
  bool CutNL = false;
  bool FilterTypeA = false;
  bool BTreatCRasNL = false;
  bool ApplyPaging = false;
  bool MyAllowError = true;
  bool MyUseProviXondr = false;
  bool MyUseProviLian = false;
  // Starts at -1, but an element with non-numeric text reads as 0, so -1 comes only from this
  // default or an explicit -1.
  int DestCodePage = -1;
  int SignBreak = 0;
  int FixRecLen = 0;
  int NewLine = 0;
  int FFascii = 0;
  int EsProfile = 0;
  int QrCodeDraw = 0;
  int QrCodePosition = 1;
  int QrCodePosX = 0;
  int QrCodePosY = 0;
  int MyCodePosX = 0;
  int MyCodePosY = 0;
  int QrCodeSize = 0;
  int QrCodeEncoding = 0;
  // Its parse default is also -1, so bad text leaves it the same as an absent element.
  int HeaderNo = -1;
  int XCopies = 0;
  int PgLinesPro = 0;
  // The loader also resets any value below 1 back to 66.
  int PgLinesPpg = 66;
  int PgColsPpg = 1;
  int PgTabSize = 8;
  int PgColDistance = 0;
  int MyDataPost = 0;
  int MyDataAgentId = 0;
  int Err25repeat = 0;
  // Read as a low byte into a signed char, so 128 to 255 are held as negative numbers; 200 is held
  // as -56.
  signed char SrcCodePage = 1;
  AnsiString ToDoStr;
  AnsiString ToDoAlt;
  AnsiString Eafdss;
  AnsiString Eafdss2;
  AnsiString EafdssFhm;
  AnsiString Location;
  AnsiString EnterFormat;
  AnsiString ExitFormat;
  AnsiString QRFormat;
  AnsiString PgHeader;
  AnsiString PgFooter;
  AnsiString SigByteLocation;
  AnsiString SepRDBSignWfind;
  AnsiString SepRDBSignOrigin;
  AnsiString SepRDBSignCopy;
  // A comma-separated list of nine values that fills in whenever an entry carries no
  // rdbms_prnparam element.
  AnsiString rdbms_prnparam = "Προεπιλεγμένος,Courier New (fixed),Normal,66,1,10,0,0,0";
  AnsiString rdbms_proxy;
  AnsiString rdbms_url = "http://localhost/dolvane/ifupload.php";
  AnsiString rdbms_user;
  AnsiString rdbms_passwd5;
  AnsiString QrCodeLogo;
  AnsiString NerivoxProUnc;
  AnsiString EscFile;
  AnsiString MoreData;
  AnsiString ProviderUrl;
};

using PrinterTable = std::map<AnsiString, cPRDATA, NoCaseCompare>;

// "Name=value" lines of an entry's settings, as a job record carries them.
void DumpPrinterEntry(const cPRDATA& entry, std::vector<AnsiString>& lines);
