// PrinterMap and FileMap: entries carried over field by field, with the
// rules the loader derives from devices, commands and device groups.
#include <iterator>
#include <type_traits>

#include "environment/sections/command_line.h"
#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"

namespace {

using F = sFIELD<cPRDATA>;
using P = cPRDATA;

// Every field of an entry, in the order of its dump (the form in which the
// document processing library writes a printer's settings with a job),
// then the fields the dump leaves out.
const F kPrinterFields[] = {
    {"ToDoStr", &P::ToDoStr},
    {"ToDoAlt", &P::ToDoAlt},
    {"Eafdss", &P::Eafdss, eFORM::UpperText},
    {"Eafdss2", &P::Eafdss2, eFORM::UpperText},
    {"EafdssFhm", &P::EafdssFhm, eFORM::UpperText},
    {"Location", &P::Location, eFORM::UpperText},
    {"EnterFormat", &P::EnterFormat},
    {"ExitFormat", &P::ExitFormat},
    {"QRFormat", &P::QRFormat},
    {"SigByteLocation", &P::SigByteLocation},
    {"PgHeader", &P::PgHeader},
    {"PgFooter", &P::PgFooter},
    {"rdbms_copy", &P::rdbms_copy, eFORM::Flag},
    {"rdbms_prnparam", &P::rdbms_prnparam},
    {"rdbms_proxy", &P::rdbms_proxy},
    {"rdbms_url", &P::rdbms_url},
    {"rdbms_user", &P::rdbms_user},
    {"rdbms_passwd5", &P::rdbms_passwd5},
    {"conv_cr", &P::conv_cr, eFORM::Flag},
    {"AppendFF", &P::AppendFF, eFORM::Flag},
    {"CutNL", &P::CutNL, eFORM::Flag},
    {"FilterTypeA", &P::FilterTypeA, eFORM::Flag},
    {"BTreatCRasNL", &P::BTreatCRasNL, eFORM::Flag},
    {"SrcCodePage", &P::SrcCodePage, eFORM::LowByte, 0},
    {"DestCodePage", &P::DestCodePage, eFORM::Integer, 0},
    {"SignBreak", &P::SignBreak, eFORM::Integer, 0},
    {"FixRecLen", &P::FixRecLen, eFORM::Integer, 0},
    {"NewLine", &P::NewLine, eFORM::Integer, 0},
    {"FFascii", &P::FFascii, eFORM::Integer, 0},
    {"EsProfile", &P::EsProfile, eFORM::Integer, 0},
    {"QrCodeDraw", &P::QrCodeDraw, eFORM::Integer, 0},
    {"QrCodePosition", &P::QrCodePosition, eFORM::Integer, 0},
    {"QrCodePosX", &P::QrCodePosX, eFORM::Integer, 0},
    {"QrCodePosY", &P::QrCodePosY, eFORM::Integer, 0},
    {"MyCodePosX", &P::MyCodePosX, eFORM::Integer, 0},
    {"MyCodePosY", &P::MyCodePosY, eFORM::Integer, 0},
    {"QrCodeSize", &P::QrCodeSize, eFORM::Integer, 0},
    {"QrCodeEncoding", &P::QrCodeEncoding, eFORM::Integer, 0},
    {"QrCodeLogo", &P::QrCodeLogo, eFORM::TrimmedText},
    {"HeaderNo", &P::HeaderNo, eFORM::Integer, -1},
    {"XCopies", &P::XCopies, eFORM::Integer, 0},
    {"ApplyPaging", &P::ApplyPaging, eFORM::Flag},
    {"PgLinesPro", &P::PgLinesPro, eFORM::Integer, 0},
    {"PgLinesPpg", &P::PgLinesPpg, eFORM::Integer, 0},
    {"PgColsPpg", &P::PgColsPpg, eFORM::Integer, 0},
    {"PgColDistance", &P::PgColDistance, eFORM::Integer, 0},
    {"PgTabSize", &P::PgTabSize, eFORM::Integer, 0},
    {"Err25repeat", &P::Err25repeat, eFORM::Integer, 0},
    {"MyDataPost", &P::MyDataPost, eFORM::Integer, 0},
    {"MyDataAgentId", &P::MyDataAgentId, eFORM::Integer, 0},
    {"NerivoxProUnc", &P::NerivoxProUnc},
    {"MyAllowError", &P::MyAllowError, eFORM::Flag},
    {"MyUseProviXondr", &P::MyUseProviXondr, eFORM::Flag},
    {"MyUseProviLian", &P::MyUseProviLian, eFORM::Flag},
    {"ProviderUrl", &P::ProviderUrl},
    {"EInvoice", &P::EInvoice, eFORM::Flag},
    {"SeparateRDBSign", &P::SeparateRDBSign, eFORM::Flag},
    {"SepRDBSignWfind", &P::SepRDBSignWfind},
    {"SepRDBSignOrigin", &P::SepRDBSignOrigin},
    {"SepRDBSignCopy", &P::SepRDBSignCopy},
    // not dumped
    {"EscFile", &P::EscFile},
    {"MoreData", &P::MoreData},
};
// All fields except the last two, EscFile and MoreData; new fields must be added before that pair,
// or the count adjusted, to keep them out of the dump.
const std::span<const F> kDumpedPrinterFields(kPrinterFields, std::size(kPrinterFields) - 2);

}  // namespace

