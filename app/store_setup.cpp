// Writing the store's identity and route into the parameter file, and
// pointing the spooler's own printers at the store's test device.
#include "app/form2.h"
#include "environment/settings/env_constants.h"
#include "environment/idriver_srv.h"
#include "paramstore/param_store.h"
#include "support/diagnostics/message_box.h"
#include "text/ansi_str_split.h"

bool TForm2::PrepareTaxSetup(bool isParent) {
  const std::unique_ptr<cPARAM2> opened = OpenParameters();
  cPARAM2& store = *opened;
  const int store_number = ToIntDef(Fields.store, 0);
  // The spooler replaces a test serial that is not "DAD" and eight digits with
  // its placeholder, so a longer number would leave the store unprepared.
  if (store_number < 1 || store_number > 99999999) {
    ShowMessageBox("Δεν ορίσατε αριθμό καταστήματος!", kStepMessageFlags);
    return false;
  }
  const AnsiString ip = Fields.ip;
  if (!isParent && cANSISTRSPLIT(ip, ".").count() != 4) {
    ShowMessageBox("Δεν συμπληρώσσατε (σωστά) την Backoffice IP!", kStepMessageFlags);
    return false;
  }
  if (!store.Root) {
    ShowComposed("TForm2::PrepareTaxSetup", "No root found in XML");
    // Why, where the file said (an encoding this tool cannot read, say): in the logbook and the report.
    if (!store.ErrorText.empty()) Note(store.ErrorText);
    return false;
  }
  pugi::xml_node model = store.Root.child("Model");
  if (!model) {
    ShowMessageBox("Could not find node [MODEL]", kStepMessageFlags);
    return false;
  }
  pugi::xml_node test = model.child("TEST");
  if (!test) {
    ShowMessageBox("Could not find node [TEST]", kStepMessageFlags);
    return false;
  }
  ParamWriteText(test, "S11", StrFormat("DAD%08d", store_number));
  if (isParent) {
    ParamWriteText(store.Root, "EsPostUrl", AnsiString("proxyweb://") + kChainWebProxyHosts);
    ParamWriteText(store.Root, "MydataIpPort", kChainWebProxyHosts);
  } else {
    ParamWriteText(store.Root, "MydataIpPort", ip);
  }
  Progress("Saving " + ExtractFileName(Env().ParamFile) + " ...");
  if (!SaveParameters(store, "TForm2::PrepareTaxSetup")) return false;
  if (CheckOnly) ShowPlannedDiff();
  else ShowMessageBox("Preparation finished!", kStepMessageFlags);
  return true;
}

bool TForm2::UpdateTaxSetup() {
  const std::unique_ptr<cPARAM2> opened = OpenParameters();
  cPARAM2& store = *opened;
  if (!store.Root) {
    ShowComposed("TForm2::UpdateTaxSetup", "No root found in XML");
    if (!store.ErrorText.empty()) Note(store.ErrorText);
    return false;
  }
  pugi::xml_node map = store.Root.child("PrinterMap");
  if (!map) {
    ShowMessageBox("Could not find node [PrinterMap]", kStepMessageFlags);
    return false;
  }
  for (pugi::xml_node entry : map.children()) {
    if (entry.type() != pugi::node_element) continue;
    // The key as stored: the spooler's own entries are recognised by their ASCII prefix.
    if (!StartsWithNoCase(entry.child("Key").text().get(), "MARVOLEN")) continue;
    ParamWriteText(entry, "Eafdss", "TEST");
    ParamWriteText(entry, "Eafdss2", "");
    ParamWriteText(entry, "EafdssFhm", "NET1");
    ParamWriteInt(entry, "QrCodeDraw", 2);
    ParamWriteInt(entry, "MyDataPost", 1);
    ParamWriteInt(entry, "MyDataAgentId", 0);
  }
  Progress("Saving " + ExtractFileName(Env().ParamFile) + " ...");
  if (!SaveParameters(store, "TForm2::UpdateTaxSetup")) return false;
  if (CheckOnly) ShowPlannedDiff();
  else ShowMessageBox("Updates finished. Need restart Marvolen!", kStepMessageFlags);
  return true;
}
