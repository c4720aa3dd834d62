// "MyF": the store's SQL Server gets the myDATA script, and the Nerivox
// spooler is told where its database is through four registry values.
#include <algorithm>
#include <exception>
#include <memory>

#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "platform/ado/ado.h"
#include "platform/registry.h"
#include "platform/streams.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/message_box.h"

namespace {

const char* kScriptFile = "MyData_Script.sql";
// The store number is appended to this text, so it completes the Data Source: store 123 gives the
// server KAT123.
const char* kScriptConnection =
    "Provider=SQLOLEDB.1;Password=#Wq3ravelu;Persist Security Info=True;User ID=sa;Data Source=KAT";
const char* kNerivoxConnection =
    "Provider=SQLOLEDB.1;Password=Hq%n7w82;Persist Security Info=True;User ID=mydata;Initial Catalog=MyData;"
    "Data Source=(local)";

// The values the spooler reads, in the order they are written.
struct sNERIVOXVALUE {
  const char* name;
  const char* text;  // null for a number
  int number;
};
// Entries with text are written as strings and the others as integers; the ListenPort 20104
// matches the default NerivoxPort that CheckNerivox connects to.
const sNERIVOXVALUE kNerivoxValues[] = {
    {"MyDataConnectionString", kNerivoxConnection, 0},
    {"EafdssImportPath", "c:\\qelback5", 0},
    {"ImportMoveFiles", nullptr, 1},
    {"ListenPort", nullptr, 20104},
};
const char* kNerivoxKey = "SOFTWARE\\Corvanel\\Pelandor";

// The value of one part ("Data Source") of a connection string; "" when it has none.
AnsiString ConnectionPart(const AnsiString& connection, const char* name) {
  // Splits at ';', trims each part and matches the name without regard to case: for "A=1; Data
  // Source=KAT7" and "Data Source" the result is "KAT7".
  const AnsiString key = AnsiString(name) + "=";
  size_t at = 0;
  while (at < connection.size()) {
    const size_t end = std::min(connection.find(';', at), connection.size());
    const AnsiString part = TrimText(connection.substr(at, end - at));
    if (StartsWithNoCase(part, key)) return part.substr(key.size());
    at = end + 1;
  }
  return "";
}

// A connection string as it may be shown: its password left out.
AnsiString WithoutPassword(const AnsiString& connection) {
  AnsiString shown;
  size_t at = 0;
  while (at <= connection.size()) {
    const size_t end = std::min(connection.find(';', at), connection.size());
    const AnsiString part = connection.substr(at, end - at);
    // Each part whose trimmed text begins with "Password=" is replaced, the others kept as they
    // are: "A=1;Password=x" becomes "A=1;Password=(not shown)".
    if (!StartsWithNoCase(TrimText(part), "Password=")) shown += (shown.empty() ? "" : ";") + part;
    else shown += AnsiString(shown.empty() ? "" : ";") + "Password=(not shown)";
    at = end + 1;
  }
  return shown;
}

class ERegistryWrite : public std::runtime_error {
 public:
  // The message names the value whose write failed.
  explicit ERegistryWrite(const AnsiString& name) : std::runtime_error("Failed to set data for '" + name + "'") {}
};

}  // namespace

bool TForm2::MyDataSetup() {
  const AnsiString store = Fields.store;
  // These checks run in a check run too, so a check run fails on a missing store number or script
  // just as a real run would.
  if (store.empty()) {
    ShowMessageBox("Δεν ορίσατε αριθμό καταστήματος!", kStepMessageFlags);
    return false;
  }
  if (!FileExists(kScriptFile)) {
    ShowMessageBox(AnsiString("Δεν υπάρχει το αρχείο: ") + kScriptFile, kStepMessageFlags);
    return false;
  }
  if (CheckOnly) return PlanMyData(store);
  auto registry = std::make_unique<TRegistry>(Env().LocalMachine(), kSuiteRegistryView);
  auto script = std::make_unique<TMemoryStream>();
  try {
    Progress(AnsiString("Running ") + kScriptFile + " on the store's SQL Server ...");
    std::unique_ptr<iADOCONNECTION> connection = NewAdoConnection();
    // The store number completes the Data Source, as in the example above.
    connection->SetConnectionString(kScriptConnection + store);
    connection->Open();
    if (!script->LoadFromFile(kScriptFile)) throw std::runtime_error(AnsiString("Cannot open file ") + kScriptFile);
    std::unique_ptr<iADOQUERY> query = connection->NewQuery();
    query->SetSql(script->Bytes());
    query->ExecSQL();
    // Set before the registry is touched, so a failing registry write still records that the step
    // changed the machine.
    stepChanged = true;  // the script ran
    query.reset();
    connection->Close();

    Progress("Writing the Nerivox registry values ...");
    if (!registry->OpenKey(kNerivoxKey, true)) {
      ShowMessageBox("Could not open registry!", kStepMessageFlags);
      return false;
    }
    // Values are written in table order; a failing write throws and leaves the earlier values
    // written and the later ones untouched.
    for (const sNERIVOXVALUE& value : kNerivoxValues)
      if (!(value.text ? registry->WriteString(value.name, value.text)
                       : registry->WriteInteger(value.name, value.number)))
        throw ERegistryWrite(value.name);
    ShowMessageBox("Finished. Please reopen Nerivox!", kStepMessageFlags);
    return true;
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), kStepMessageFlags);
  } catch (...) {
    // A provider's own error type has no text to show; the step still ends here, not the program.
    ShowMessageBox("", kStepMessageFlags);
  }
  // Reached only after a catch has shown its box.
  return false;
}

bool TForm2::PlanMyData(const AnsiString& store) {
  TMemoryStream script;
  if (!script.LoadFromFile(kScriptFile)) {
    ShowMessageBox(AnsiString("Cannot open file ") + kScriptFile, kStepMessageFlags);
    return false;
  }
  const AnsiString connection = kScriptConnection + store;
  ShowMessageBox(StrFormat("Would run %s (%lu bytes) on the SQL Server %s as %s", kScriptFile,
                           static_cast<unsigned long>(script.Size()), ConnectionPart(connection, "Data Source").c_str(),
                           ConnectionPart(connection, "User ID").c_str()),
                 kStepMessageFlags);
  TRegistry registry(Env().LocalMachine(), kSuiteRegistryView);
  const bool open = registry.OpenKeyReadOnly(kNerivoxKey);
  for (const sNERIVOXVALUE& value : kNerivoxValues) {
    AnsiString now = "(none)", text;
    int number = 0;
    // A key that cannot be opened, or a value that is missing, shows "(none)"; passwords are
    // hidden in both the current and the new value.
    if (open && value.text && registry.ReadString(value.name, text)) now = WithoutPassword(text);
    if (open && !value.text && registry.ReadInteger(value.name, number)) now = StrFormat("%d", number);
    const AnsiString next = value.text ? WithoutPassword(value.text) : StrFormat("%d", value.number);
    ShowMessageBox(StrFormat("Would set HKLM\\%s\\%s: %s -> %s", kNerivoxKey, value.name, now.c_str(), next.c_str()),
                   kStepMessageFlags);
  }
  // Running the script is a change however the values stand.
  stepChanged = true;
  // A check run succeeds once the script can be read, whatever the registry holds.
  return true;
}
