// The two passes over the root's value elements and the settings that fill
// more than one field.
#include "environment/idriver_srv.h"
#include "environment/settings/settings_table.h"
#include "paramstore/param_store.h"
#include "text/ansi_str_split.h"
#include "text/text_convert.h"

namespace {

// Every value element directly under the root that names a row, in document
// order, so a repeated element ends with its last value.
void ReadPass(cENVIRON& env, pugi::xml_node root, const sSETTING* (*find)(const char*)) {
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element || !ParamIsValueNode(child)) continue;
    // Element names that are not in the table are skipped without a log line.
    const sSETTING* row = find(child.name());
    if (!row) continue;
    // The element's UTF-8 text is brought into the system ANSI code page before the row's rules
    // see it.
    ApplySetting(env, *row, WideToSystemAnsi(Utf8ToWide(child.text().get())));
  }
}

void ReadVatRates(const AnsiString& text, double rates[4]) {
  cANSISTRSPLIT parts(text, ";", 4);
  // Four rates are always stored, one per semicolon part, each trimmed before it is read.
  for (int i = 0; i < 4; ++i) rates[i] = AtoFComma(TrimText(parts[i]));
}

}  // namespace

void cENVIRON::loadServiceSettings(pugi::xml_node root) {
  // Set before the pass so that a file without these elements gets these values rather than the
  // values of an earlier load.
  FHMTimeDiffWarn = 5;
  FHMTimeDiffNoSign = 15;
  FHMTimeRecheck = 60;
  ReadPass(*this, root, FindServiceSetting);
  if (MydataTimeout < 10) MydataTimeout = 10;
  // Checked after the pass, so an element with empty text also ends with this printer.
  if (ScreenPdfPrinter.empty()) ScreenPdfPrinter = "Microsoft Print to PDF";
}

void cENVIRON::loadGeneralSettings(pugi::xml_node root) {
  // Cleared first so that a file with no EsPostUrl element leaves no text from an earlier load.
  postUrlText.clear();
  ReadPass(*this, root, FindGeneralSetting);
}

void cENVIRON::KeepPostUrlText(const AnsiString& text) { postUrlText = text; }

void cENVIRON::ReadEafdssGroups(const AnsiString& text) {
  EafdssGroups.clear();
  cANSISTRSPLIT groups(text, ";");
  int group = 0;
  for (int g = 0; g < groups.count(); ++g) {
    if (groups[g].empty()) continue;
    cANSISTRSPLIT names(groups[g], ",");
    for (int n = 0; n < names.count(); ++n)
      if (!names[n].empty()) EafdssGroups.emplace(names[n], group);
    // Empty groups are skipped without taking a number: "A,B;;C" puts A and B in group 0 and C in
    // group 1.
    ++group;
  }
}

void cENVIRON::ReadVatNormal(const AnsiString& text) { ReadVatRates(text, VatNormal); }
void cENVIRON::ReadVatReduced(const AnsiString& text) { ReadVatRates(text, VatReduced); }

void cENVIRON::ReadDebugSwitches(const AnsiString& text) {
  cANSISTRSPLIT pieces(text, " ");
  for (int i = 0; i < pieces.count(); ++i) DebugSwitches.insert(static_cast<int>(AtoL(pieces[i])));
}

void cENVIRON::ApplyAlertPort() {
  AnsiString message;
  // Runs as the afterRead of AlertComData; a failed parse is only logged.
  if (!ParseAlertPort(AlertComData, message)) WriteLog(message);
}
