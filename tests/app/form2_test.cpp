// The main window in this process, over a machine of the test's own: the
// fields it fills at start-up and the two steps that write the parameter file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <thread>

#include "app/control_ids.h"
#include "app/form2.h"
#include "environment/settings/env_constants.h"
#include "paramstore/param_store.h"
#include "platform/forms/application.h"
#include "storage/sqlite3_db.h"
#include "tests/common/env_fixture.h"
#include "tests/doubles/loopback_http.h"
#include "text/text_convert.h"
#include "text/unified_diff.h"

using namespace rxtest;

namespace {

// Drives the installer window TForm2 against a Store fixture that installs a parameter file on a
// machine of the test's own and makes sleeps return at once; the file is kStore unless a test
// passes other content or none. Start-up tests open the window and read the fields it filled from
// the registry's GeoLocation, the file's EsPostUrl and EsProfiles, and the catalog database. Setup
// tests copy the window's fields into Fields with FieldsOfWindow, call PrepareTaxSetup or
// UpdateTaxSetup directly, and compare the boxes shown, the saved XML and the numbered backups.
// Workflow tests click the run buttons through Press, which pumps messages until WorkflowRunning
// is false; later tests call RunWorkflow through RunNamed for check-only runs and restores. A
// listener registered at start-up gives every test its own override that answers any box OK.
// kStore holds duplicate S11 and MydataIpPort elements and five PrinterMap entries, so the tests
// can see every duplicate rewritten and only two entries touched.
const std::string kStore =
    "<?xml version=\"1.0\"?>\n<Marvolen>\n"
    "\t<Model>\n\t\t<TEST>\n\t\t\t<S11>OLD</S11>\n\t\t\t<S11>OLD2</S11>\n\t\t</TEST>\n\t</Model>\n"
    "\t<MydataIpPort>a</MydataIpPort>\n\t<MydataIpPort>b</MydataIpPort>\n"
    "\t<PrinterMap>\n"
    "\t\t<e>\n\t\t\t<Key>MARVOLEN1</Key>\n\t\t\t<Eafdss2>DEV2</Eafdss2>\n\t\t</e>\n"
    "\t\t<e>\n\t\t\t<Key>marvolen_a</Key>\n\t\t\t<QrCodeDraw>7</QrCodeDraw>\n\t\t\t<MyDataAgentId>5</"
    "MyDataAgentId>\n\t\t</e>\n"
    "\t\t<e>\n\t\t\t<Key>XMARVOLEN</Key>\n\t\t\t<Eafdss>KEEP</Eafdss>\n\t\t</e>\n"
    "\t\t<e>\n\t\t\t<Key>LASER1</Key>\n\t\t\t<Eafdss>KEEP</Eafdss>\n\t\t</e>\n"
    "\t\t<e>\n\t\t\t<Eafdss>NOKEY</Eafdss>\n\t\t</e>\n"
    "\t</PrinterMap>\n"
    "</Marvolen>\n";

// A store's machine with its parameter file, and the window opened on it.
struct Store : InstalledStore {
  // Owned here and reset first in ~Store, so the window is closed before the InstalledStore base
  // and its machine are torn down.
  std::unique_ptr<TForm2> form;
  // Its sleep is replaced for as long as the store lives, so code under test that waits returns at
  // once.
  cSYSCALLSOVERRIDE noWaiting;

  // A null content installs no parameter file at all; the default is kStore.
  explicit Store(const std::string* content = &kStore) : InstalledStore(content ? content->c_str() : nullptr) {
    noWaiting.calls.sleep = [](DWORD) {};
  }
  ~Store() {
    // The destructor body runs before the base class's destructor, so resetting here closes the
    // window while the store's folders still exist.
    form.reset();
    // Clears the database log folder, which is set through a static call and so is shared by every
    // store in the process.
    cSQLITE3::setLogFolder("");
  }
  // Replaces any earlier window; the start-up fields are already filled when this returns, which
  // is when the StartUp tests read them.
  TForm2& open() {
    form = std::make_unique<TForm2>();
    form->Create();
    // PHP counts as installed (a folder of its own, the administrators'),
    // and the check runs the fake interpreter.
    form->PhpFolder = m.root / "php8";
    // Creating the folder lets the install step find PHP present; WithPhp expects its "already
    // exists" box first.
    CreateDirectoryW(AnsiToWide(form->PhpFolder).c_str(), nullptr);
    // The check runs php.exe from beside the test executable with -v; its answer is the second box
    // in WithPhp.
    form->PhpCheckCommand = {ExeDir() + "\\php.exe", {"-v"}};
    return *form;
  }
  // Every file in the install folder other than the parameter file counts, so numbered backups
  // such as marvolen1.xml show up, and so would any stray file.
  std::vector<AnsiString> backups() {
    std::vector<AnsiString> names;
    for (const auto& f : ListFiles(install))
      if (f != "marvolen.xml") names.push_back(f);
    return names;
  }
};

// Collects the box texts in order and checks that each box carried the flags 0x40030, naming the
// text of any that did not; the question box of the administrator test is checked on its own
// instead.
std::vector<AnsiString> Texts(const MessageBoxRecorder& boxes) {
  std::vector<AnsiString> texts;
  for (const auto& b : boxes.shown) {
    texts.push_back(b.text);
    EXPECT_EQ(b.flags, 0x40030u) << b.text;
  }
  return texts;
}

// No box may wait for a person in these tests: boxes nobody asked for are answered OK.
class AnswerEveryBox : public ::testing::EmptyTestEventListener {
  // A fresh override per test, so no answer set in one test reaches the next.
  void OnTestStart(const ::testing::TestInfo&) override {
    everyBox = std::make_unique<cSYSCALLSOVERRIDE>();
    everyBox->calls.messageBox = [](const AnsiString&, const AnsiString&, unsigned) { return IDOK; };
    // Workflows here never meet the real tool that the end-to-end tests run in this prefix meanwhile.
    everyBox->calls.workflowGuardName = L"RondexInstall.Workflow.app-tests";
  }
  // Dropped at the end of each test, so the override never spans two tests.
  void OnTestEnd(const ::testing::TestInfo&) override { everyBox.reset(); }
  std::unique_ptr<cSYSCALLSOVERRIDE> everyBox;
};
// Registers the listener during static initialisation, before any test starts; the comma
// expression only gives the registration a value. Google Test takes ownership of the appended
// listener.
const bool kAnswerEveryBox = (::testing::UnitTest::GetInstance()->listeners().Append(new AnswerEveryBox), true);

}  // namespace

