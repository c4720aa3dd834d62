// PrinterMap and FileMap: entries carried over field by field, with the
// rules the loader derives from devices, commands and device groups.
#include "environment/command_line.h"
#include "environment/idriver_srv.h"
#include "environment/record_fields.h"
#include "environment/section_root.h"

namespace {

using F = sFIELD<cPRDATA>;
using P = cPRDATA;

// One row per element an entry may carry; the row's form, not the member's type, decides how the
// text is read. Integer rows fall back to 0 on a non-number, except HeaderNo, which falls back to
// -1. So bad text can differ from the member's own default: DestCodePage starts at -1 but reads as
// 0. SrcCodePage keeps only the low byte, so "257" gives 1. Key has no row; the loop handles it.
const F kPrinterFields[] = {
    {"EInvoice", &P::EInvoice, eFORM::Flag},
    {"SeparateRDBSign", &P::SeparateRDBSign, eFORM::Flag},
    {"conv_cr", &P::conv_cr, eFORM::Flag},
    {"rdbms_copy", &P::rdbms_copy, eFORM::Flag},
    {"AppendFF", &P::AppendFF, eFORM::Flag},
    {"CutNL", &P::CutNL, eFORM::Flag},
    {"FilterTypeA", &P::FilterTypeA, eFORM::Flag},
    {"BTreatCRasNL", &P::BTreatCRasNL, eFORM::Flag},
    {"ApplyPaging", &P::ApplyPaging, eFORM::Flag},
    {"MyAllowError", &P::MyAllowError, eFORM::Flag},
    {"MyUseProviXondr", &P::MyUseProviXondr, eFORM::Flag},
    {"MyUseProviLian", &P::MyUseProviLian, eFORM::Flag},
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
    {"HeaderNo", &P::HeaderNo, eFORM::Integer, -1},
    {"XCopies", &P::XCopies, eFORM::Integer, 0},
    {"PgLinesPro", &P::PgLinesPro, eFORM::Integer, 0},
    {"PgLinesPpg", &P::PgLinesPpg, eFORM::Integer, 0},
    {"PgColsPpg", &P::PgColsPpg, eFORM::Integer, 0},
    {"PgTabSize", &P::PgTabSize, eFORM::Integer, 0},
    {"PgColDistance", &P::PgColDistance, eFORM::Integer, 0},
    {"MyDataPost", &P::MyDataPost, eFORM::Integer, 0},
    {"MyDataAgentId", &P::MyDataAgentId, eFORM::Integer, 0},
    {"Err25repeat", &P::Err25repeat, eFORM::Integer, 0},
    {"SrcCodePage", &P::SrcCodePage, eFORM::LowByte, 0},
    {"ToDoStr", &P::ToDoStr},
    {"ToDoAlt", &P::ToDoAlt},
    {"Eafdss", &P::Eafdss, eFORM::UpperText},
    {"Eafdss2", &P::Eafdss2, eFORM::UpperText},
    {"EafdssFhm", &P::EafdssFhm, eFORM::UpperText},
    {"Location", &P::Location, eFORM::UpperText},
    {"EnterFormat", &P::EnterFormat},
    {"ExitFormat", &P::ExitFormat},
    {"QRFormat", &P::QRFormat},
    {"PgHeader", &P::PgHeader},
    {"PgFooter", &P::PgFooter},
    {"SigByteLocation", &P::SigByteLocation},
    {"SepRDBSignWfind", &P::SepRDBSignWfind},
    {"SepRDBSignOrigin", &P::SepRDBSignOrigin},
    {"SepRDBSignCopy", &P::SepRDBSignCopy},
    {"rdbms_prnparam", &P::rdbms_prnparam},
    {"rdbms_proxy", &P::rdbms_proxy},
    {"rdbms_url", &P::rdbms_url},
    {"rdbms_user", &P::rdbms_user},
    {"rdbms_passwd5", &P::rdbms_passwd5},
    {"QrCodeLogo", &P::QrCodeLogo, eFORM::TrimmedText},
    {"NerivoxProUnc", &P::NerivoxProUnc},
    {"EscFile", &P::EscFile},
    {"MoreData", &P::MoreData},
    {"ProviderUrl", &P::ProviderUrl},
};

}  // namespace

