// "MyF" against the SQL Server double and a registry root of the test's own.
#include <gtest/gtest.h>

#include "app/form2.h"
#include "platform/registry.h"
#include "tests/common/env_fixture.h"
#include "tests/common/store_seed.h"
#include "tests/doubles/ado_double.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The double records the whole file as one "sql" call. The expected calls therefore hold only if
// the step passes the script's bytes on as read, without splitting off the GO line or converting
// the non-ASCII bytes of the last line.
const std::string kScript =
    "CREATE DATABASE MyData\r\nGO\r\nUSE MyData;\r\nCREATE TABLE t (a int);\r\n-- \xC1\xE8\xDE\xED\xE1\r\n";

// Each instance has its own machine registry and its own work folder. MyDataSetup takes
// MyData_Script.sql from the current folder, so every press runs with the work folder current.
struct MyF {
  EnvMachine m;
  std::unique_ptr<cENVIRON> env = m.make();
  TForm2 form;
  TempDir work;  // the current folder of the step
  // Declared after work, so it is destroyed first and the current folder is left before the
  // temporary folder is removed.
  std::unique_ptr<CurrentFolder> inWork;

  MyF() {
    // Boxes shown while the form is created go to this recorder and never count towards a press's
    // result.
    MessageBoxRecorder quiet;
    form.Create();
    inWork = std::make_unique<CurrentFolder>(work.path());
  }
  // Types the store number, copies the window into Fields (through which the step sees it) and
  // returns the texts of every box the step showed, in order.
  std::vector<AnsiString> press(const AnsiString& store) {
    form.EditKat.SetText(store);
    form.Fields = form.FieldsOfWindow();
    MessageBoxRecorder boxes;
    form.MyDataSetup();
    return boxes.texts();
  }
  // ListenPort is the one value taken as the sign that the registry part ran; a missing key and a
  // missing value both count as not written.
  bool registryWritten() {
    TRegistry reg(m.registry.localMachine());
    return reg.OpenKeyReadOnly("SOFTWARE\\Corvanel\\Pelandor") && reg.ValueExists("ListenPort");
  }
};

}  // namespace

TEST(MyF, TheScriptGoesToTheStoresServerAndTheRegistryGetsFourValues) {
  MyF f;
  WriteFileBytes(f.work / "MyData_Script.sql", kScript);
  // Surrounding spaces are trimmed and leading zeros kept, so "0123" gives KAT0123 and " 123 "
  // gives KAT123. A fresh double for each press keeps the calls of the two presses apart.
  for (const auto& [typed, server] : {std::pair<const char*, const char*>{"0123", "KAT0123"}, {" 123 ", "KAT123"}}) {
    cADODOUBLE sql;
    EXPECT_EQ(f.press(typed), std::vector<AnsiString>{"Finished. Please reopen Nerivox!"}) << typed;
    // Connect, open, the script text, then exec, in that order; the connection string ends with
    // the server name made from the store number.
    EXPECT_EQ(sql.server.calls,
              (std::vector<std::string>{
                  std::string("connect Provider=SQLOLEDB.1;Password=#Wq3ravelu;Persist Security Info=True;User "
                              "ID=sa;Data Source=") +
                      server,
                  "open", "sql " + kScript, "exec"}));
  }
  // Read back after both presses, from the test machine's own local-machine root.
  TRegistry reg(f.m.registry.localMachine());
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Corvanel\\Pelandor"));
  AnsiString text;
  int number = 0;
  EXPECT_TRUE(reg.ReadString("MyDataConnectionString", text));
  EXPECT_EQ(text,
            "Provider=SQLOLEDB.1;Password=Hq%n7w82;Persist Security Info=True;User ID=mydata;Initial "
            "Catalog=MyData;Data Source=(local)");
  EXPECT_TRUE(reg.ReadString("EafdssImportPath", text));
  EXPECT_EQ(text, "c:\\qelback5");
  EXPECT_TRUE(reg.ReadInteger("ImportMoveFiles", number));
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(reg.ReadInteger("ListenPort", number));
  EXPECT_EQ(number, 20104);
  // The import path is stored as a string, so reading it as an integer fails: the types of the
  // four values are checked too.
  EXPECT_FALSE(reg.ReadInteger("EafdssImportPath", number));  // a string, not a number
}

