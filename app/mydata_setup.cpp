// "MyF": the store's SQL Server gets the myDATA script, and the Nerivox
// spooler is told where its database is through four registry values.
#include <exception>
#include <memory>

#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "platform/ado/ado.h"
#include "platform/registry.h"
#include "platform/streams.h"
#include "support/file_utils.h"
#include "support/message_box.h"

namespace {

const char* kScriptFile = "MyData_Script.sql";
const char* kScriptConnection =
    "Provider=SQLOLEDB.1;Password=#Wq3ravelu;Persist Security Info=True;User ID=sa;Data Source=KAT";
const char* kNerivoxConnection =
    "Provider=SQLOLEDB.1;Password=Hq%n7w82;Persist Security Info=True;User ID=mydata;Initial Catalog=MyData;"
    "Data Source=(local)";

class ERegistryWrite : public std::runtime_error {
 public:
  explicit ERegistryWrite(const AnsiString& name) : std::runtime_error("Failed to set data for '" + name + "'") {}
};

}  // namespace

bool TForm2::MyDataSetup() {
  const AnsiString store = Fields.store;
  if (store.empty()) {
    ShowMessageBox("Δεν ορίσατε αριθμό καταστήματος!", kStepMessageFlags);
    return false;
  }
  if (!FileExists(kScriptFile)) {
    ShowMessageBox(AnsiString("Δεν υπάρχει το αρχείο: ") + kScriptFile, kStepMessageFlags);
    return false;
  }
  auto registry = std::make_unique<TRegistry>(Env().LocalMachine(), kSuiteRegistryView);
  auto script = std::make_unique<TMemoryStream>();
  try {
    Progress(AnsiString("Running ") + kScriptFile + " on the store's SQL Server ...");
    std::unique_ptr<iADOCONNECTION> connection = NewAdoConnection();
    connection->SetConnectionString(kScriptConnection + store);
    connection->Open();
    if (!script->LoadFromFile(kScriptFile)) throw std::runtime_error(AnsiString("Cannot open file ") + kScriptFile);
    std::unique_ptr<iADOQUERY> query = connection->NewQuery();
    query->SetSql(script->Bytes());
    query->ExecSQL();
    query.reset();
    connection->Close();

    Progress("Writing the Nerivox registry values ...");
    if (!registry->OpenKey("SOFTWARE\\Corvanel\\Pelandor", true)) {
      ShowMessageBox("Could not open registry!", kStepMessageFlags);
      return false;
    }
    if (!registry->WriteString("MyDataConnectionString", kNerivoxConnection))
      throw ERegistryWrite("MyDataConnectionString");
    if (!registry->WriteString("EafdssImportPath", "c:\\qelback5")) throw ERegistryWrite("EafdssImportPath");
    if (!registry->WriteInteger("ImportMoveFiles", 1)) throw ERegistryWrite("ImportMoveFiles");
    if (!registry->WriteInteger("ListenPort", 20104)) throw ERegistryWrite("ListenPort");
    ShowMessageBox("Finished. Please reopen Nerivox!", kStepMessageFlags);
    return true;
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), kStepMessageFlags);
  } catch (...) {
    // A provider's own error type has no text to show; the step still ends here, not the program.
    ShowMessageBox("", kStepMessageFlags);
  }
  return false;
}