// Rebuilds table from the section named by sectionName, with one row per element child. Each
// entry's value elements are applied onto the carried record, the derived rules below run, and a
// copy is stored under the current key.
void cENVIRON::LoadPrinterMap(pugi::xml_node given, const char* sectionName, PrinterTable& table) {
  table.clear();
  // With an empty given node, section opens the parameter file itself and holds that store for the
  // rest of this function; its error text is not consulted here.
  cSECTIONROOT section(*this, given);
  pugi::xml_node map = section.root().child(sectionName);
  // Because the table was cleared above, a missing section leaves it empty rather than holding the
  // last load's rows.
  if (!map) return;
  // One working record and key for the whole section: what an entry leaves
  // out it takes from the entries before it.
  cPRDATA work;
  // The key carries over like the record, so an entry without a Key element is stored under the
  // last key seen and replaces that row.
  AnsiString key;
  for (pugi::xml_node entry : map.children()) {
    if (entry.type() != pugi::node_element) continue;
    for (pugi::xml_node field : entry.children()) {
      // Nested elements and names with no row are skipped without notice.
      if (field.type() != pugi::node_element || !ParamIsValueNode(field)) continue;
      if (std::string_view(field.name()) == "Key") key = UpperSystem(ElementText(field));
      else if (const F* f = FindField<cPRDATA>(kPrinterFields, field.name())) ApplyField(work, *f, ElementText(field));
    }
    // A missing, zero, negative or non-numeric page length becomes 66; "0" parses to 0 and is
    // replaced.
    if (work.PgLinesPpg < 1) work.PgLinesPpg = 66;
    const auto words = SplitCommandWords(work.ToDoStr);
    // The words are compared dequoted and ignoring ASCII case, so a "zuravez" first word also
    // matches. The preset only fills an empty QRFormat.
    if (SameTextAscii(words[0], "ZURAVEZ") && SameTextAscii(words[1], "Revudare") && work.QRFormat.empty())
      work.QRFormat = "0x0a 0x0a 0x1D 0x2F 0x00 0x0A 0x0A";
    auto device = Models.find(work.Eafdss);
    // A maker of "CY (ICS)", ASCII case ignored, forces EsProfile to -1 over any EsProfile
    // element.
    if (device != Models.end() && SameTextAscii(device->second.Maker, "CY (ICS)")) work.EsProfile = -1;
    // When Eafdss itself is in a group, any given Eafdss2 becomes "ALL SAME GROUP". Otherwise an
    // Eafdss2 that is in a group, such as ABC01, becomes "ALL GROUP OF ABC01".
    if (EafdssGroups.count(work.Eafdss)) work.Eafdss2 = "ALL SAME GROUP";
    else if (EafdssGroups.count(work.Eafdss2)) work.Eafdss2 = "ALL GROUP OF " + work.Eafdss2;
    // A repeated key keeps only its last entry.
    table[key] = work;
  }
}

// Appends to lines without clearing it, in its own order. Flags print as 0 or 1. SrcCodePage
// prints signed, so a low byte of 200 prints as -56. EscFile and MoreData get no line.
void DumpPrinterEntry(const cPRDATA& e, std::vector<AnsiString>& lines) {
  auto text = [&](const char* n, const AnsiString& v) { lines.push_back(AnsiString(n) + "=" + v); };
  auto number = [&](const char* n, int v) { lines.push_back(StrFormat("%s=%d", n, v)); };
  text("ToDoStr", e.ToDoStr);
  text("ToDoAlt", e.ToDoAlt);
  text("Eafdss", e.Eafdss);
  text("Eafdss2", e.Eafdss2);
  text("EafdssFhm", e.EafdssFhm);
  text("Location", e.Location);
  text("EnterFormat", e.EnterFormat);
  text("ExitFormat", e.ExitFormat);
  text("QRFormat", e.QRFormat);
  text("SigByteLocation", e.SigByteLocation);
  text("PgHeader", e.PgHeader);
  text("PgFooter", e.PgFooter);
  number("rdbms_copy", e.rdbms_copy);
  text("rdbms_prnparam", e.rdbms_prnparam);
  text("rdbms_proxy", e.rdbms_proxy);
  text("rdbms_url", e.rdbms_url);
  text("rdbms_user", e.rdbms_user);
  text("rdbms_passwd5", e.rdbms_passwd5);
  number("conv_cr", e.conv_cr);
  number("AppendFF", e.AppendFF);
  number("CutNL", e.CutNL);
  number("FilterTypeA", e.FilterTypeA);
  number("BTreatCRasNL", e.BTreatCRasNL);
  number("SrcCodePage", e.SrcCodePage);
  number("DestCodePage", e.DestCodePage);
  number("SignBreak", e.SignBreak);
  number("FixRecLen", e.FixRecLen);
  number("NewLine", e.NewLine);
  number("FFascii", e.FFascii);
  number("EsProfile", e.EsProfile);
  number("QrCodeDraw", e.QrCodeDraw);
  number("QrCodePosition", e.QrCodePosition);
  number("QrCodePosX", e.QrCodePosX);
  number("QrCodePosY", e.QrCodePosY);
  number("MyCodePosX", e.MyCodePosX);
  number("MyCodePosY", e.MyCodePosY);
  number("QrCodeSize", e.QrCodeSize);
  number("QrCodeEncoding", e.QrCodeEncoding);
  text("QrCodeLogo", e.QrCodeLogo);
  number("HeaderNo", e.HeaderNo);
  number("XCopies", e.XCopies);
  number("ApplyPaging", e.ApplyPaging);
  number("PgLinesPro", e.PgLinesPro);
  number("PgLinesPpg", e.PgLinesPpg);
  number("PgColsPpg", e.PgColsPpg);
  number("PgColDistance", e.PgColDistance);
  number("PgTabSize", e.PgTabSize);
  number("Err25repeat", e.Err25repeat);
  number("MyDataPost", e.MyDataPost);
  number("MyDataAgentId", e.MyDataAgentId);
  text("NerivoxProUnc", e.NerivoxProUnc);
  number("MyAllowError", e.MyAllowError);
  number("MyUseProviXondr", e.MyUseProviXondr);
  number("MyUseProviLian", e.MyUseProviLian);
  text("ProviderUrl", e.ProviderUrl);
  number("EInvoice", e.EInvoice);
  number("SeparateRDBSign", e.SeparateRDBSign);
  text("SepRDBSignWfind", e.SepRDBSignWfind);
  text("SepRDBSignOrigin", e.SepRDBSignOrigin);
  text("SepRDBSignCopy", e.SepRDBSignCopy);
}
