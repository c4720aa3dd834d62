/*
 * Tests the section loaders one at a time, each fed a root parsed by the EnvDocument fixture,
 * along with the helpers they rely on. These include command-line splitting, alert-port parsing
 * and post-URL routing. They also include device models and their environment variables, TCP
 * security, clusters, proxies, printer maps with their carry-over and dump, and e-send and
 * e-invoice profiles. Loaders are called directly, so where one section's result depends on
 * another, the test sets that up first.
 */
#include <gtest/gtest.h>

#include "environment/sections/command_line.h"
#include "tests/common/env_fixture.h"

using namespace rxtest;

using Sections = EnvDocument;

// Blanks and tabs separate words. A quote opens a quoted word only at a word's start, so a"b stays
// plain. Inside a quoted word, a quote ends it only before a blank or the end: "say "hi"now" is
// one word, while "say "hi" now" ends after hi. An empty pair gives an empty word, an unclosed
// quote runs to the end, and the return value is the word count.
TEST(CommandLine, QuotedAndPlainWords) {
  const struct {
    const char* line;
    std::vector<AnsiString> words;
  } cases[] = {
      {"  ZURAVEZ  Revudare\tx ", {"ZURAVEZ", "Revudare", "x"}},
      {"\"c:\\program files\\a.exe\" /p 1", {"c:\\program files\\a.exe", "/p", "1"}},
      {"a\"b c", {"a\"b", "c"}},
      {"\"say \"hi\"now\" end", {"say \"hi\"now", "end"}},
      {"\"say \"hi\" now\" end", {"say \"hi", "now\"", "end"}},
      {"\"\" x", {"", "x"}},
      {"\"open", {"open"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<AnsiString> words;
    EXPECT_EQ(SplitCommandLine(c.line, words), static_cast<int>(c.words.size())) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  // Index 3 lies past the three words and is expected to read empty.
  auto first = SplitCommandWords("DEVICE COM1 \"baud=9600 parity=N\"");
  EXPECT_EQ(first[0], "DEVICE");
  EXPECT_EQ(first[2], "baud=9600 parity=N");
  EXPECT_EQ(first[3], "");
}

// Device names match case-insensitively, and the first spelling wins. A TESTn device without an
// 11-character S11 gets DAD plus n in eight digits (TEST7 gives DAD00000007). VIRT devices get the
// fixed maker and lose their IP, and text alone becomes the maker. IpXName's Nn replaces the IP of
// a NETn that carries text and creates NET3 with AutoZ on; N without digits is skipped. A plain
// TEST device is added with Enabled 1.
TEST(Devices, RulesForTestVirtualAndNetworkDevices) {
  Sections s;
  s.env->LoadModels(
      s.root("<Model>"
             "<TEST7><Maker>X</Maker></TEST7>"
             "<TEST8><S11>ABC12345678</S11></TEST8>"
             "<TEST9><S11>ABC1234567</S11></TEST9>"
             "<VIRT1><Maker>Other</Maker><IP>127.0.0.9</IP></VIRT1>"
             "<Dup><Maker>first</Maker></Dup><DUP><Maker>second</Maker></DUP>"
             "<Plain>CY (ICS)</Plain>"
             "<NET1>mark<IP>127.0.0.1</IP></NET1>"
             "<NET2><IP>127.0.0.2</IP><AutoZ>0</AutoZ><Enabled>x</Enabled></NET2>"
             "</Model>"
             "<IpXName><N1>127.0.0.11</N1><N2>127.0.0.12</N2><N3>127.0.0.13</N3><N>skip</N></IpXName>"));
  const auto& d = s.env->Models;
  EXPECT_EQ(d.at("test7").S11, "DAD00000007");
  EXPECT_EQ(d.at("TEST8").S11, "ABC12345678");
  EXPECT_EQ(d.at("TEST9").S11, "DAD00000009");
  EXPECT_EQ(d.at("VIRT1").Maker, "Marvolen");
  EXPECT_EQ(d.at("VIRT1").IP, "");
  EXPECT_EQ(d.at("dup").Maker, "first");
  EXPECT_EQ(d.at("Plain").Maker, "CY (ICS)");
  EXPECT_EQ(d.at("NET1").IP, "127.0.0.11");  // marked: IpXName replaces it
  EXPECT_EQ(d.at("NET2").IP, "127.0.0.2");   // not marked: kept
  EXPECT_FALSE(d.at("NET2").AutoZ);
  EXPECT_EQ(d.at("NET2").Enabled, 0);
  EXPECT_EQ(d.at("NET3").IP, "127.0.0.13");
  EXPECT_TRUE(d.at("NET3").AutoZ);
  EXPECT_EQ(d.count("NET0"), 0u);
  EXPECT_EQ(d.count("TEST"), 1u);
  EXPECT_EQ(d.at("TEST").S11, "DAD00000000");
  EXPECT_EQ(d.at("TEST").Enabled, 1);

  // Turns NET3's IP into IP3NAME in the process environment and stores the same name=value text in
  // IpEnvVar.
  s.env->SetIpNameVariables();
  char value[64] = {0};
  GetEnvironmentVariableA("IP3NAME", value, sizeof value);
  EXPECT_STREQ(value, "127.0.0.13");
  EXPECT_EQ(d.at("NET3").IpEnvVar, "IP3NAME=127.0.0.13");
}

TEST(Devices, AlertPortLines) {
  Sections s;
  const struct {
    const char* line;
    bool ok;
    const char* path;
    const char* message;
  } cases[] = {
      {"", true, "", ""},
      {"DEVICE COM3 \"baud=9600 parity=N data=8 stop=1\"", true, "\\\\.\\COM3", ""},
      {"device com1 baud=19200", true, "\\\\.\\com1", ""},
      {"DEVICE LPT1 baud=9600", false, "", "Command DEVICE for LPT1 not supported"},
      {"PORT COM1 baud=9600", false, "", "Command PORT for COM1 not supported"},
      {"DEVICE COM1 baud=nonsense", false, "", "BuildCommDCB() error "},
  };
  for (const auto& c : cases) {
    AnsiString message;
    EXPECT_EQ(s.env->ParseAlertPort(c.line, message), c.ok) << c.line;
    EXPECT_EQ(s.env->AlertPortPath, c.path) << c.line;
    // rfind from position 0 returns 0 only when message starts with the expected text; the
    // BuildCommDCB message continues past it.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.line << ": " << message;
    if (c.ok && *c.path) {
      EXPECT_EQ(s.env->AlertPortDcb.DCBlength, sizeof(DCB));
      EXPECT_EQ(s.env->AlertPortDcb.fBinary, 1u);
    }
  }
}

// http and https keep the rest as the address. proxytax and proxyweb keep hosts split on
// semicolons, skipping empty parts and dropping everything from the first slash. A scheme with
// nothing after it, an upper-case scheme or an empty URL gives PostNone. Because one environment
// serves all cases, each parse must clear the previous hosts.
TEST(Network, PostRouteSchemesAndModes) {
  Sections s;
  const struct {
    const char* url;
    int mode;
    const char* address;
    std::set<AnsiString> hosts;
  } cases[] = {
      {"http://127.0.0.1:20104/post", PostHttp, "127.0.0.1:20104/post", {}},
      {"https://127.0.0.1/p", PostHttps, "127.0.0.1/p", {}},
      {"http://", PostNone, "", {}},
      {"proxytax://127.0.0.3", PostProxyTax, "", {"127.0.0.3"}},
      {"proxytax://", PostNone, "", {}},
      {"proxyweb://a.example;;b.example/path;c", PostProxyWeb, "", {"a.example", "b.example"}},
      {"proxyweb://", PostNone, "", {}},
      {"PROXYWEB://a.example", PostNone, "", {}},
      {"", PostNone, "", {}},
  };
  for (const auto& c : cases) {
    s.env->ParsePostUrl(c.url);
    EXPECT_EQ(s.env->PostRoute.mode, c.mode) << c.url;
    EXPECT_EQ(s.env->PostRoute.address, c.address) << c.url;
    std::set<AnsiString> hosts(s.env->PostRoute.proxyHosts.begin(), s.env->PostRoute.proxyHosts.end());
    EXPECT_EQ(hosts, c.hosts) << c.url;
    // Equal sizes show the host list holds no duplicates.
    EXPECT_EQ(hosts.size(), s.env->PostRoute.proxyHosts.size()) << c.url;
  }
}

// Runs the helper up to 24 times, each in a separate process, and stops once two different results
// are seen. The results must be exactly 10 and 11, so the order is not the same in every process.
TEST(PostRoute, EachProcessDrawsItsOwnOrderOfTheWebProxies) {
  TempDir folder;
  std::set<int> firsts;
  for (int run = 0; run < 24 && firsts.size() < 2; ++run)
    firsts.insert(RunProgram("\"" + ExeDir() + "\\proxy_order.exe\" \"" + folder.path() + "\""));
  EXPECT_EQ(firsts, (std::set<int>{10, 11}));
}

// A TcpSecurity value reads as flag#text. A nonzero number is true and text that is no number is
// false; parts after a second # are ignored, and an entry holding an element is dropped. Cluster
// names match case-insensitively, and the later value wins. ProxyData is keyed by File
// case-insensitively; an entry without File continues the previous one, and fields carry from
// entry to entry.
TEST(Network, TcpSecurityClustersAndProxies) {
  Sections s;
  pugi::xml_node root = s.root(
      "<TcpSecurity><a>1#127.0.0.1</a><b>0#x#y</b><c>7</c><d>no#z</d><e><f/></e></TcpSecurity>"
      "<Clusters><Shop1>127.0.0.5</Shop1><SHOP1>127.0.0.6</SHOP1><Shop2>127.0.0.7</Shop2></Clusters>"
      "<ProxyData><e><File>f1</File><HostPort>127.0.0.1:80</HostPort><Keyword>k</Keyword></e>"
      "<e><File>f2</File></e><e><HostPort>127.0.0.2:81</HostPort></e></ProxyData>");
  s.env->LoadTcpSecurity(root);
  s.env->LoadClusters(root);
  EXPECT_TRUE(s.env->LoadProxyData(root));
  const auto& t = s.env->TcpSecurity;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(t[0].flag);
  EXPECT_EQ(t[0].text, "127.0.0.1");
  EXPECT_FALSE(t[1].flag);
  EXPECT_EQ(t[1].text, "x");
  EXPECT_TRUE(t[2].flag);
  EXPECT_EQ(t[2].text, "");
  EXPECT_FALSE(t[3].flag);
  EXPECT_EQ(s.env->Clusters.size(), 2u);
  EXPECT_EQ(s.env->Clusters.at("shop1"), "127.0.0.6");
  EXPECT_FALSE(s.env->ClustersEmpty());
  const auto& p = s.env->ProxyData;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p.at("F1").Keyword, "k");
  EXPECT_EQ(p.at("f2").HostPort, "127.0.0.2:81");  // the third entry carries f2 on
  EXPECT_EQ(p.at("f2").Keyword, "k");
}

TEST(PrinterMap, EntriesCarryOverAndTheDerivedRulesApply) {
  Sections s;
  pugi::xml_node root = s.root(
      "<Model><CY1><Maker>cy (ics)</Maker></CY1></Model>"
      "<PrinterMap>"
      "<e><ToDoStr>zuravez revudare x</ToDoStr><PgLinesPpg>0</PgLinesPpg><HeaderNo>x</HeaderNo>"
      "<DestCodePage>x</DestCodePage><SrcCodePage>300</SrcCodePage><Eafdss>cy1</Eafdss><Location>\xce\xb1</Location>"
      "<XCopies>3</XCopies></e>"
      "<e><Key>marvolen1</Key><ToDoStr>PRINT</ToDoStr><QrCodeLogo> logo </QrCodeLogo></e>"
      "<e><Key>Marvolen1</Key><ToDoStr>COPY</ToDoStr><Eafdss>dev1</Eafdss><XCopies><b/></XCopies></e>"
      "<e><Key>LASER1</Key><ToDoStr>ZURAVEZ Revudare</ToDoStr><QRFormat>mine</QRFormat><Eafdss>DEV9</Eafdss>"
      "<Eafdss2>DEV2</Eafdss2><Eafdss2>DEV2</Eafdss2></e>"
      "<e><Key>NOGROUP</Key><Eafdss>X</Eafdss><Eafdss2>Y</Eafdss2><PgLinesPpg>-4</PgLinesPpg></e>"
      "<e><Key>\xce\xb1lpha</Key><Eafdss>dev3</Eafdss><Eafdss2>dev3</Eafdss2></e>"
      "</PrinterMap>");
  // Groups and models are in place before the printer map is read, since Eafdss2 is derived from
  // the groups.
  s.env->EafdssGroups = {{"DEV1", 0}, {"DEV2", 0}, {"dev3", 1}};
  s.env->LoadModels(root);
  s.env->LoadPrinterMap(root, "PrinterMap", s.env->PrinterMap);
  const auto& map = s.env->PrinterMap;
  ASSERT_EQ(map.size(), 5u);
  // Keys are kept upper-cased by the system's code page, whatever spelling came first.
  std::vector<AnsiString> keys;
  for (const auto& [key, entry] : map) keys.push_back(key);
  // An entry without a Key is stored under the empty key and sorts first.
  EXPECT_EQ(keys, (std::vector<AnsiString>{"", "LASER1", "MARVOLEN1", "NOGROUP", "\xC1LPHA"}));

  const cPRDATA& first = map.at("");
  // Entries start from the previous entry's values, and bad values fall back. PgLinesPpg 0 or -4
  // gives 66, HeaderNo x gives -1 and DestCodePage x gives 0. SrcCodePage 300 is kept in a byte as
  // 300 - 256 = 44.
  EXPECT_EQ(first.PgLinesPpg, 66);
  EXPECT_EQ(first.HeaderNo, -1);
  EXPECT_EQ(first.DestCodePage, 0);
  EXPECT_EQ(first.SrcCodePage, 44);
  EXPECT_EQ(first.QRFormat, "0x0a 0x0a 0x1D 0x2F 0x00 0x0A 0x0A");
  EXPECT_EQ(first.Eafdss, "CY1");
  EXPECT_EQ(first.EsProfile, -1);
  EXPECT_EQ(first.Location, "\xC1");  // Greek alpha upper-cased in code page 1253

  const cPRDATA& m1 = map.at("MARVOLEN1");  // the second spelling replaced the first
  EXPECT_EQ(map.begin()->first, "");
  EXPECT_EQ(m1.ToDoStr, "COPY");
  EXPECT_EQ(m1.QrCodeLogo, "logo");
  EXPECT_EQ(m1.QRFormat, "0x0a 0x0a 0x1D 0x2F 0x00 0x0A 0x0A");  // carried over
  EXPECT_EQ(m1.EsProfile, -1);
  // Eafdss2 is derived from the groups: DEV1's group gives ALL SAME GROUP here, and for LASER1
  // DEV2's gives ALL GROUP OF DEV2. X and Y, which are in no group, stay as written.
  EXPECT_EQ(m1.Eafdss2, "ALL SAME GROUP");
  EXPECT_EQ(m1.XCopies, 3);  // an element holding an element is no value: the earlier one stays

  const cPRDATA& laser = map.at("laser1");
  EXPECT_EQ(laser.QRFormat, "mine");
  EXPECT_EQ(laser.Eafdss2, "ALL GROUP OF DEV2");
  const cPRDATA& nogroup = map.at("NOGROUP");
  EXPECT_EQ(nogroup.Eafdss2, "Y");
  EXPECT_EQ(nogroup.PgLinesPpg, 66);
  // The group was written dev3; the loader upper-cased the entry's devices to DEV3.
  EXPECT_EQ(map.at("\xC1LPHA").Eafdss, "DEV3");
  EXPECT_EQ(map.at("\xC1LPHA").Eafdss2, "DEV3");

  std::vector<AnsiString> lines;
  DumpPrinterEntry(laser, lines);
  // One line per field; the next test checks the dump's full order.
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[0], "ToDoStr=ZURAVEZ Revudare");
  EXPECT_EQ(lines[2], "Eafdss=DEV9");
  EXPECT_EQ(lines[23], "SrcCodePage=44");
  EXPECT_EQ(lines.back(), "SepRDBSignCopy=");

  // The root has no FileMap section, so that map stays empty.
  s.env->LoadPrinterMap(root, "FileMap", s.env->FileMap);
  EXPECT_TRUE(s.env->FileMap.empty());
}

// The dump appends after lines already present, one name=value per field in a fixed order, with
// flags as 1 or 0. SrcCodePage holds a signed char, so 200 prints as 200 - 256 = -56.
TEST(PrinterMap, TheDumpHasEveryFieldInItsOrderAndNothingElse) {
  cPRDATA e;
  e.ToDoStr = "todo", e.ToDoAlt = "alt", e.Eafdss = "DEV9", e.Eafdss2 = "DEV2", e.EafdssFhm = "NET1";
  e.Location = "loc", e.EnterFormat = "enter", e.ExitFormat = "exit", e.QRFormat = "qr", e.SigByteLocation = "sig";
  e.PgHeader = "head", e.PgFooter = "foot", e.rdbms_copy = true, e.rdbms_prnparam = "prn", e.rdbms_proxy = "proxy";
  e.rdbms_url = "url", e.rdbms_user = "user", e.rdbms_passwd5 = "pw", e.conv_cr = true, e.AppendFF = false;
  e.CutNL = true, e.FilterTypeA = false, e.BTreatCRasNL = true, e.SrcCodePage = static_cast<signed char>(200);
  e.DestCodePage = 1253, e.SignBreak = 2, e.FixRecLen = 3, e.NewLine = 4, e.FFascii = 12, e.EsProfile = -1;
  e.QrCodeDraw = 5, e.QrCodePosition = 6, e.QrCodePosX = 7, e.QrCodePosY = 8, e.MyCodePosX = 9, e.MyCodePosY = 10;
  e.QrCodeSize = 11, e.QrCodeEncoding = 13, e.QrCodeLogo = "logo", e.HeaderNo = 14, e.XCopies = 15;
  e.ApplyPaging = true, e.PgLinesPro = 16, e.PgLinesPpg = 17, e.PgColsPpg = 18, e.PgColDistance = 19;
  e.PgTabSize = 20, e.Err25repeat = 21, e.MyDataPost = 22, e.MyDataAgentId = 23, e.NerivoxProUnc = "unc";
  e.MyAllowError = false, e.MyUseProviXondr = true, e.MyUseProviLian = false, e.ProviderUrl = "purl";
  e.EInvoice = true, e.SeparateRDBSign = false, e.SepRDBSignWfind = "wf", e.SepRDBSignOrigin = "orig";
  e.SepRDBSignCopy = "copy", e.EscFile = "esc", e.MoreData = "more";
  std::vector<AnsiString> lines = {"earlier line"};
  DumpPrinterEntry(e, lines);
  EXPECT_EQ(lines, (std::vector<AnsiString>{
                       "earlier line",        "ToDoStr=todo",      "ToDoAlt=alt",         "Eafdss=DEV9",
                       "Eafdss2=DEV2",        "EafdssFhm=NET1",    "Location=loc",        "EnterFormat=enter",
                       "ExitFormat=exit",     "QRFormat=qr",       "SigByteLocation=sig", "PgHeader=head",
                       "PgFooter=foot",       "rdbms_copy=1",      "rdbms_prnparam=prn",  "rdbms_proxy=proxy",
                       "rdbms_url=url",       "rdbms_user=user",   "rdbms_passwd5=pw",    "conv_cr=1",
                       "AppendFF=0",          "CutNL=1",           "FilterTypeA=0",       "BTreatCRasNL=1",
                       "SrcCodePage=-56",     "DestCodePage=1253", "SignBreak=2",         "FixRecLen=3",
                       "NewLine=4",           "FFascii=12",        "EsProfile=-1",        "QrCodeDraw=5",
                       "QrCodePosition=6",    "QrCodePosX=7",      "QrCodePosY=8",        "MyCodePosX=9",
                       "MyCodePosY=10",       "QrCodeSize=11",     "QrCodeEncoding=13",   "QrCodeLogo=logo",
                       "HeaderNo=14",         "XCopies=15",        "ApplyPaging=1",       "PgLinesPro=16",
                       "PgLinesPpg=17",       "PgColsPpg=18",      "PgColDistance=19",    "PgTabSize=20",
                       "Err25repeat=21",      "MyDataPost=22",     "MyDataAgentId=23",    "NerivoxProUnc=unc",
                       "MyAllowError=0",      "MyUseProviXondr=1", "MyUseProviLian=0",    "ProviderUrl=purl",
                       "EInvoice=1",          "SeparateRDBSign=0", "SepRDBSignWfind=wf",  "SepRDBSignOrigin=orig",
                       "SepRDBSignCopy=copy",
                   }));
}

// Children named _n share profile n: the second _2 adds and overrides fields, while the first's
// EsAlias stays. EsDefCurrency keeps the part before #, ESendCancelWord splits on semicolons
// without empty parts, and ESendMatchHow is kept in a byte, so 259 gives 3. Both _-2 and plain
// land on profile 0, and unset texts such as ESendDataSep keep their defaults.
TEST(EsendProfiles, NumberedProfilesMergeAndTheEinvoiceFallback) {
  Sections s;
  pugi::xml_node root = s.root(
      "<SmtpHost>127.0.0.25</SmtpHost>"
      "<EsProfiles>"
      "<_2><EsAlias>QM INVOICE</EsAlias><ESendIssuerAfm>123</ESendIssuerAfm><EsDefCurrency>EUR#978</EsDefCurrency></_2>"
      "<_2><ESendIssuerAfm>456</ESendIssuerAfm><ESendCancelWord>A;;B</ESendCancelWord><ESendMatchHow>259</"
      "ESendMatchHow></_2>"
      "<_-2><ESendMatchHow>200</ESendMatchHow></_-2>"
      "<plain><EsDefCurrency></EsDefCurrency><ESendCancelWord></ESendCancelWord></plain>"
      "</EsProfiles>");
  s.env->LoadEsProfiles(root, true);
  const auto& es = s.env->EsProfiles;
  ASSERT_EQ(es.size(), 2u);
  EXPECT_EQ(es.at(2).EsAlias, "QM INVOICE");
  EXPECT_EQ(es.at(2).ESendIssuerAfm, "456");
  EXPECT_EQ(es.at(2).EsDefCurrency, "EUR");
  EXPECT_EQ(es.at(2).ESendCancelWord, (std::vector<AnsiString>{"A", "B"}));
  EXPECT_EQ(es.at(2).ESendMatchHow, 3);
  EXPECT_EQ(es.at(2).ESendDataSep, "~~~ESEND~~~");
  EXPECT_EQ(es.at(0).ESendMatchHow, 200);  // "_-2": no digits after "_", and a byte without sign
  EXPECT_EQ(es.at(0).EsDefCurrency, "");
  EXPECT_TRUE(es.at(0).ESendCancelWord.empty());
  // Reloading with false is expected to leave ESendIssuerAfm empty, replacing the earlier 456.
  s.env->LoadEsProfiles(root, false);
  EXPECT_EQ(s.env->EsProfiles.at(2).ESendIssuerAfm, "");

  // Without an EinvProfiles section, a single profile 1 is made from the top-level SmtpHost, with
  // SecurityLevel 5 and an https HttpUrl.
  s.env->LoadEinvProfiles(root);
  ASSERT_EQ(s.env->EinvProfiles.size(), 1u);
  EXPECT_EQ(s.env->EinvProfiles.at(1).SmtpHost, "127.0.0.25");
  EXPECT_EQ(s.env->EinvProfiles.at(1).SecurityLevel, 5);
  EXPECT_EQ(s.env->EinvProfiles.at(1).HttpUrl.rfind("https://", 0), 0u);

  pugi::xml_node withSection = s.root(
      "<SmtpHost>127.0.0.25</SmtpHost><EinvProfiles><_1><SmtpPort> 0025</SmtpPort>"
      "<EinvEafdssList>dev1;;DEV1;dev2</EinvEafdssList><EinvEafdssList>dev3</EinvEafdssList></_1>"
      "<other><SmtpHost>x</SmtpHost></other></EinvProfiles>");
  // With the section present, only _1 is read and the top-level SmtpHost is not used. SmtpPort
  // keeps its blanks and leading zeros. EinvEafdssList gathers both elements, skipping empty parts
  // and a repeat in another case, which gives three devices.
  s.env->LoadEinvProfiles(withSection);
  ASSERT_EQ(s.env->EinvProfiles.size(), 1u);
  const auto& p1 = s.env->EinvProfiles.at(1);
  EXPECT_EQ(p1.SmtpHost, "");
  EXPECT_EQ(p1.SmtpPort, " 0025");
  EXPECT_EQ(p1.EinvEafdssList.size(), 3u);
}
