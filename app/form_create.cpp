// Filling the window at start-up, and the two small handlers.
#include "app/field_defaults.h"
#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "paramstore/param_store.h"
#include "platform/registry.h"
#include "storage/sqlite3_db.h"
#include "support/diagnostics/message_box.h"
#include "text/ansi_str_split.h"

void TForm2::FormCreate() {
  try {
    cENVIRON& env = Env();
    // Loaded first, because the readers below take the program folder, the registry root and the
    // database connections from it.
    env.loadEnvironment();

    Edit1.ClearItems();
    for (const AnsiString& choice : PhpArchiveChoices(env)) Edit1.AddItem(choice);
    // Index 0 is the first choice returned, the default archive.
    Edit1.SetItemIndex(0);
    const AnsiString store = StoreNumberOfMachine(env);
    // An empty result leaves the field as it is, rather than blanking it.
    if (!store.empty()) EditKat.SetText(store);
    const sPARAMFILEFIELDS fields = FieldsOfParameterFile(env);
    if (!fields.backOfficeIp.empty()) EditIP.SetText(fields.backOfficeIp);
    if (!fields.ownerTaxId.empty()) EditAfm.SetText(fields.ownerTaxId);

    cSQLITE3 db("TForm2::FormCreate", &env.DbConnections[0], true, true);
    Memo1.Clear();
    db.prepare("SELECT S11 FROM qmfirstd ORDER BY S11");
    while (db.stepQuery()) {
      AnsiString serial = TrimText(db.getString("S11"));
      // Serials are trimmed and blank ones are skipped, so the memo holds one serial per line in
      // sorted order.
      if (!serial.empty()) Memo1.AddLine(serial);
    }
  } catch (const std::exception& e) {
    // Any failure stops the filling at that point: fields already set keep their values and the
    // window still opens.
    ShowMessageBox(e.what(), kStepMessageFlags);
  } catch (...) {
    ShowMessageBox("", kStepMessageFlags);
  }
}

void TForm2::Button2Click() {
  OpenDialog1.FileName = TrimText(Edit1.Text());
  // A cancelled dialog leaves the combo box's text unchanged.
  if (OpenDialog1.Execute(Handle())) Edit1.SetText(OpenDialog1.FileName);
}

void TForm2::Exit1Click() { Close(); }
