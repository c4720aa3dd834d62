/*
 * Reads the prefilled values of the window's fields from this computer: the list of PHP archives,
 * the store number from the suite's registry value GeoLocation, and the back-office address and
 * owner's tax id from the parameter file. Each reader returns empty text when its source or value
 * is missing, so a caller sets a field only when something was found.
 */
#include "app/field_defaults.h"

#include "environment/idriver_srv.h"
#include "paramstore/param_store.h"
#include "platform/registry.h"
#include "support/files/file_utils.h"
#include "text/ansi_str_split.h"

namespace {

// The store number in "GeoLocation": the first word from its first digit on,
// at most 16 characters. A first word without a digit gives no number.
AnsiString StoreNumberFrom(const AnsiString& geoLocation) {
  cANSISTRSPLIT words(geoLocation, " ");
  if (words.count() == 0) return AnsiString();
  const AnsiString first = words[0];
  size_t digit = first.find_first_of("0123456789");
  // For example, "K0123 North" gives the first word "K0123", whose first digit is at 1, so the
  // result is "0123".
  return digit == AnsiString::npos ? AnsiString() : first.substr(digit, 16);
}

}  // namespace

std::vector<AnsiString> PhpArchiveChoices(const cENVIRON& env) {
  return {"E:\\bodata\\paketo\\php8x64.zip", WithTrailingBackslash(env.ProgramDir) + "php8x64.zip"};
}

AnsiString StoreNumberOfMachine(cENVIRON& env) {
  TRegistry reg(env.LocalMachine(), kSuiteRegistryView);
  // A missing key gives the same empty result as a GeoLocation without a number.
  if (!reg.OpenKeyReadOnly("SOFTWARE\\Corvanel\\Pelandor")) return AnsiString();
  AnsiString geo;
  reg.ReadString("GeoLocation", geo);
  return StoreNumberFrom(geo);
}

sPARAMFILEFIELDS FieldsOfParameterFile(cENVIRON& env) {
  sPARAMFILEFIELDS fields;
  cPARAM2 store(env);
  if (!store.Root) return fields;
  AnsiString postUrl = ParamReadText(store.Root, "EsPostUrl");
  if (StartsWithNoCase(postUrl, "proxytax://")) fields.backOfficeIp = postUrl.substr(11, 128);
  // Only the first element whose alias is "QM INVOICE" counts; later duplicates are ignored, and
  // comment or text nodes are skipped.
  for (pugi::xml_node entry : store.Root.child("EsProfiles").children()) {
    if (entry.type() != pugi::node_element) continue;
    if (ParamReadText(entry, "EsAlias") == "QM INVOICE") {
      fields.ownerTaxId = ParamReadText(entry, "ESendIssuerAfm");
      break;
    }
  }
  return fields;
}
