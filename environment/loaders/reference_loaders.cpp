// The fiscal reference tables: VAT models, currencies, fuels, myDATA
// classifications, tax ids, keywords, payment terminals and company lines.
#include <algorithm>
#include <cstdlib>

#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"
#include "text/ansi_str_split.h"

namespace {

// TextOf converts from UTF-8, while RawOf keeps the bytes unchanged; a missing child gives empty
// text with either.
AnsiString TextOf(pugi::xml_node entry, const char* name) { return Utf8ToAnsi(entry.child(name).text().get()); }
AnsiString RawOf(pugi::xml_node entry, const char* name) { return entry.child(name).text().get(); }

// The decimal at the start of a text with leading blanks, 0 without digits.
int LeadingInt(const AnsiString& text) { return static_cast<int>(AtoL(text)); }

// Linear lookup by IsRetailDocType; it picks the default iClassType in LoadEsFimasMyData.
const int kRetailDocTypes[] = {54,  56,  137, 138, 139, 145, 147, 172, 173, 174, 175, 176, 177, 178, 179, 183, 188,
                               189, 190, 192, 196, 217, 218, 231, 232, 233, 234, 235, 236, 239, 242, 246, 247, 251,
                               252, 253, 254, 258, 259, 268, 279, 301, 302, 306, 307, 308, 313, 328, 351, 353};

}  // namespace

bool IsRetailDocType(int docid) {
  return std::find(std::begin(kRetailDocTypes), std::end(kRetailDocTypes), docid) != std::end(kRetailDocTypes);
}

void cENVIRON::LoadEsVatModel(pugi::xml_node given) {
  EsVatModel.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsVatModel").children()) {
    // Only elements named with '_' and having an Afm child count; a missing VatModel gives 2, a
    // non-numeric one gives 0, and a repeated Afm overwrites the earlier model.
    if (!IsElement(entry) || entry.name()[0] != '_' || !entry.child("Afm")) continue;
    const int model = entry.child("VatModel") ? LeadingInt(RawOf(entry, "VatModel")) : 2;
    EsVatModel[RawOf(entry, "Afm")] = model;
  }
}

void cENVIRON::LoadEsCurrency(pugi::xml_node given) {
  EsCurrency.clear();
  cSECTIONROOT section(*this, given);
  cPARAMBASE2 view(section.root());
  ParamReadTextMap(view, "EsCurrency", EsCurrency);
}

void cENVIRON::LoadEsFuel(pugi::xml_node given) {
  EsFuel.clear();
  cSECTIONROOT section(*this, given);
  cPARAMBASE2 view(section.root());
  ParamReadIntMap(view, "EsFuel", EsFuel);
}

void cENVIRON::LoadEsFimasMyData(pugi::xml_node given) {
  EsFimasMyData.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsFimasMyData").children()) {
    if (!IsElement(entry) || !entry.child("docid")) continue;
    // A docid that is 0 or not a number skips the entry; income defaults to 1 when missing or not
    // a number, and emplace keeps the first entry per docid and series.
    cMYDATAKEY key{ToIntDef(TextOf(entry, "docid"), 0), TextOf(entry, "seira")};
    if (key.docid == 0) continue;
    cMYDATAINFO info;
    info.payByCard = ToIntDef(TextOf(entry, "payByCard"), 0) != 0;
    info.income = ToIntDef(TextOf(entry, "income"), 1);
    info.vatExempt = ToIntDef(TextOf(entry, "vatExempt"), 0);
    info.iClassType = TextOf(entry, "iClassType");
    // Without an iClassType, one of two classification codes is chosen by whether the docid is in
    // the retail list.
    if (info.iClassType.empty()) info.iClassType = IsRetailDocType(key.docid) ? "E3_561_003" : "E3_561_001";
    info.eftposTID = TrimText(TextOf(entry, "eftposTID"));
    EsFimasMyData.emplace(key, info);
  }
}

void cENVIRON::LoadEsNonSenseAfm(pugi::xml_node given) {
  EsNonSenseAfm.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsNonSenseAfm").children()) {
    if (!IsElement(entry) || !ParamIsValueNode(entry)) continue;
    AnsiString afm = TrimText(ElementText(entry));
    // Blank entries are skipped, and the set drops duplicates.
    if (!afm.empty()) EsNonSenseAfm.insert(afm);
  }
}

void cENVIRON::LoadEsAfmAssoc(pugi::xml_node given) {
  EsAfmAssoc.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsAfmAssoc").children()) {
    if (!IsElement(entry) || !entry.child("afm")) continue;
    cAFMASSOC assoc;
    assoc.adeia_pratirio = RawOf(entry, "adeia_pratirio");
    assoc.parakratisi = AtoFComma(TrimText(RawOf(entry, "parakratisi")));
    // emplace keeps the first association for a tax id; parakratisi is trimmed before parsing.
    EsAfmAssoc.emplace(TextOf(entry, "afm"), assoc);
  }
}

void cENVIRON::LoadEsParastat(pugi::xml_node given) {
  EsParastat.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("EsParastat").children()) {
    if (!IsElement(entry) || !entry.child("key")) continue;
    // Missing or non-numeric val and assoc read as 0; emplace keeps the first entry per key.
    EsParastat.emplace(TextOf(entry, "key"), cINT2{LeadingInt(RawOf(entry, "val")), LeadingInt(RawOf(entry, "assoc"))});
  }
}

void cENVIRON::LoadForPayTerminals(pugi::xml_node given) {
  ForPayTerminals.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("ForPayTerminals").children()) {
    if (!IsElement(entry)) continue;
    cFORPAYKEY key{TextOf(entry, "IssuerAfm"), TextOf(entry, "DocType"), TextOf(entry, "DocSeira")};
    const AnsiString terminal = TextOf(entry, "TerminalId");
    // Both IssuerAfm and TerminalId are required, while DocType and DocSeira may be empty; the
    // first terminal per key wins.
    if (key.IssuerAfm.empty() || terminal.empty()) continue;
    ForPayTerminals.emplace(key, terminal);
  }
}

void cENVIRON::LoadCompanyData(pugi::xml_node given) {
  CompanyData.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node entry : section.root().child("CompanyData").children()) {
    if (!IsElement(entry)) continue;
    std::vector<AnsiString> lines;
    // Non-empty lines are kept in order and gaps close up: S0 and S2 alone give two lines.
    for (const char* name : {"S0", "S1", "S2", "S3", "S4"}) {
      AnsiString line = TextOf(entry, name);
      if (!line.empty()) lines.push_back(line);
    }
    if (lines.empty()) continue;
    int number = 0;
    // The first character is dropped as one character of code page 1253, not one byte of UTF-8.
    TryStrToInt(Utf8ToAnsi(entry.name()).substr(1), number);
    // A name whose rest is not a number leaves number at 0; emplace keeps the first company for
    // each number.
    CompanyData.emplace(number, lines);
  }
}