TEST(MyF, ChecksAndFailuresWriteNoRegistryValue) {
  MyF f;
  cADODOUBLE sql;
  // A blank store number is refused before the script is looked for or any server is contacted.
  EXPECT_EQ(f.press("  "), std::vector<AnsiString>{"Δεν ορίσατε αριθμό καταστήματος!"});
  // The script beside the program does not count: the current folder's does.
  WriteFileBytes(ExeDir() + "\\MyData_Script.sql", kScript);
  // A script beside the program is ignored while the current folder has none.
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{"Δεν υπάρχει το αρχείο: MyData_Script.sql"});
  DeleteFileW(AnsiToWide(ExeDir() + "\\MyData_Script.sql").c_str());
  // Neither refusal reached the server, not even to connect.
  EXPECT_TRUE(sql.server.calls.empty());

  WriteFileBytes(f.work / "MyData_Script.sql", kScript);
  // The server's refusal text is shown as it came, for open and for execute alike.
  sql.server.refuseOpen = "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.";
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{sql.server.refuseOpen});
  sql.server.refuseOpen = "Login failed for user 'sa'.";
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{sql.server.refuseOpen});
  sql.server.refuseOpen.clear();
  sql.server.refuseExecute = "Incorrect syntax near 'GO'.";
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{"Incorrect syntax near 'GO'."});
  sql.server.refuseExecute.clear();
  // A failure that carries no std::exception text ends in one box with an empty text.
  sql.server.foreignFailure = true;  // as a COM error that is no std::exception
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{""});
  // None of the failures above got as far as the registry.
  EXPECT_FALSE(f.registryWritten());
}

TEST(MyF, ACheckSaysWhatItWouldRunAndSetAndDoesNeither) {
  MyF f;
  // CheckOnly makes the step report what it would do instead of connecting or writing.
  f.form.CheckOnly = true;
  cADODOUBLE sql;
  // What a real run refuses, a check refuses alike.
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{"Δεν υπάρχει το αρχείο: MyData_Script.sql"});
  WriteFileBytes(f.work / "MyData_Script.sql", kScript);
  const AnsiString key = "Would set HKLM\\SOFTWARE\\Corvanel\\Pelandor\\";
  const AnsiString connection =
      "Provider=SQLOLEDB.1;Password=(not shown);Persist Security Info=True;User ID=mydata;Initial "
      "Catalog=MyData;Data Source=(local)";
  // The byte count is that of kScript, so a check reads the file; the connection's password
  // appears in neither text.
  const AnsiString script = StrFormat("Would run MyData_Script.sql (%u bytes) on the SQL Server KAT0123 as sa",
                                      static_cast<unsigned>(kScript.size()));
  // On a bare store every value is new; once the store is prepared, each is its own next value.
  const struct {
    const char* name;
    bool prepared;
  } cases[] = {{"bare", false}, {"prepared", true}};
  for (const auto& c : cases) {
    if (c.prepared) {
      // The prepared case sets the store up with one ordinary press, so the check that follows
      // finds all four values already there.
      f.form.CheckOnly = false;
      ASSERT_EQ(f.press("0123"), std::vector<AnsiString>{"Finished. Please reopen Nerivox!"});
      f.form.CheckOnly = true;
    }
    // On the bare store each current value shows as "(none)"; on the prepared one it equals the
    // value to be set.
    const auto now = [&](const AnsiString& value) { return c.prepared ? value : AnsiString("(none)"); };
    // Drops the calls of the preparing press, so only the check's own calls are tested.
    sql.server.calls.clear();
    const bool before = f.registryWritten();
    EXPECT_EQ(f.press("0123"), (std::vector<AnsiString>{
                                   script,
                                   key + "MyDataConnectionString: " + now(connection) + " -> " + connection,
                                   key + "EafdssImportPath: " + now("c:\\qelback5") + " -> c:\\qelback5",
                                   key + "ImportMoveFiles: " + now("1") + " -> 1",
                                   key + "ListenPort: " + now("20104") + " -> 20104",
                               }))
        << c.name;
    EXPECT_TRUE(sql.server.calls.empty()) << c.name;  // not even a connection
    // Compared with the state before, so the check neither created nor removed a value.
    EXPECT_EQ(f.registryWritten(), before) << c.name;
  }
}