// Each row pairs a GeoLocation value with the store number the KAT field should show: "KAT0123
// Athens" gives 0123, 22 digits give the first 16, "KAT12-B" keeps 12-B, and a missing, empty,
// bare-KAT or space-led value gives nothing.
TEST(StartUp, FieldsComeFromTheRegistryTheParameterFileAndTheCatalog) {
  const struct {
    const char* geo;  // nullptr: no value
    const char* kat;
  } stores[] = {
      {"KAT0123 Athens", "0123"},
      {"1234567890123456789012 x", "1234567890123456"},
      {"KAT12-B", "12-B"},
      {nullptr, ""},
      {"", ""},
      {"KAT Athens", ""},
      {" 0123", ""},
  };
  for (const auto& s : stores) {
    // Drops kStore's last 12 characters, "</Marvolen>\n", so the proxy route and three profiles go
    // inside the root. Profile _1 differs in case and _3 comes after _2, so the AFM field is
    // expected to show _2's 099999999.
    const std::string content =
        kStore.substr(0, kStore.size() - 12) +
        "\t<EsPostUrl>PROXYTAX://127.0.0.3</EsPostUrl>\n"
        "\t<EsProfiles><_1><EsAlias>qm invoice</EsAlias><ESendIssuerAfm>1</ESendIssuerAfm></_1>"
        "<_2><EsAlias>QM INVOICE</EsAlias><ESendIssuerAfm>099999999</ESendIssuerAfm></_2>"
        "<_3><EsAlias>QM INVOICE</EsAlias><ESendIssuerAfm>3</ESendIssuerAfm></_3></EsProfiles>\n"
        "</Marvolen>\n";
    Store store(&content);
    // With no value the key is left unset, as opposed to the empty-string row.
    if (s.geo)
      store.m.registry.SetString(store.m.registry.localMachine(), "SOFTWARE\\Corvanel\\Pelandor", "GeoLocation", s.geo);
    // Created before open, so it records the boxes of start-up itself.
    MessageBoxRecorder boxes;
    TForm2& form = store.open();
    EXPECT_EQ(form.EditKat.Text(), s.kat) << (s.geo ? s.geo : "(none)");
    EXPECT_EQ(form.EditIP.Text(), "127.0.0.3");
    EXPECT_EQ(form.EditAfm.Text(), "099999999");
    EXPECT_EQ(form.Edit1.Text(), "E:\\bodata\\paketo\\php8x64.zip");
    EXPECT_EQ(form.Edit1.ItemCount(), 2);
    EXPECT_TRUE(form.Memo1.Lines().empty());
    // The streamed text is built only when the check fails, so shown[0] is read only when there is
    // a box.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  }
}

TEST(StartUp, DevicesAreListedTrimmedWithoutBlanks) {
  Store store;
  store.env->loadEnvironment();  // makes the catalog
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(AnsiToUtf8(store.env->DbConnections[0].name).c_str(), &db), SQLITE_OK);
  // One padded serial, one plain and one all blanks: the list should trim the first, keep the
  // order and drop the blank row.
  sqlite3_exec(db, "INSERT INTO qmfirstd VALUES (' DAD00000002 ', 1), ('ABC00000001', 1), ('   ', 1)", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
  MessageBoxRecorder boxes;
  TForm2& form = store.open();
  EXPECT_EQ(form.Memo1.Lines(), (std::vector<AnsiString>{"DAD00000002", "ABC00000001"}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(StartUp, AnOtherSchemeOrAnUnreadableFileFillsNothingAndADamagedCatalogIsShownOnce) {
  const std::string other = "<Marvolen><EsPostUrl>proxyweb://127.0.0.3</EsPostUrl></Marvolen>";
  Store store(&other);
  store.m.registry.SetString(store.m.registry.localMachine(), "SOFTWARE\\Corvanel\\Pelandor", "GeoLocation", "KAT7");
  // The folder is made first so the damaged catalog can be written into it.
  CreateDirectoryW(AnsiToWide(store.env->ClientSaveDir).c_str(), nullptr);
  // 3000 bytes of 'x' is no SQLite database; the window must still open and say so in exactly one
  // box.
  WriteFileBytes(store.env->ClientSaveDir + "\\catalog.db3", std::string(3000, 'x'));
  MessageBoxRecorder boxes;
  TForm2& form = store.open();
  // "KAT7" still yields 7, while the proxyweb route leaves the IP field empty.
  EXPECT_EQ(form.EditKat.Text(), "7");
  EXPECT_EQ(form.EditIP.Text(), "");
  EXPECT_NE(form.Handle(), nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "cSQLITE3::prepare Database not initialized");
}

// Each case holds one problem and the only message PrepareTaxSetup should give: the store number
// is checked before the IP, so an empty number wins over the bad IP "127.0". The parent store
// (parent true) skips the IP check, which is why its rows with an empty IP reach the XML errors.
TEST(StoreSetup, ChecksComeInOrderAndLeaveTheFileUntouched) {
  const std::string noModel = "<Marvolen><X/></Marvolen>";
  const std::string noTest = "<Marvolen><Model><TEST7/></Model></Marvolen>";
  const std::string otherRoot = "<Other><Model><TEST/></Model></Other>";
  const std::string broken = "<Marvolen><Model>";
  // A number is refused when empty, zero, negative, not all digits or nine digits long; 12-B,
  // which start-up shows, is refused here too.
  const struct {
    const std::string* file;  // nullptr: no parameter file at all
    const char* kat;
    const char* ip;
    bool parent;
    const char* message;
  } cases[] = {
      {&kStore, "", "127.0.0.1", true, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "0", "127.0.0.1", true, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "-3", "127.0.0.1", true, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "12a", "127.0.0.1", true, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "12-B", "127.0.0.1", true, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "123456789", "127.0.0.1", true, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "123456789", "127.0.0.1", false, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "", "127.0", false, "Δεν ορίσατε αριθμό καταστήματος!"},
      {&kStore, "42", "127.0.0", false, "Δεν συμπληρώσσατε (σωστά) την Backoffice IP!"},
      {&kStore, "42", "127.0.0.1.5", false, "Δεν συμπληρώσσατε (σωστά) την Backoffice IP!"},
      {&kStore, "42", "", false, "Δεν συμπληρώσσατε (σωστά) την Backoffice IP!"},
      {&broken, "42", "127.0.0.1", false, "TForm2::PrepareTaxSetup: No root found in XML"},
      {&otherRoot, "42", "", true, "TForm2::PrepareTaxSetup: No root found in XML"},
      {&noModel, "42", "", true, "Could not find node [MODEL]"},
      {nullptr, "42", "", true, "Could not find node [MODEL]"},
      {&noTest, "42", "", true, "Could not find node [TEST]"},
  };
  for (const auto& c : cases) {
    Store store(c.file);
    TForm2& form = store.open();
    form.EditKat.SetText(c.kat);
    form.EditIP.SetText(c.ip);
    // PrepareTaxSetup reads the snapshot in Fields, not the controls, so it is taken after the
    // fields are set.
    form.Fields = form.FieldsOfWindow();
    // Created after open so only the boxes of PrepareTaxSetup are counted.
    MessageBoxRecorder boxes;
    EXPECT_FALSE(form.PrepareTaxSetup(c.parent)) << c.message;
    EXPECT_EQ(Texts(boxes), std::vector<AnsiString>{c.message}) << c.kat << " " << c.ip;
    // A refused preparation leaves the file byte for byte as it was, or still absent.
    if (c.file) EXPECT_EQ(ReadFileBytes(store.file()), *c.file) << c.message;
    else EXPECT_FALSE(PathExists(store.file()));
    // No backup is made when a check fails.
    EXPECT_TRUE(store.backups().empty());
  }
}

TEST(StoreSetup, ParentAndFranchiseWriteTheirValues) {
  const struct {
    bool parent;
    const char* kat;
    const char* ip;
    const char* s11;
    const char* postUrl;  // nullptr: not written
    const char* ipPort;
  } cases[] = {
      {true, " 0042 ", "127.0.0", "DAD00000042", "proxyweb://", kChainWebProxyHosts},
      {true, "99999999", "", "DAD99999999", "proxyweb://", kChainWebProxyHosts},
      {false, "123", " 127.0.0.9 ", "DAD00000123", nullptr, "127.0.0.9"},
      {false, "7", "a.b.c.d", "DAD00000007", nullptr, "a.b.c.d"},
      {false, "7", "127..0.1", "DAD00000007", nullptr, "127..0.1"},
  };
  for (const auto& c : cases) {
    Store store;
    TForm2& form = store.open();
    form.EditKat.SetText(c.kat);
    form.EditIP.SetText(c.ip);
    form.Fields = form.FieldsOfWindow();
    MessageBoxRecorder boxes;
    ASSERT_TRUE(form.PrepareTaxSetup(c.parent)) << c.kat;
    EXPECT_EQ(Texts(boxes), std::vector<AnsiString>{"Preparation finished!"});
    // marvolen1.xml is the backup taken before the save and holds the file as it stood.
    EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen1.xml"), kStore);
    cPARAMBASE2 saved(store.file(), "Marvolen");
    pugi::xml_node test = saved.Root.child("Model").child("TEST");
    EXPECT_EQ(ParamReadText(test, "S11"), c.s11);
    // The duplicate S11 gets the same value, not just the first.
    EXPECT_STREQ(test.child("S11").next_sibling("S11").text().get(), c.s11);
    // kStore has no EsPostUrl, so after a franchise save it still reads as empty.
    EXPECT_EQ(ParamReadText(saved.Root, "EsPostUrl"), c.postUrl ? AnsiString(c.postUrl) + kChainWebProxyHosts : "");
    EXPECT_EQ(ParamReadText(saved.Root, "MydataIpPort"), c.ipPort);
    EXPECT_STREQ(saved.Root.child("MydataIpPort").next_sibling("MydataIpPort").text().get(), c.ipPort);
  }
}

// A read-only parameter file makes the save fail: PrepareTaxSetup returns false and UpdateTaxSetup
// reports the error too, each in its own box naming the file.
TEST(StoreSetup, ASaveThatFailsSaysWhyAndKeepsTheFile) {
  Store store;
  SetFileAttributesW(AnsiToWide(store.file()).c_str(), FILE_ATTRIBUTE_READONLY);
  TForm2& form = store.open();
  form.EditKat.SetText("5");
  form.Fields = form.FieldsOfWindow();
  MessageBoxRecorder boxes;
  EXPECT_FALSE(form.PrepareTaxSetup(true));
  form.UpdateTaxSetup();
  SetFileAttributesW(AnsiToWide(store.file()).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Texts(boxes), (std::vector<AnsiString>{
                              "TForm2::PrepareTaxSetup: Param file save error: Could not save file " + store.file(),
                              "TForm2::UpdateTaxSetup: Param file save error: Could not save file " + store.file()}));
  // Both failed saves leave the file's content as it was.
  EXPECT_EQ(ReadFileBytes(store.file()), kStore);
}

// UpdateTaxSetup rewrites only the PrinterMap entries whose Key is exactly MARVOLEN1 or
// marvolen_a: XMARVOLEN shows the match is not by substring, and LASER1 and the entry with no Key
// stay as they were.
TEST(PrinterMapUpdate, TheSpoolersOwnEntriesPointAtTheTestDevice) {
  Store store;
  TForm2& form = store.open();
  MessageBoxRecorder boxes;
  form.UpdateTaxSetup();
  EXPECT_EQ(Texts(boxes), std::vector<AnsiString>{"Updates finished. Need restart Marvolen!"});
  cPARAMBASE2 saved(store.file(), "Marvolen");
  std::vector<std::string> keys;
  // eafdss.at throws for any key outside this map, so an entry whose key changed fails the test.
  const std::map<std::string, std::string> eafdss = {
      {"MARVOLEN1", "TEST"}, {"marvolen_a", "TEST"}, {"XMARVOLEN", "KEEP"}, {"LASER1", "KEEP"}, {"", "NOKEY"}};
  for (pugi::xml_node e : saved.Root.child("PrinterMap").children()) {
    // An entry without Key gives a null node whose text reads as empty, hence the "" key.
    std::string key = e.child("Key").text().get();
    keys.push_back(key);
    const bool ours = key == "MARVOLEN1" || key == "marvolen_a";
    EXPECT_EQ(std::string(e.child("Eafdss").text().get()), eafdss.at(key)) << key;
    if (!ours) {
      EXPECT_FALSE(e.child("QrCodeDraw")) << key;
      continue;
    }
    // Eafdss2 is kept as an element but emptied, DEV2 gone.
    EXPECT_TRUE(e.child("Eafdss2")) << key;
    EXPECT_STREQ(e.child("Eafdss2").text().get(), "");
    EXPECT_STREQ(e.child("EafdssFhm").text().get(), "NET1");
    // marvolen_a's QrCodeDraw 7 and MyDataAgentId 5 become 2 and 0.
    EXPECT_STREQ(e.child("QrCodeDraw").text().get(), "2");
    EXPECT_STREQ(e.child("MyDataPost").text().get(), "1");
    EXPECT_STREQ(e.child("MyDataAgentId").text().get(), "0");
    // Missing elements are appended after the existing ones: MARVOLEN1 had only Key and Eafdss2,
    // so MyDataAgentId ends up last, while marvolen_a already had MyDataAgentId in place and gets
    // MyDataPost at the end.
    EXPECT_STREQ(e.last_child().name(), key == "MARVOLEN1" ? "MyDataAgentId" : "MyDataPost");
  }
  // The entries keep their order and none is added or removed.
  EXPECT_EQ(keys, (std::vector<std::string>{"MARVOLEN1", "marvolen_a", "XMARVOLEN", "LASER1", ""}));
  // The fourth entry, LASER1, reached by position rather than by key.
  EXPECT_STREQ(saved.Root.child("PrinterMap")
                   .child("e")
                   .next_sibling()
                   .next_sibling()
                   .next_sibling()
                   .child("Eafdss")
                   .text()
                   .get(),
               "KEEP");

  const std::string noMap = "<Marvolen><Model><TEST/></Model></Marvolen>";
  const std::string emptyMap = "<Marvolen><PrinterMap/></Marvolen>";
  const std::string broken = "<Marvolen><PrinterMap><e><Key>MARVOLEN1</Key></e>";
  // An unreadable file stops at the root, a file without PrinterMap stops at the node, and an
  // empty map saves successfully.
  const std::pair<const std::string*, const char*> others[] = {
      {&broken, "TForm2::UpdateTaxSetup: No root found in XML"},
      {&noMap, "Could not find node [PrinterMap]"},
      {nullptr, "Could not find node [PrinterMap]"},
      {&emptyMap, "Updates finished. Need restart Marvolen!"},
  };
  for (const auto& [content, message] : others) {
    Store other(content);
    TForm2& f = other.open();
    MessageBoxRecorder shown;
    f.UpdateTaxSetup();
    EXPECT_EQ(Texts(shown), std::vector<AnsiString>{message});
    // Only the successful save, the empty map, leaves a backup.
    EXPECT_EQ(other.backups().size(), content == &emptyMap ? 1u : 0u);
    if (content == &broken) {
      EXPECT_EQ(ReadFileBytes(other.file()), broken);
    }
  }
}

namespace {
// Clicks a run button as a technician would and answers the window's messages
// (the worker's boxes among them) until its workflow has ended.
void Press(TForm2& form, const TButton& button) {
  // SendMessageW returns when the click handler does; the loop then pumps messages so the boxes
  // the workflow has the window's thread show can appear.
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  // At most 60000 rounds of up to 10 ms each, roughly ten minutes, so a workflow that never ends
  // cannot hang the suite; Press does not report whether it was still running.
  for (int waits = 0; waits < 60000 && form.WorkflowRunning(); ++waits) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // With no handles this only waits for input to arrive or 10 ms to pass, whichever comes first.
    if (form.WorkflowRunning()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// What the two PHP steps show first in every workflow here.
std::vector<AnsiString> WithPhp(std::vector<AnsiString> rest) {
  // The install step finds the folder open() created, and the check shows the fake interpreter's
  // version output after two line breaks.
  std::vector<AnsiString> all = {"Dir. c:\\php8 already exists!",
                                 "PHP seems to be ok:\r\n\r\nPHP 8.2.12 (cli) (built: Oct 24 2023 21:15:15) (NTS "
                                 "Visual C++ 2019 x64)\nCopyright (c) The PHP Group\nZend Engine v4.2.12, Copyright "
                                 "(c) Zend Technologies\n"};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}
}  // namespace

TEST(Workflows, TheParentStoreRunsTheUpdateOnlyAfterASuccessfulPreparation) {
  // With no store number QM stops at the preparation's refusal; with 12 it goes on to the update.
  for (const char* kat : {"", "12"}) {
    Store store;
    TForm2& form = store.open();
    form.EditKat.SetText(kat);
    MessageBoxRecorder boxes;
    Press(form, form.ButtonMa);
    if (*kat) EXPECT_EQ(Texts(boxes), WithPhp({"Preparation finished!", "Updates finished. Need restart Marvolen!"}));
    else EXPECT_EQ(Texts(boxes), WithPhp({"Δεν ορίσατε αριθμό καταστήματος!"}));
  }
  Store store;
  TForm2& form = store.open();
  // A local HTTP server answering a Nerivox version string, which the check reports as "Nerivox
  // OK:v.2.0.4.5".
  cLOOPBACKHTTP nerivox;
  nerivox.setBody("NerivoxPro v.2.0.4.5");
  // The Nerivox check is pointed at this server's port.
  form.NerivoxPort = nerivox.port();
  form.EditKat.SetText("12");
  form.EditIP.SetText("127.0.0.1");
  MessageBoxRecorder boxes;
  {
    // The Dolvane client library double answering its version.
    TempDir libraries;
    // The double is copied under the name the check loads, and the folder is added to the DLL
    // search path for the length of the click.
    CopyFileW(AnsiToWide(ExeDir() + "\\dolvane_double.dll").c_str(), AnsiToWide(libraries / "dolvaneapi.dll").c_str(),
              FALSE);
    SetDllDirectoryW(AnsiToWide(libraries.path()).c_str());
    SetEnvironmentVariableA("RONDEX_DOLVANE_VERSION", "5.0.4.2");
    Press(form, form.ButtonFraPre);
    // Both are undone before the folder goes at the end of the block, so the later clicks load no
    // library.
    SetEnvironmentVariableA("RONDEX_DOLVANE_VERSION", nullptr);
    SetDllDirectoryW(nullptr);
  }
  EXPECT_EQ(Texts(boxes), WithPhp({"Nerivox OK:v.2.0.4.5", "Dolvane version o.k.", "Preparation finished!"}));
  boxes.shown.clear();
  // Without the library the check says so and the workflow goes on.
  Press(form, form.ButtonFreSetup);
  EXPECT_EQ(Texts(boxes), WithPhp({"Nerivox OK:v.2.0.4.5", "LoadLibrary() failed, error 126", "Preparation finished!",
                                   "Updates finished. Need restart Marvolen!"}));
  // One backup from FRA prepare plus two from FRA Setup's preparation and update makes three.
  EXPECT_EQ(store.backups().size(), 3u);

  // Without a store number the preparation fails, and the printer map is left alone.
  form.EditKat.SetText("");
  boxes.shown.clear();
  Press(form, form.ButtonFreSetup);
  EXPECT_EQ(Texts(boxes),
            WithPhp({"Nerivox OK:v.2.0.4.5", "LoadLibrary() failed, error 126", "Δεν ορίσατε αριθμό καταστήματος!"}));
  // Still three: the refused preparation wrote nothing and the update did not run.
  EXPECT_EQ(store.backups().size(), 3u);
}

TEST(Workflows, TheWorkersBoxesAreShownByTheWindowsThreadWhileTheRunButtonsAreDisabled) {
  Store store;
  TForm2& form = store.open();
  form.EditKat.SetText("12");
  std::vector<DWORD> threads;
  std::vector<bool> enabled;
  {
    cSYSCALLSOVERRIDE boxes;
    // Records, for every box, the thread that shows it and whether each of the five command
    // buttons is enabled at that moment.
    boxes.calls.messageBox = [&](const AnsiString&, const AnsiString&, unsigned) {
      threads.push_back(GetCurrentThreadId());
      for (const TButton* b : {&form.ButtonMa, &form.ButtonFraPre, &form.ButtonFreSetup, &form.Button1, &form.Button2})
        enabled.push_back(IsWindowEnabled(b->Handle()) != FALSE);
      return IDOK;
    };
    Press(form, form.ButtonMa);
  }
  // The QM workflow shows four boxes, all on the test's thread, which owns the window.
  EXPECT_EQ(threads, std::vector<DWORD>(4, GetCurrentThreadId()));
  // Twenty entries, four boxes times five buttons, all disabled.
  EXPECT_EQ(enabled, std::vector<bool>(4 * 5, false));
  // The buttons come back once the workflow has ended.
  EXPECT_TRUE(IsWindowEnabled(form.ButtonMa.Handle()));
  EXPECT_TRUE(IsWindowEnabled(form.Button2.Handle()));
  std::vector<std::string> outcomes;
  for (const sSTEPRECORD& step : form.LastWorkflow().steps)
    outcomes.push_back(step.name + " " + OutcomeName(step.outcome));
  EXPECT_EQ(outcomes,
            (std::vector<std::string>{"InstallPhp8 ok", "CheckPhp8 ok", "PrepareTaxSetup ok", "UpdateTaxSetup ok"}));
  // The workflow carries the name of the button's caption.
  EXPECT_EQ(form.LastWorkflow().name, "QM μητρική");
}

namespace {
// Stands in for the technician in the file dialog: types the path and presses
// Open. Gives up when no dialog of this thread shows within a bounded wait.
class cFILEDIALOGANSWER {
 public:
  // Starts the worker at once; it must exist before the click, because the click does not return
  // while the modal dialog is open.
  cFILEDIALOGANSWER(DWORD thread, std::wstring path)
      : worker([this, thread, path] {
          // Polls every 10 ms, up to 1000 times, so it gives up after about ten seconds.
          for (int tries = 0; tries < 1000 && !answered; ++tries) {
            HWND dialog = FindDialog(thread);
            if (dialog) {
              // Wine's dialog names the file field edt1, Windows' cmb13.
              HWND field = GetDlgItem(dialog, 0x480);
              if (!field) field = GetDlgItem(dialog, 0x47C);
              if (field) {
                // The path goes straight into the field; the dialog's own thread handles the
                // message.
                SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
                // Posted, so the worker does not wait for the dialog to close; the dialog takes it
                // as pressing Open.
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                answered = true;
                return;
              }
            }
            Sleep(10);
          }
        }) {}
  // Joins the worker, so leaving the scope waits until the dialog was answered or the polling ran
  // out.
  ~cFILEDIALOGANSWER() { worker.join(); }
  // Set by the worker once the path has been sent; its loop ends on it.
  std::atomic<bool> answered{false};

 private:
  // Stops the enumeration by returning FALSE at the first visible window of the standard dialog
  // class #32770 and hands it back through out.
  static BOOL CALLBACK TakeDialog(HWND wnd, LPARAM out) {
    // Sixteen characters hold "#32770" and its terminator; a longer class name is cut and so never
    // matches.
    wchar_t cls[16] = {0};
    GetClassNameW(wnd, cls, 16);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(wnd)) return TRUE;
    *reinterpret_cast<HWND*>(out) = wnd;
    return FALSE;
  }
  static HWND FindDialog(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, TakeDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }
  std::thread worker;
};
}  // namespace

TEST(ArchiveChoice, TheDialogFillsTheFieldAndLeavesTheCurrentFolder) {
  Store store;
  TForm2& form = store.open();
  // The second item is the archive in the program folder.
  form.Edit1.SetItemIndex(1);
  EXPECT_EQ(form.Edit1.Text(), WithTrailingBackslash(store.env->ProgramDir) + "php8x64.zip");

  TempDir elsewhere;
  const AnsiString archive = elsewhere / "php.zip";
  // A file at the path typed into the dialog; its content is not checked here.
  WriteFileBytes(archive, "PK");
  wchar_t before[MAX_PATH] = {0};
  // A file dialog can move the process's current directory, so it is compared before and after.
  GetCurrentDirectoryW(MAX_PATH, before);
  {
    cFILEDIALOGANSWER technician(GetCurrentThreadId(), AnsiToWide(archive));
    // Returns only after the dialog, answered by the helper, has closed; the helper is joined at
    // the block's end.
    SendMessageW(form.Button2.Handle(), BM_CLICK, 0, 0);
  }
  wchar_t after[MAX_PATH] = {0};
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::wstring(after), std::wstring(before));
  // The chosen path lands in the archive field as typed.
  EXPECT_EQ(form.Edit1.Text(), archive);
}

namespace {
// A child's rectangle in its parent's client area.
RECT InParent(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  // Maps both corners from screen coordinates (nullptr) to the parent's client area.
  MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}
AnsiString WindowTextOf(HWND wnd) {
  wchar_t text[256] = {0};
  // At most 255 characters are read; a longer caption is cut.
  GetWindowTextW(wnd, text, 255);
  return WideToAnsi(text);
}
bool IsBold(HWND wnd) {
  LOGFONTW font = {};
  // A control without its own font returns no handle, GetObjectW then fills nothing and the zeroed
  // weight reads as not bold.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfWeight >= FW_BOLD;
}
}  // namespace

TEST(Window, ControlsSitWhereTheLayoutPutsThemInTabOrder) {
  Store store;
  TForm2& form = store.open();
  // The controls are children of the page's sheet, so positions are taken in its client area.
  HWND page = form.PageControl1.Sheet();
  // Group box children are given as the group box's offset plus their own, e.g. the QM button at 8
  // + 16 = 24 across and 208 + 24 = 232 down in the page; only the three run buttons are bold.
  const struct {
    int id;
    int left, top, width, height;  // 96-DPI pixels in the page; width or height 0: set by the system
    const char* text;              // nullptr: not checked
    bool bold;
  } controls[] = {
      {IDC_LABEL_PHPZIP, 8, 16, 0, 0, "PHP zip", false},
      {IDC_LABEL_KAT, 312, 16, 0, 0, "Αρ , καταστήματος", false},
      {IDC_LABEL_IP, 312, 72, 0, 0, "Backoffice IP (μόνο για Franchise)", false},
      {IDC_LABEL_AFM, 312, 128, 0, 0, "ΑΦΜ (Franchise)", false},
      {IDC_LABEL_DEVICES, 8, 72, 0, 0, "ΕΑΦΔΣΣ (Franchise)", false},
      {IDC_EDIT1, 8, 32, 241, 0, nullptr, false},
      {IDC_BUTTON2, 248, 28, 25, 25, "...", false},
      {IDC_EDITKAT, 312, 32, 121, 21, nullptr, false},
      {IDC_EDITIP, 312, 88, 121, 21, nullptr, false},
      {IDC_EDITAFM, 312, 144, 121, 21, nullptr, false},
      {IDC_MEMO1, 8, 88, 185, 97, nullptr, false},
      {IDC_GROUPBOX1, 8, 208, 521, 65, "Run", false},
      {IDC_BUTTONMA, 8 + 16, 208 + 24, 105, 25, "QM μητρική", true},
      {IDC_BUTTONFRAPRE, 8 + 136, 208 + 24, 105, 25, "FRA ετοιμασία", true},
      {IDC_BUTTONFRESETUP, 8 + 256, 208 + 24, 105, 25, "FRA Setup", true},
      {IDC_BUTTON1, 8 + 472, 208 + 24, 35, 25, "MyF", false},
  };
  for (const auto& c : controls) {
    HWND wnd = GetDlgItem(page, c.id);
    ASSERT_NE(wnd, nullptr) << c.id;
    const RECT r = InParent(wnd);
    // ScalePixels turns the 96-DPI values into the current DPI, so the test holds at any scaling.
    EXPECT_EQ(r.left, ScalePixels(c.left)) << c.id;
    EXPECT_EQ(r.top, ScalePixels(c.top)) << c.id;
    if (c.width) {
      EXPECT_EQ(r.right - r.left, ScalePixels(c.width)) << c.id;
    }
    if (c.height) {
      EXPECT_EQ(r.bottom - r.top, ScalePixels(c.height)) << c.id;
    }
    if (c.text) {
      EXPECT_EQ(WindowTextOf(wnd), c.text) << c.id;
    }
    EXPECT_EQ(IsBold(wnd), c.bold) << c.id;
  }

  // The page control fills the client area above the status bar; the border is fixed.
  RECT client;
  GetClientRect(form.Handle(), &client);
  // 545 by 338 client pixels; the page control is 19 shorter (338 - 319), the room the status bar
  // takes.
  EXPECT_EQ(client.right, ScalePixels(545));
  EXPECT_EQ(client.bottom, ScalePixels(338));
  const RECT pages = InParent(form.PageControl1.Handle());
  EXPECT_EQ(pages.right - pages.left, ScalePixels(545));
  EXPECT_EQ(pages.bottom - pages.top, ScalePixels(319));
  EXPECT_EQ(GetWindowLongW(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(WindowTextOf(form.Handle()), "Rondex install");

  std::vector<int> order;
  // Follows the tab order from the "..." button; the bound of 12 stops the walk if it never comes
  // back to its start.
  HWND at = GetDlgItem(page, IDC_BUTTON2);
  for (int i = 0; i < 12 && at; ++i) {
    order.push_back(GetDlgCtrlID(at));
    at = GetNextDlgTabItem(page, at, FALSE);
    if (at == GetDlgItem(page, IDC_BUTTON2)) break;
  }
  // The ten controls wrap from the archive field back to "...".
  EXPECT_EQ(order, (std::vector<int>{IDC_BUTTON2, IDC_EDITKAT, IDC_EDITIP, IDC_BUTTONMA, IDC_BUTTONFRAPRE,
                                     IDC_BUTTONFRESETUP, IDC_BUTTON1, IDC_EDITAFM, IDC_MEMO1, IDC_EDIT1}));

  // One menu, File, with a single item, Exit, carrying IDM_EXIT1.
  HMENU menu = GetMenu(form.Handle());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  wchar_t item[32] = {0};
  GetMenuStringW(menu, 0, item, 31, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(item), L"File");
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_EQ(GetMenuItemCount(file), 1);
  EXPECT_EQ(GetMenuItemID(file, 0), static_cast<UINT>(IDM_EXIT1));
  GetMenuStringW(file, 0, item, 31, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(item), L"Exit");
}

TEST(StartUp, AProxyTaxRouteFillsTheIpWithAtMost128Characters) {
  // 130 characters, two more than the field keeps.
  const std::string longHost(130, 'h');
  // The scheme is matched without regard to case; any other scheme leaves the field empty.
  const std::pair<std::string, std::string> routes[] = {
      {"ProxyTax://127.0.0.5", "127.0.0.5"},
      {"proxytax://" + longHost, longHost.substr(0, 128)},
      {"proxyweb://127.0.0.5", ""},
      {"http://127.0.0.5", ""},
  };
  for (const auto& [url, ip] : routes) {
    const std::string content = "<Marvolen><EsPostUrl>" + url + "</EsPostUrl></Marvolen>";
    Store store(&content);
    TForm2& form = store.open();
    EXPECT_EQ(form.EditIP.Text(), ip) << url;
  }
}

namespace {
// Watches for a dialog of the thread (the file dialog of "..."), counts it and
// cancels it, so that a command that should have been refused cannot hang the test.
class cDIALOGWATCH {
 public:
  // Each visible dialog of the thread that is not a box is counted once and cancelled; the poll
  // runs every 5 ms until the destructor sets stop, or for 100000 rounds.
  explicit cDIALOGWATCH(DWORD thread)
      : worker([this, thread] {
          HWND cancelled = nullptr;
          for (int tries = 0; tries < 100000 && !stop; ++tries) {
            HWND dialog = nullptr;
            EnumThreadWindows(thread, TakeFileDialog, reinterpret_cast<LPARAM>(&dialog));
            // A dialog still closing after its cancel is the same dialog.
            if (dialog && dialog != cancelled) {
              // Counted before the cancel is posted, so by the time the dialog has closed the
              // count already includes it.
              ++seen;
              cancelled = dialog;
              PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            Sleep(5);
          }
        }) {}
  ~cDIALOGWATCH() {
    // Stop first, then join, so the destructor waits at most about one 5 ms sleep.
    stop = true;
    worker.join();
  }
  // Written by the worker and read by the test's thread, hence atomic.
  std::atomic<int> seen{0};

 private:
  // A dialog that is not a message box: a box has its text in the child 0xFFFF.
  static BOOL CALLBACK TakeFileDialog(HWND wnd, LPARAM out) {
    wchar_t cls[16] = {0};
    GetClassNameW(wnd, cls, 16);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(wnd) || GetDlgItem(wnd, 0xFFFF)) return TRUE;
    *reinterpret_cast<HWND*>(out) = wnd;
    return FALSE;
  }
  std::atomic<bool> stop{false};
  std::thread worker;
};
}  // namespace

TEST(Workflows, NothingButClosingActsWhileAWorkflowRunsAndTheFocusComesBack) {
  Store store;
  TForm2& form = store.open();
  form.EditKat.SetText("12");
  const HWND window = form.Handle();
  struct Command {
    const char* name;
    std::function<void()> send;
  };
  // Two ways to each command: a WM_COMMAND straight to the window, which reaches its handler even
  // while the buttons are disabled, and a BM_CLICK on the button.
  const auto command = [window](int id) { return [window, id] { SendMessageW(window, WM_COMMAND, id, 0); }; };
  const auto click = [](const TButton& b) { return [&b] { SendMessageW(b.Handle(), BM_CLICK, 0, 0); }; };
  const Command commands[] = {
      {"WM_COMMAND ...", command(IDC_BUTTON2)},
      {"BM_CLICK ...", click(form.Button2)},
      {"WM_COMMAND QM", command(IDC_BUTTONMA)},
      {"BM_CLICK QM", click(form.ButtonMa)},
      {"WM_COMMAND FRA prepare", command(IDC_BUTTONFRAPRE)},
      {"BM_CLICK FRA Setup", click(form.ButtonFreSetup)},
      {"WM_COMMAND MyF", command(IDC_BUTTON1)},
      {"BM_CLICK MyF", click(form.Button1)},
  };
  // Watches for any file dialog on this thread during the workflow and after it.
  cDIALOGWATCH dialogs(GetCurrentThreadId());
  std::vector<AnsiString> shown;
  // Focus is put on the QM button before the run, so the check after it shows focus returned
  // there.
  SetFocus(form.ButtonMa.Handle());
  {
    cSYSCALLSOVERRIDE boxes;
    boxes.calls.messageBox = [&](const AnsiString& text, const AnsiString&, unsigned) {
      // All eight commands are sent at the first box, once, while the workflow is running; none
      // may open a dialog or start a second workflow.
      if (shown.empty())
        for (const Command& c : commands) c.send();
      shown.push_back(text);
      return IDOK;
    };
    Press(form, form.ButtonMa);
  }
  EXPECT_EQ(dialogs.seen, 0) << "the file dialog opened while a workflow ran";
  EXPECT_EQ(shown, WithPhp({"Preparation finished!", "Updates finished. Need restart Marvolen!"}));
  // Four steps and two backups: the single QM run, with no second one started.
  EXPECT_EQ(form.LastWorkflow().steps.size(), 4u);
  EXPECT_EQ(store.backups().size(), 2u);
  EXPECT_EQ(GetFocus(), form.ButtonMa.Handle());
  // Once the workflow has ended, "..." works again.
  SendMessageW(window, WM_COMMAND, IDC_BUTTON2, 0);
  EXPECT_EQ(dialogs.seen, 1);
}

TEST(Workflows, TheStepsReadTheFieldsAsTheyWereAtTheClick) {
  Store store;
  TForm2& form = store.open();
  // The padded number is what the click snapshots.
  form.EditKat.SetText(" 12 ");
  {
    cSYSCALLSOVERRIDE boxes;
    boxes.calls.messageBox = [&](const AnsiString&, const AnsiString&, unsigned) {
      // The technician types while the first box waits.
      form.EditKat.SetText("99");
      return IDOK;
    };
    Press(form, form.ButtonMa);
  }
  cPARAMBASE2 saved(store.file(), "Marvolen");
  // The trimmed 12 is saved, not the 99 typed during the run.
  EXPECT_EQ(ParamReadText(saved.Root.child("Model").child("TEST"), "S11"), "DAD00000012");
  // The typed text stays in the field.
  EXPECT_EQ(form.EditKat.Text(), "99");
}

TEST(Workflows, AnotherRunHoldingTheComputerLeavesEverythingAsItWas) {
  Store store;
  TForm2& form = store.open();
  form.EditKat.SetText("12");
  // Another run of the tool (a thread here: the guard is held by threads) holds the computer.
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Holds the guard until done is set, at most a minute; taken tells the test's thread it is held.
  std::thread other([&] {
    cWORKFLOWGUARD guard;
    EXPECT_EQ(guard.Acquire(), eGUARDRESULT::kHeld);
    SetEvent(taken);
    WaitForSingleObject(done, 60000);
  });
  // Press starts only once the guard is surely held.
  WaitForSingleObject(taken, 60000);
  {
    MessageBoxRecorder boxes;
    Press(form, form.ButtonMa);
    // One box, the other-run message, and nothing else.
    EXPECT_EQ(Texts(boxes), std::vector<AnsiString>{kAnotherRunText});
  }
  EXPECT_FALSE(form.WorkflowRunning());
  // No step is recorded, so nothing ran.
  EXPECT_TRUE(form.LastWorkflow().steps.empty());
  EXPECT_EQ(ReadFileBytes(store.file()), kStore);
  EXPECT_TRUE(store.backups().empty());
  // Lets the other thread return, ending its guard's scope.
  SetEvent(done);
  other.join();
  CloseHandle(taken);
  CloseHandle(done);
  // Free again: the workflow runs.
  MessageBoxRecorder boxes;
  Press(form, form.ButtonMa);
  EXPECT_EQ(Texts(boxes), WithPhp({"Preparation finished!", "Updates finished. Need restart Marvolen!"}));
}

// Without an administrator's rights every step would end on "access denied":
// the click offers the restart through the suite's master program first, and
// No runs nothing.
TEST(Workflows, WithoutAnAdministratorsRightsAClickOffersTheRestartAndRunsNothing) {
  Store store;
  TForm2& form = store.open();
  // Set after open, so the window is up and the click is what meets the missing rights.
  store.env->IsAdmin = false;
  const AnsiString question =
      "The steps of \"QM μητρική\" need an administrator, and Rondex install runs without one.\r\n"
      "Restart as Administrator?\r\nYES restart, NO run nothing\r\n(Please wait up to 60 seconds for restart)";
  // Clicked twice, so a refusal leaves the window ready to ask again.
  for (int click = 0; click < 2; ++click) {
    // Answers the question No.
    MessageBoxRecorder boxes({IDNO});
    Press(form, form.ButtonMa);
    ASSERT_EQ(boxes.shown.size(), 1u) << click;
    EXPECT_EQ(boxes.shown[0].text, question);
    EXPECT_EQ(boxes.shown[0].flags, static_cast<unsigned>(MB_ICONQUESTION | MB_YESNO));
    // No posts no quit message.
    EXPECT_FALSE(TakeQuitMessage());
  }
  EXPECT_TRUE(form.LastWorkflow().steps.empty());
  EXPECT_EQ(ReadFileBytes(store.file()), kStore);
  EXPECT_TRUE(store.backups().empty());

  // Yes takes the folder offer's way (RestartAsAdministrator), whose restart
  // through the master program is tested with that offer. Started from the
  // window's thread in this test program, the shell's start of the master
  // program once did not come back under Wine, and the suite ran into its limit.
}

TEST(Workflows, WindowsEndingTheSessionDuringAnyStepLetsItFinishAndSkipsTheRest) {
  const char* const steps[] = {"InstallPhp8",  "CheckPhp8",       "CheckNerivox",
                               "CheckDolvane", "PrepareTaxSetup", "UpdateTaxSetup"};
  // Without the Dolvane library its check fails; every other step succeeds.
  const char* const normally[] = {"ok", "ok", "ok", "failed", "ok", "ok"};
  // One server for all six runs.
  cLOOPBACKHTTP nerivox;
  nerivox.setBody("NerivoxPro v.2.0.4.5");
  for (size_t during = 1; during <= 6; ++during) {  // Windows asks during the box of this step
    Store store;
    TForm2& form = store.open();
    form.NerivoxPort = nerivox.port();
    form.EditKat.SetText("12");
    form.EditIP.SetText("127.0.0.1");
    // -1 until the query is sent, so a query never sent is told apart from TRUE and FALSE.
    LRESULT query = -1;
    bool endedFirst = false;
    size_t shown = 0;
    {
      cSYSCALLSOVERRIDE boxes;
      boxes.calls.messageBox = [&](const AnsiString&, const AnsiString&, unsigned) {
        // Box number during belongs to step number during, since each step of FRA Setup here shows
        // one box.
        if (++shown == during) {
          // Both messages go to the window from inside the box callback, as Windows would send
          // them while a box is up.
          query = SendMessageW(form.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
          SendMessageW(form.Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
          // WM_ENDSESSION returns only once the workflow has ended.
          endedFirst = !form.WorkflowRunning();
        }
        return IDOK;
      };
      Press(form, form.ButtonFreSetup);
    }
    EXPECT_EQ(query, FALSE) << during;
    EXPECT_TRUE(endedFirst) << during;
    EXPECT_EQ(shown, during) << "no box is shown once the session ends";
    std::vector<std::string> outcomes, expected;
    for (const sSTEPRECORD& step : form.LastWorkflow().steps)
      outcomes.push_back(step.name + " " + OutcomeName(step.outcome));
    for (size_t i = 0; i < 6; ++i)
      expected.push_back(std::string(steps[i]) + " " + (i < during ? normally[i] : "skipped"));
    EXPECT_EQ(outcomes, expected) << during;
    // The saves that ran are whole, each with its backup; the summary is in the logbook.
    EXPECT_EQ(store.backups().size(), during >= 6 ? 2u : during == 5 ? 1u : 0u) << during;
    cPARAMBASE2 saved(store.file(), "Marvolen");
    // The file still parses, so no save was cut off.
    EXPECT_TRUE(saved.Root) << during;
    // The workflow's summary line is written to the day's xlog file even when the session ends.
    EXPECT_NE(ReadDailyFiles(store.env->DataDir, "xlog").find("Workflow FRA Setup: "), std::string::npos) << during;
  }
}

namespace {

// Runs a workflow of the command line's on the test's thread, as the unattended run does.
sWORKFLOWRECORD RunNamed(TForm2& form, const char* word, bool check) {
  // The steps read Fields, so the snapshot a click would take is taken here.
  form.CheckOnly = check;
  form.Fields = form.FieldsOfWindow();
  // WorkflowNamed maps a command-line word such as QM or RESTORE to its workflow.
  return form.RunWorkflow(*WorkflowNamed(word));
}

const sSTEPRECORD& Step(const sWORKFLOWRECORD& record, const char* name) {
  for (const sSTEPRECORD& step : record.steps)
    if (step.name == name) return step;
  // A default record returned when the name is missing, after the failure is recorded, so callers
  // can still read its fields.
  static const sSTEPRECORD none;
  ADD_FAILURE() << "no step " << name;
  return none;
}

std::string Diff(const std::string& before, const std::string& after) {
  // The a/ and b/ labels match those in the diffs the steps record, so the texts can be compared
  // whole.
  return UnifiedDiff(before, after, "a/marvolen.xml", "b/marvolen.xml");
}

}  // namespace

TEST(CheckRun, ChangesNothingAndShowsTheDifferenceTheRunThenMakes) {
  Store store;
  TForm2& form = store.open();
  form.EditKat.SetText("12");
  MessageBoxRecorder boxes;
  // Check only: the steps say what they would do and write nothing.
  const sWORKFLOWRECORD checked = RunNamed(form, "QM", true);
  EXPECT_TRUE(checked.Succeeded()) << checked.Summary();
  EXPECT_EQ(ReadFileBytes(store.file()), kStore);
  EXPECT_EQ(store.backups(), std::vector<AnsiString>{});
  const std::vector<AnsiString> said = Texts(boxes);
  // Four boxes: PHP install, PHP check, then one per XML step.
  ASSERT_EQ(said.size(), 4u) << checked.Summary();
  EXPECT_EQ(said[0], form.PhpFolder + " exists: nothing to do");
  // rfind from position 0 tests for a prefix.
  EXPECT_EQ(said[2].rfind("Would change marvolen.xml: ", 0), 0u) << said[2];
  EXPECT_EQ(said[3].rfind("Would change marvolen.xml: ", 0), 0u) << said[3];
  EXPECT_FALSE(Step(checked, "InstallPhp8").changed);
  EXPECT_FALSE(Step(checked, "CheckPhp8").changed);

  // The real run makes exactly the differences the check showed, and says it changed the file.
  const sWORKFLOWRECORD real = RunNamed(form, "QM", false);
  ASSERT_TRUE(real.Succeeded()) << real.Summary();
  // The real run backs up the file before each save: marvolen1.xml holds it before the
  // preparation, marvolen2.xml before the update.
  const std::string before = ReadFileBytes(store.install + "\\marvolen1.xml");
  const std::string prepared = ReadFileBytes(store.install + "\\marvolen2.xml");
  const std::string updated = ReadFileBytes(store.file());
  EXPECT_EQ(before, kStore);
  for (const auto& [name, diff] : {std::pair<const char*, std::string>{"PrepareTaxSetup", Diff(before, prepared)},
                                   {"UpdateTaxSetup", Diff(prepared, updated)}}) {
    EXPECT_FALSE(diff.empty()) << name;
    // The check and the real run record the same diff.
    EXPECT_EQ(Step(checked, name).diff, diff) << name;
    EXPECT_EQ(Step(real, name).diff, diff) << name;
    EXPECT_TRUE(Step(checked, name).changed) << name;
    EXPECT_TRUE(Step(real, name).changed) << name;
  }

  // On a prepared store the same run writes (numbered backups and all) and changes nothing.
  const sWORKFLOWRECORD again = RunNamed(form, "QM", false);
  EXPECT_EQ(ReadFileBytes(store.file()), updated);
  for (const char* name : {"InstallPhp8", "PrepareTaxSetup", "UpdateTaxSetup"}) {
    EXPECT_FALSE(Step(again, name).changed) << name;
    EXPECT_EQ(Step(again, name).diff, "") << name;
  }
  EXPECT_NE(again.Summary().find("PrepareTaxSetup ok unchanged "), AnsiString::npos) << again.Summary();
  EXPECT_FALSE(again.Changed());
  boxes.shown.clear();
  // A check on the finished file shows "No change" for both XML steps.
  RunNamed(form, "QM", true);
  const std::vector<AnsiString> none = Texts(boxes);
  ASSERT_EQ(none.size(), 4u);
  EXPECT_EQ(none[2], "No change");
  EXPECT_EQ(none[3], "No change");
}

TEST(Restore, PutsBackTheFileOfBeforeTheRunAndIsItselfUndoneByTheNext) {
  Store store;
  TForm2& form = store.open();
  form.EditKat.SetText("12");
  MessageBoxRecorder boxes;
  // Leaves marvolen1.xml (the file before the run) and marvolen2.xml (after the preparation).
  ASSERT_TRUE(RunNamed(form, "QM", false).Succeeded());
  const std::string afterRun = ReadFileBytes(store.file());

  // A preview changes nothing and shows the difference.
  boxes.shown.clear();
  // Backup number 1 names marvolen1.xml, the file from before the run.
  form.BackupNumber = 1;
  const sWORKFLOWRECORD preview = RunNamed(form, "RESTORE", true);
  EXPECT_TRUE(preview.Succeeded()) << preview.Summary();
  EXPECT_EQ(ReadFileBytes(store.file()), afterRun);
  // Still the two backups of the run; a preview makes none.
  EXPECT_EQ(store.backups().size(), 2u);
  EXPECT_EQ(Texts(boxes)[0], "Would put back marvolen1.xml");
  EXPECT_EQ(Step(preview, "RestoreBackup").diff, Diff(afterRun, kStore));

  const sWORKFLOWRECORD restored = RunNamed(form, "RESTORE", false);
  EXPECT_TRUE(restored.Succeeded()) << restored.Summary();
  EXPECT_TRUE(restored.Changed());
  EXPECT_EQ(form.RestoredBackup, "marvolen1.xml");
  EXPECT_EQ(ReadFileBytes(store.file()), kStore);
  // Before putting back, the current file is saved under the next number, 3.
  EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen3.xml"), afterRun);

  // The newest backup is the file the restore replaced: restoring it undoes the restore.
  form.BackupNumber = 0;
  ASSERT_TRUE(RunNamed(form, "RESTORE", false).Succeeded());
  EXPECT_EQ(form.RestoredBackup, "marvolen3.xml");
  EXPECT_EQ(ReadFileBytes(store.file()), afterRun);
}

// The newest backup is the file with the highest number, by its own name:
// "marvolen0007.xml" counts 7, as the numbering reads it.
TEST(Restore, TheNewestIsTheFileWithTheHighestNumberUnderItsOwnName) {
  Store store;
  const std::string seven = "<?xml version=\"1.0\"?>\n<Marvolen>\n\t<A>seven</A>\n</Marvolen>\n";
  // 0007 reads as 7, above 3, so it is the newest; the restore then backs up the current file as 7
  // + 1 = 8.
  WriteFileBytes(store.install + "\\marvolen0007.xml", seven);
  WriteFileBytes(store.install + "\\marvolen3.xml", "<?xml version=\"1.0\"?>\n<Marvolen/>\n");
  TForm2& form = store.open();
  MessageBoxRecorder boxes;
  form.BackupNumber = 0;
  ASSERT_TRUE(RunNamed(form, "RESTORE", false).Succeeded()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
  EXPECT_EQ(form.RestoredBackup, "marvolen0007.xml");
  EXPECT_EQ(ReadFileBytes(store.file()), seven);
  EXPECT_EQ(ReadFileBytes(store.install + "\\marvolen8.xml"), kStore);
}

TEST(Restore, AMissingOrDamagedBackupOrALockedFileIsRefusedAndNothingIsTouched) {
  // What the store's programs would not load again: nested past the bound, two roots.
  std::string deep = "<Marvolen>";
  // 100,000 nested elements, far past the 64 levels the message names.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  deep += "</Marvolen>";
  const struct {
    const char* name;
    long number;
    const char* backup;  // marvolen5.xml's content; null: none
    bool lock;           // the parameter file held open by another program
    const char* said;
  } cases[] = {
      {"no backup at all", 0, nullptr, false, "There is no numbered backup of "},
      {"a number whose file is missing", 99999, "<Marvolen/>", false, "marvolen99999.xml cannot be read"},
      {"a backup that is not XML", 5, "<Marvolen><A>cut", false, "marvolen5.xml is not well-formed XML"},
      {"the newest backup not XML", 0, "not xml at all", false, "marvolen5.xml is not well-formed XML"},
      {"another file's XML", 5, "<?xml version=\"1.0\"?><Other/>", false, "is not a parameter file"},
      {"a backup nested 100,000 deep", 5, deep.c_str(), false, "nests deeper than 64 levels"},
      {"two roots", 5, "<?xml version=\"1.0\"?><Marvolen>\n</Marvolen><Marvolen/>", false,
       "marvolen5.xml is not well-formed XML (2 root elements)"},
      {"a code page it cannot read", 5, "<?xml version=\"1.0\" encoding=\"koi8-r\"?><Marvolen/>", false,
       "declares encoding \"koi8-r\""},
      {"a locked parameter file", 5, "<?xml version=\"1.0\"?>\n<Marvolen/>\n", true, "Param file save error"},
  };
  for (const auto& c : cases) {
    Store store;
    if (c.backup) WriteFileBytes(store.install + "\\marvolen5.xml", c.backup);
    TForm2& form = store.open();
    // The folder's files before the run, to show no backup was added.
    const std::vector<AnsiString> files = ListFiles(store.install);
    HANDLE held =
        c.lock ? CreateFileW(AnsiToWide(store.file()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
               : INVALID_HANDLE_VALUE;
    MessageBoxRecorder boxes;
    // 0 means the newest backup, so "no backup at all" finds none and "the newest backup not XML"
    // picks marvolen5.xml.
    form.BackupNumber = c.number;
    const sWORKFLOWRECORD record = RunNamed(form, "RESTORE", false);
    // Closed right after the run, before any ASSERT can leave the loop with the file still held.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_FALSE(record.Succeeded()) << c.name;
    EXPECT_FALSE(record.Changed()) << c.name;
    // Exactly one box, whose text contains the case's reason.
    ASSERT_EQ(Texts(boxes).size(), 1u) << c.name;
    EXPECT_NE(Texts(boxes)[0].find(c.said), AnsiString::npos) << c.name << ": " << Texts(boxes)[0];
    EXPECT_EQ(ReadFileBytes(store.file()), kStore) << c.name;
    EXPECT_EQ(ListFiles(store.install), files) << c.name;
  }
}
