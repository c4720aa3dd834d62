#pragma once
// Records and orderings of the fiscal reference tables of the parameter file.
#include <map>
#include <set>
#include <vector>

#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

struct cMYDATAKEY {
  int docid = 0;
  AnsiString seira;
};

// By document type, then by series without regard to case.
struct cSortMyDataKey {
  bool operator()(const cMYDATAKEY& a, const cMYDATAKEY& b) const {
    if (a.docid != b.docid) return a.docid < b.docid;
    return NoCaseCompare()(a.seira, b.seira);
  }
};

struct cMYDATAINFO {
  bool payByCard = false;
  int income = 1;
  int vatExempt = 0;
  AnsiString iClassType;
  AnsiString eftposTID;
};

struct cAFMASSOC {
  AnsiString adeia_pratirio;
  double parakratisi = 0;
};

struct cINT2 {
  int val = 0;
  int assoc = 0;
};

// Longer keys first; keys of one length in byte order.
struct cSortParastat {
  bool operator()(const AnsiString& a, const AnsiString& b) const {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
  }
};

struct cFORPAYKEY {
  AnsiString IssuerAfm;
  AnsiString DocType;
  AnsiString DocSeira;
};

struct CompareFPKey {
  bool operator()(const cFORPAYKEY& a, const cFORPAYKEY& b) const {
    if (a.IssuerAfm != b.IssuerAfm) return a.IssuerAfm < b.IssuerAfm;
    if (a.DocType != b.DocType) return a.DocType < b.DocType;
    return a.DocSeira < b.DocSeira;
  }
};

struct cEAFDSSINFO {
  AnsiString afm;
  AnsiString key;  // uppercase hexadecimal, as the key library returned it
};

// Document types that count as retail for the default myDATA classification.
bool IsRetailDocType(int docid);

using VatModelTable = std::map<AnsiString, int>;
using TextTable = std::map<AnsiString, AnsiString>;
using IntTable = std::map<AnsiString, int>;
using MyDataTable = std::map<cMYDATAKEY, cMYDATAINFO, cSortMyDataKey>;
using AfmAssocTable = std::map<AnsiString, cAFMASSOC>;
using ParastatTable = std::map<AnsiString, cINT2, cSortParastat>;
using ForPayTable = std::map<cFORPAYKEY, AnsiString, CompareFPKey>;
using CompanyTable = std::map<int, std::vector<AnsiString>>;
using DeviceKeyTable = std::map<AnsiString, cEAFDSSINFO, NoCaseCompare>;