TEST(MyF, ARegistryKeyThatCannotBeOpenedIsReported) {
  MyF f;
  WriteFileBytes(f.work / "MyData_Script.sql", kScript);
  // A root that refuses every key, as HKEY_LOCAL_MACHINE does to a user without
  // administrator rights (Wine grants every key, so a closed handle stands in).
  HKEY refusing = nullptr;
  // The handle is opened and then at once closed, so every registry call made through it fails,
  // and the step must report that.
  ASSERT_EQ(RegOpenKeyExW(f.m.registry.localMachine(), L"", 0, KEY_READ, &refusing), ERROR_SUCCESS);
  RegCloseKey(refusing);
  sENVSOURCES s = f.m.sources();
  s.localMachine = refusing;
  // While this environment exists, the step is expected to use the closed handle as its
  // local-machine root.
  cENVIRON limited(true, s);
  cADODOUBLE sql;
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{"Could not open registry!"});
  // The script ran before the registry was tried, so this failure comes after the database work is
  // done.
  EXPECT_EQ(sql.server.calls.back(), "exec");  // the script ran
}

TEST(MyF, TheValuesLandInTheSuites32BitRegistryView) {
  // The real HKEY_LOCAL_MACHINE of this prefix, which has both views as a 64-bit store PC has.
  const char* names[] = {"MyDataConnectionString", "EafdssImportPath", "ImportMoveFiles", "ListenPort"};
  const AnsiString key = "SOFTWARE\\Corvanel\\Pelandor";
  // Removes the four values from both views, before the test and after it, because this test
  // writes to the machine's real local-machine root.
  auto clear = [&] {
    for (const char* name : names)
      for (REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) DeleteMachineValue(view, key, name);
  };
  clear();
  MyF f;
  WriteFileBytes(f.work / "MyData_Script.sql", kScript);
  sENVSOURCES s = f.m.sources();
  s.localMachine = HKEY_LOCAL_MACHINE;
  cENVIRON machine(true, s);
  cADODOUBLE sql;
  EXPECT_EQ(f.press("0123"), std::vector<AnsiString>{"Finished. Please reopen Nerivox!"});
  for (const char* name : names) {
    EXPECT_TRUE(MachineValueExists(KEY_WOW64_32KEY, key, name)) << name;
    // On 64-bit Windows the 64-bit view must not get the values as well.
    if (WindowsIs64Bit()) {
      EXPECT_FALSE(MachineValueExists(KEY_WOW64_64KEY, key, name)) << name;
    }
  }
  clear();
}

TEST(MyF, WinesOwnAdoGivesAClearMessage) {
  // Only while Wine's ADO cannot be driven: a working one would look the store's server name up.
  try {
    auto probe = NewComAdoConnection();
    probe->SetConnectionString("Provider=SQLOLEDB.1;Data Source=127.0.0.1,1");
    GTEST_SKIP() << "this ADO can be driven; the store's server would be looked up by name";
  } catch (const EAdoError&) {
  }
  MyF f;
  WriteFileBytes(f.work / "MyData_Script.sql", kScript);
  auto shown = f.press("0123");
  // Whatever ADO reports, the press shows exactly one box, which is neither empty nor the success
  // text, and it writes no registry value.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].empty());
  EXPECT_NE(shown[0], "Finished. Please reopen Nerivox!");
  EXPECT_FALSE(f.registryWritten());
}
