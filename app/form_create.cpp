// Filling the window at start-up, and the two small handlers.
#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "paramstore/ansi_str_split.h"
#include "paramstore/param_store.h"
#include "platform/registry.h"
#include "storage/sqlite3_db.h"
#include "support/message_box.h"

namespace {

// The store number in "GeoLocation": the first word from its first digit on,
// at most 16 characters. A first word without a digit gives no number.
bool StoreNumberFrom(const AnsiString& geoLocation, AnsiString& number) {
  cANSISTRSPLIT words(geoLocation, " ");
  if (words.count() == 0) return false;
  const AnsiString first = words[0];
  size_t digit = first.find_first_of("0123456789");
  number = digit == AnsiString::npos ? AnsiString() : first.substr(digit, 16);
  return true;
}

}  // namespace

void TForm2::FormCreate() {
  try {
    cENVIRON& env = Env();
    env.loadEnvironment();

    Edit1.ClearItems();
    Edit1.AddItem("E:\\bodata\\paketo\\php8x64.zip");
    Edit1.AddItem(WithTrailingBackslash(env.ProgramDir) + "php8x64.zip");
    Edit1.SetItemIndex(0);

    {
      TRegistry reg(env.LocalMachine(), kSuiteRegistryView);
      if (reg.OpenKeyReadOnly("SOFTWARE\\Corvanel\\Pelandor")) {
        AnsiString geo, number;
        reg.ReadString("GeoLocation", geo);
        if (StoreNumberFrom(geo, number)) EditKat.SetText(number);
      }
    }

    {
      cPARAM2 store(env);
      if (store.Root) {
        AnsiString postUrl = ParamReadText(store.Root, "EsPostUrl");
        if (StartsWithNoCase(postUrl, "proxytax://")) EditIP.SetText(postUrl.substr(11, 128));
        for (pugi::xml_node entry : store.Root.child("EsProfiles").children()) {
          if (entry.type() != pugi::node_element) continue;
          if (ParamReadText(entry, "EsAlias") == "QM INVOICE") {
            EditAfm.SetText(ParamReadText(entry, "ESendIssuerAfm"));
            break;
          }
        }
      }
    }

    cSQLITE3 db("TForm2::FormCreate", &env.DbConnections[0], true, true);
    Memo1.Clear();
    db.prepare("SELECT S11 FROM qmfirstd ORDER BY S11");
    while (db.stepQuery()) {
      AnsiString serial = TrimText(db.getString("S11"));
      if (!serial.empty()) Memo1.AddLine(serial);
    }
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), kStepMessageFlags);
  } catch (...) {
    ShowMessageBox("", kStepMessageFlags);
  }
}

void TForm2::Button2Click() {
  OpenDialog1.FileName = TrimText(Edit1.Text());
  if (OpenDialog1.Execute(Handle())) Edit1.SetText(OpenDialog1.FileName);
}

void TForm2::Exit1Click() { Close(); }