void cENVIRON::LoadPrinterMap(pugi::xml_node given, const char* sectionName, PrinterTable& table) {
  // The table is cleared first, so a missing section leaves it empty.
  table.clear();
  cSECTIONROOT section(*this, given);
  pugi::xml_node map = section.root().child(sectionName);
  if (!map) return;
  // One working record and key for the whole section: what an entry leaves
  // out it takes from the entries before it.
  cPRDATA work;
  // The key carries over too: an entry without Key overwrites the previous key's record with the
  // updated values.
  AnsiString key;
  for (pugi::xml_node entry : map.children()) {
    if (entry.type() != pugi::node_element) continue;
    for (pugi::xml_node field : entry.children()) {
      if (field.type() != pugi::node_element || !ParamIsValueNode(field)) continue;
      // Keys are upper-cased, so table lookups must use upper-case names.
      if (std::string_view(field.name()) == "Key") key = UpperSystem(ElementText(field));
      else if (const F* f = FindField<cPRDATA>(kPrinterFields, field.name())) ApplyField(work, *f, ElementText(field));
    }
    // A page length below 1 becomes 66, and because work is shared, later entries inherit it as
    // well.
    if (work.PgLinesPpg < 1) work.PgLinesPpg = 66;
    const auto words = SplitCommandWords(work.ToDoStr);
    // When the first two command words match, an empty QRFormat is filled with a fixed byte list
    // that later entries also inherit.
    if (SameTextAscii(words[0], "ZURAVEZ") && SameTextAscii(words[1], "Revudare") && work.QRFormat.empty())
      work.QRFormat = "0x0a 0x0a 0x1D 0x2F 0x00 0x0A 0x0A";
    // When the entry's Eafdss device has this exact maker text, EsProfile is set to -1.
    auto device = Models.find(work.Eafdss);
    if (device != Models.end() && SameTextAscii(device->second.Maker, "CY (ICS)")) work.EsProfile = -1;
    // If Eafdss names a group, Eafdss2 becomes "ALL SAME GROUP"; otherwise, if Eafdss2 names a
    // group, it is prefixed, as in "ALL GROUP OF G1".
    if (EafdssGroups.count(work.Eafdss)) work.Eafdss2 = "ALL SAME GROUP";
    else if (EafdssGroups.count(work.Eafdss2)) work.Eafdss2 = "ALL GROUP OF " + work.Eafdss2;
    table[key] = work;
  }
}

// Writes one "name=value" line per dumped field in table order: text members as they are, other
// data members as %d through an int cast, and setter fields not at all.
void DumpPrinterEntry(const cPRDATA& e, std::vector<AnsiString>& lines) {
  for (const F& field : kDumpedPrinterFields)
    std::visit(
        [&](auto&& member) {
          using M = std::decay_t<decltype(member)>;
          if constexpr (std::is_same_v<M, AnsiString P::*>) lines.push_back(AnsiString(field.name) + "=" + e.*member);
          else if constexpr (std::is_member_object_pointer_v<M>)
            lines.push_back(StrFormat("%s=%d", field.name, static_cast<int>(e.*member)));
        },
        field.member);
}
