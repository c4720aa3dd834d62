// Reference tables, device keys, file checks, batches and detection profiles.
#include <gtest/gtest.h>

#include "tests/common/env_fixture.h"
#include "text/text_convert.h"

using namespace rxtest;

using Loaded = EnvDocument;

namespace {
// Puts a library of the test build in the program's folder under the key library's name.
void KeyLibrary(Loaded& l, const char* dll) {
  // Copies a DLL built with the tests into the program folder as zovavurodarera.dll, the name the
  // key loaders try to load; FALSE allows overwriting.
  ASSERT_TRUE(CopyFileW(AnsiToWide(ExeDir() + "\\" + dll).c_str(),
                        AnsiToWide(l.m.programDir() + "\\zovavurodarera.dll").c_str(), FALSE));
}
}  // namespace

// Each table loader reads its own section of one root. In EsVatModel only children named with a
// leading underscore count, so <n> with Afm 101 is dropped, as is _3, which has no Afm. A later
// Afm replaces an earlier one (099 ends at 5), and a missing VatModel gives 2.
TEST(ReferenceTables, EntrySelectionKeysAndDefaults) {
  Loaded l;
  pugi::xml_node r = l.root(
      "<EsVatModel><_1><Afm>099</Afm><VatModel> 3x</VatModel></_1><_2><Afm>100</Afm></_2><n><Afm>101</Afm></n>"
      "<_3><VatModel>1</VatModel></_3><_4><Afm>099</Afm><VatModel>5</VatModel></_4>"
      "<_5><Afm>102</Afm><VatModel> 3x</VatModel></_5><_6><Afm>103</Afm><VatModel>x3</VatModel></_6></EsVatModel>"
      "<EsCurrency><a><key>EUR</key><val>978</val></a><b><key>EUR</key><val>x</val></b><c><key>eur</key></c></"
      "EsCurrency>"
      "<EsFuel><a><key>95</key><val>11</val></a><b><key>D</key><val> 2</val></b></EsFuel>"
      "<EsFimasMyData><a><docid>173</docid></a><b><docid>161</docid><seira>A</seira><income>x</income></b>"
      "<c><docid>161</docid><seira>a</seira><income>5</income></c><d><docid>0</docid></d><e><seira>B</seira></e>"
      "<f><docid>54</docid><iClassType>E3_X</iClassType><payByCard>1</payByCard><eftposTID> T1 "
      "</eftposTID></f></EsFimasMyData>"
      "<EsNonSenseAfm><x> 000000000 </x><y>000000000</y><z> </z><w><q/></w></EsNonSenseAfm>"
      "<EsAfmAssoc><a><afm>1</afm><parakratisi>1,5</parakratisi><adeia_pratirio>P</adeia_pratirio></a>"
      "<b><afm>1</afm><parakratisi>9</parakratisi></b><c><parakratisi>2</parakratisi></c></EsAfmAssoc>"
      "<EsParastat><a><key>ABCD</key><val>1</val></a><b><key>ZZZZZ</key><val> 7x</val><assoc>3</assoc></b>"
      "<c><key>AAAA</key></c></EsParastat>"
      "<ForPayTerminals><a><IssuerAfm>1</IssuerAfm><DocType>173</DocType><DocSeira>A</DocSeira><TerminalId>T</"
      "TerminalId></a>"
      "<b><IssuerAfm>1</IssuerAfm><DocType>173</DocType></b><c><TerminalId>U</TerminalId></c></ForPayTerminals>"
      "<CompanyData><_2><S2>line2</S2><S4>line4</S4></_2><_x><S0>zero</S0></_x><_5/>"
      "<\xCE\x9E"
      "12><S1>greek first letter</S1></\xCE\x9E"
      "12></CompanyData>");
  cENVIRON& e = *l.env;
  e.LoadEsVatModel(r);
  e.LoadEsCurrency(r);
  e.LoadEsFuel(r);
  e.LoadEsFimasMyData(r);
  e.LoadEsNonSenseAfm(r);
  e.LoadEsAfmAssoc(r);
  e.LoadEsParastat(r);
  e.LoadForPayTerminals(r);
  e.LoadCompanyData(r);

  // The leading integer: blanks skipped, digits as far as they go, 0 without any.
  EXPECT_EQ(e.EsVatModel, (VatModelTable{{"099", 5}, {"100", 2}, {"102", 3}, {"103", 0}}));
  // The first EUR entry stays and the second is ignored; keys are case-sensitive, and eur without
  // a val gets an empty text.
  EXPECT_EQ(e.EsCurrency, (TextTable{{"EUR", "978"}, {"eur", ""}}));
  // " 2" reads 0 here, unlike the leading-integer reading that turns " 3x" into 3 for VatModel.
  EXPECT_EQ(e.EsFuel, (IntTable{{"95", 11}, {"D", 0}}));
  // Entries are keyed by docid and lower-cased seira, and a docid of 0 or none drops an entry. The
  // two 161 spellings meet on one key, and unset fields such as iClassType get defaults.
  ASSERT_EQ(e.EsFimasMyData.size(), 3u);
  EXPECT_EQ(e.EsFimasMyData.at({173, ""}).iClassType, "E3_561_003");
  EXPECT_EQ(e.EsFimasMyData.at({161, "a"}).iClassType, "E3_561_001");
  EXPECT_EQ(e.EsFimasMyData.at({161, "a"}).income, 1);  // the first of the two spellings stays
  const cMYDATAINFO& f = e.EsFimasMyData.at({54, ""});
  EXPECT_EQ(f.iClassType, "E3_X");
  EXPECT_TRUE(f.payByCard);
  EXPECT_EQ(f.eftposTID, "T1");
  // Values are trimmed; blank and nested entries are dropped and duplicates collapse.
  EXPECT_EQ(e.EsNonSenseAfm, (std::set<AnsiString>{"000000000"}));
  // The comma decimal 1,5 reads 1.5; the later entry for afm 1 is ignored, and c, with no afm, is
  // dropped.
  ASSERT_EQ(e.EsAfmAssoc.size(), 1u);
  EXPECT_DOUBLE_EQ(e.EsAfmAssoc.at("1").parakratisi, 1.5);
  EXPECT_EQ(e.EsAfmAssoc.at("1").adeia_pratirio, "P");
  std::vector<AnsiString> order;
  for (const auto& [key, v] : e.EsParastat) order.push_back(key);
  // Iteration puts the longer key first, then keys of equal length alphabetically; " 7x" reads 7
  // by the leading integer.
  EXPECT_EQ(order, (std::vector<AnsiString>{"ZZZZZ", "AAAA", "ABCD"}));
  EXPECT_EQ(e.EsParastat.at("ZZZZZ").val, 7);
  EXPECT_EQ(e.EsParastat.at("ZZZZZ").assoc, 3);
  // Only a, which has a TerminalId, is kept; b lacks one, and c has neither IssuerAfm nor DocType.
  ASSERT_EQ(e.ForPayTerminals.size(), 1u);
  EXPECT_EQ(e.ForPayTerminals.begin()->second, "T");
  // The number comes from the element name after its first character, 0 when there is none (_x),
  // and _5 without lines is absent. S lines are packed in number order without gaps, so S2 and S4
  // give two lines.
  EXPECT_EQ(e.CompanyData, (CompanyTable{{2, {"line2", "line4"}}, {0, {"zero"}}, {12, {"greek first letter"}}}));
}

// Without the library, each loader logs the failed load, error 126, and no key is stored. With the
// test library and KeyDataArea[0] at 0x0F, each expected byte is the input XOR 0x0F: 00 gives 0F
// and FF gives F0. An odd-length key comes out empty, a non-hex pair reads 0, and a longer key is
// cut to 64 characters. NET1 from EsTaxisKeyEx is not replaced by EsTaxisKey's Net1.
TEST(DeviceKeys, TheKeyLibraryDeciphersAndFailuresAreLogged) {
  const std::string key64 = std::string(62, '0') + "FF";  // 32 bytes, the last 0xFF
  const std::string body = "<EsTaxisKeyEx><a><key>net1</key><afm>099</afm><usrAeskey>" + key64 +
                           "</usrAeskey></a><b><key>NET2</key><usrAeskey>" + key64.substr(0, 63) +
                           "</usrAeskey></b><c><key>NET3</key><usrAeskey>" + std::string(30, '0') + "ZZ" +
                           std::string(32, '0') + "</usrAeskey></c><d><key>NET4</key><usrAeskey>" + key64 +
                           std::string(16, '1') + "</usrAeskey></d></EsTaxisKeyEx>" +
                           "<EsTaxisKey><Net1>11</Net1><NET5>0102</NET5></EsTaxisKey>";
  {
    Loaded l;  // no library in the program's folder
    l.env->LoadEsTaxisKeyEx(l.root(body));
    l.env->LoadEsTaxisKey(l.root(body), true);
    EXPECT_TRUE(l.env->EafdssKeys.empty());
    const std::string log = l.log();
    size_t first = log.find("Could not load zovavurodarera.dll, error 126");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Could not load zovavurodarera.dll, error 126", first + 1), std::string::npos);
  }
  Loaded l;
  KeyLibrary(l, "zova_double.dll");
  l.env->KeyDataArea[0] = 0x0F;
  l.env->LoadEsTaxisKeyEx(l.root(body));
  l.env->LoadEsTaxisKey(l.root(body), true);
  const auto& k = l.env->EafdssKeys;
  const std::string expected = [] {
    std::string s;
    for (int i = 0; i < 31; ++i) s += "0F";
    return s + "F0";
  }();
  EXPECT_EQ(k.at("NET1").key, expected);
  EXPECT_EQ(k.at("NET1").afm, "099");
  EXPECT_EQ(k.at("NET2").key, "");                                                              // 63 characters
  EXPECT_EQ(k.at("NET3").key, expected.substr(0, 30) + "0F" + expected.substr(32, 30) + "0F");  // ZZ reads 0
  EXPECT_EQ(k.at("NET4").key, expected);                                                        // cut to 64
  // Deciphered from 0102 to 0E0D; EsTaxisKey carries no afm.
  EXPECT_EQ(k.at("NET5").key, "0E0D");
  EXPECT_EQ(k.at("NET5").afm, "");
  // With RONDEX_ZOVA_NULL set for one reload, NET1's key is expected empty; the variable is
  // removed right after.
  SetEnvironmentVariableA("RONDEX_ZOVA_NULL", "1");
  l.env->LoadEsTaxisKeyEx(l.root(body));
  SetEnvironmentVariableA("RONDEX_ZOVA_NULL", nullptr);
  EXPECT_EQ(l.env->EafdssKeys.at("NET1").key, "");
  l.env->EafdssKeys.clear();
  // With false, the pairs are stored as written, not deciphered.
  l.env->LoadEsTaxisKey(l.root(body), false);
  EXPECT_EQ(l.env->EafdssKeys.at("NET5").key, "0102");
}

// A library with the right file name but without CorvanelMemShow fails both loaders, and each logs
// the missing function. With the working library, a key whose first pair is no byte yields nothing
// from EsTaxisKeyEx. EsTaxisKey instead reads such pairs as 0 and drops an odd last character.
TEST(DeviceKeys, PairsOutsideAByteAndALibraryWithoutItsFunction) {
  const std::string body = "<EsTaxisKeyEx><a><key>NET1</key><usrAeskey>-1" + std::string(62, '0') +
                           "</usrAeskey></a></EsTaxisKeyEx>"
                           "<EsTaxisKey><NET2>-100</NET2><NET3>1FF</NET3></EsTaxisKey>";
  {
    // A library of another maker's under the right name: it lacks the function.
    Loaded l;
    KeyLibrary(l, "dolvane_double.dll");
    l.env->LoadEsTaxisKeyEx(l.root(body));
    l.env->LoadEsTaxisKey(l.root(body), true);
    EXPECT_TRUE(l.env->EafdssKeys.empty());
    const std::string log = l.log();
    const size_t first = log.find("Function not found: CorvanelMemShow\r\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("Function not found: CorvanelMemShow\r\n", first + 1), std::string::npos) << log;
  }
  Loaded l;
  KeyLibrary(l, "zova_double.dll");
  l.env->KeyDataArea[0] = 0x0F;
  l.env->LoadEsTaxisKeyEx(l.root(body));
  l.env->LoadEsTaxisKey(l.root(body), true);
  const auto& k = l.env->EafdssKeys;
  EXPECT_EQ(k.at("NET1").key, "");      // "-1" is no byte: the key is not deciphered at all
  EXPECT_EQ(k.at("NET2").key, "0F0F");  // here it reads as 0
  EXPECT_EQ(k.at("NET3").key, "10");    // "1F" and "F": half the length, one byte
}

// File check paths become upper-cased keys, so C:\In and c:\in meet and the later entry replaces
// all settings, WaitSec included; an entry without a path is dropped. FileCheckTime keeps its
// default 600, FileDeltaTime is trimmed, and SeparateMap keeps the first k.
TEST(FileChecksAndBatches, EntriesOrdersAndDecodedBytes) {
  Loaded l;
  pugi::xml_node r = l.root(
      "<FileDeltaTime> 20 </FileDeltaTime><OraBatch>3</OraBatch><SeparatePrintouts>1</SeparatePrintouts>"
      "<FileChecks><a><FCHK_Pathname>C:\\In</FCHK_Pathname><FCHK_WaitSec>5</FCHK_WaitSec></a>"
      "<b><FCHK_Pathname>c:\\in</FCHK_Pathname><FCHK_Action>2</FCHK_Action></b><c><FCHK_WaitSec>1</FCHK_WaitSec></c></"
      "FileChecks>"
      "<SeparateMap><a><key>k</key><val>1</val></a><b><key>k</key><val>2</val></b></SeparateMap>"
      "<DestKeyData><e><_xs>D1</_xs><line>3</line><_a>A</_a><_as>1</_as><_apr>P</_apr><_b>B</_b></e>"
      "<f><_a>no key</_a></f><g><_xs>D2</_xs></g><h><_xs></_xs><_a>empty key</_a></h></DestKeyData>"
      "<BatchData><HeaderBytes>4</HeaderBytes><Heuristic> h </Heuristic>"
      "<b1><lektiko>XY</lektiko><aLine>1</aLine><xLocBytes>27\t64</xLocBytes></b1>"
      "<b2><lektiko>XZ</lektiko><aLine>2</aLine><xLocBytes>27 300</xLocBytes></b2>"
      "<b3><lektiko>XYZ</lektiko><aLine>1</aLine></b3>"
      "<b4><lektiko>   </lektiko><aLine>1</aLine></b4><b5><lektiko>Q</lektiko><aLine>0</aLine></b5>"
      "<b1><lektiko>OTHER</lektiko><aLine>1</aLine></b1></BatchData>");
  cENVIRON& e = *l.env;
  e.LoadFileChecks(r);
  e.LoadSeparateMap(r);
  e.LoadDestKeyData(r);
  e.LoadBatchData(r);
  ASSERT_EQ(e.FileChecks.checks.size(), 1u);
  EXPECT_EQ(e.FileChecks.checks.at("C:\\IN").FCHK_Action, 2);
  EXPECT_EQ(e.FileChecks.checks.at("C:\\IN").FCHK_WaitSec, 0);  // the second entry's settings
  EXPECT_EQ(e.FileChecks.FileCheckTime, 600);
  EXPECT_EQ(e.FileChecks.FileDeltaTime, 20);
  EXPECT_EQ(e.SeparateMap, (TextTable{{"k", "1"}}));
  // A DestKeyData entry needs a non-empty _xs and at least one value, so f, g and h are dropped;
  // _as sets a value's flag and _apr its pr text.
  ASSERT_EQ(e.DestKeyData.size(), 1u);
  const cVTCOPYDATA& d = e.DestKeyData.at("D1");
  EXPECT_EQ(d.line, 3);
  ASSERT_EQ(d.values.size(), 2u);
  EXPECT_TRUE(d.values[0].flag);
  EXPECT_EQ(d.values[0].value, "A");
  EXPECT_EQ(d.values[0].pr, "P");
  EXPECT_FALSE(d.values[1].flag);
  EXPECT_EQ(e.BatchVar.OraBatch, 3);
  EXPECT_TRUE(e.BatchVar.SeparatePrintouts);
  EXPECT_EQ(e.BatchVar.HeaderBytes, 4);
  EXPECT_EQ(e.BatchVar.Heuristic, " h ");
  std::vector<AnsiString> order;
  for (const auto& b : e.BatchVar.batches) order.push_back(b.lektiko);
  // Batches with blank text or aLine 0 are dropped, and the rest are ordered longest lektiko
  // first.
  EXPECT_EQ(order, (std::vector<AnsiString>{"XYZ", "XY", "XY", "XZ"}));  // the doubled b1 read twice
  // xLocBytes holds decimal byte values split on blanks or tabs: 27 and 64 give 0x1B 0x40. Because
  // 300 does not fit in a byte, xLocData stays empty while xLocBytes keeps the text.
  EXPECT_EQ(e.BatchVar.batches[1].xLocData, std::string("\x1b\x40", 2));
  EXPECT_EQ(e.BatchVar.batches[3].xLocData, "");
  EXPECT_EQ(e.BatchVar.batches[3].xLocBytes, "27 300");
}

// Only EsfProfile elements in exactly that case are read. An empty EsfObject is skipped and the
// rest are numbered from 1 in order. PageSeparator 268 is expected as 12 (268 - 256),
// FloatFieldReset keeps at most three numbers padded with 0, and LinesPerPage defaults to 66. A
// second load replaces the profiles.
TEST(DetectProfiles, ProfilesObjectsAndReloading) {
  Loaded l;
  AnsiString message;
  EXPECT_TRUE(l.env->LoadDetectProfiles(
      l.root(
          "<EsDetect><EsfProfile><ProfileName>P1</ProfileName><PageSeparator>268</PageSeparator>"
          "<FloatFieldReset>3,5</FloatFieldReset><EsfObject><Col>4</Col><isRegex>1</isRegex></EsfObject>"
          "<EsfObject/><EsfObject><Filter>x</Filter></EsfObject><EsfObject><Line>9</Line></EsfObject></EsfProfile>"
          "<esfprofile><ProfileName>ignored</ProfileName></esfprofile>"
          "<EsfProfile><FloatFieldReset>1,2,3,4</FloatFieldReset><EsfObject><Width>7</Width></EsfObject></EsfProfile>"
          "</EsDetect>"),
      message));
  ASSERT_TRUE(l.env->Detect);
  const auto& p = l.env->Detect->profiles;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]->ProfileName, "P1");
  EXPECT_EQ(p[0]->PageSeparator, 12);
  EXPECT_EQ(std::vector<int>(p[0]->FloatFieldReset, p[0]->FloatFieldReset + 3), (std::vector<int>{3, 5, 0}));
  ASSERT_EQ(p[0]->objects.size(), 3u);
  EXPECT_EQ(p[0]->objects[0].ObjectId, 1);
  EXPECT_EQ(p[0]->objects[0].Col, 4);
  EXPECT_TRUE(p[0]->objects[0].isRegex);
  EXPECT_EQ(p[0]->objects[2].ObjectId, 3);
  EXPECT_EQ(p[0]->objects[2].Line, 9);
  EXPECT_EQ(std::vector<int>(p[1]->FloatFieldReset, p[1]->FloatFieldReset + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(p[1]->objects[0].ObjectId, 1);
  EXPECT_EQ(p[1]->LinesPerPage, 66);
  EXPECT_TRUE(l.env->LoadDetectProfiles(l.root("<EsDetect><EsfProfile/></EsDetect>"), message));
  EXPECT_EQ(l.env->Detect->profiles.size(), 1u);
}

// Given a null node, these loaders open ParamFile themselves. When it fails to parse,
// LoadProxyData clears stale entries, logs the parser's description and returns false.
// LoadDetectProfiles also returns false, with that description in message and an empty profile
// list.
TEST(SectionFiles, ABrokenFileFailsTheLoadersThatOpenItThemselves) {
  Loaded l;
  l.env->ParamFile = l.m.root / "marvolen.xml";
  WriteFileBytes(l.env->ParamFile,
                 "<Marvolen><ProxyData><e><File>f</File><HostPort>127.0.0.1:80</HostPort></e></ProxyData>");
  l.env->ProxyData.emplace("stale", cPROXYSERV{});
  EXPECT_FALSE(l.env->LoadProxyData(pugi::xml_node()));
  EXPECT_TRUE(l.env->ProxyData.empty());
  EXPECT_NE(l.log().find(" ? Start-end tags mismatch\r\n"), std::string::npos) << l.log();
  AnsiString message;
  EXPECT_FALSE(l.env->LoadDetectProfiles(pugi::xml_node(), message));
  EXPECT_EQ(message, "Start-end tags mismatch");
  EXPECT_TRUE(l.env->Detect->profiles.empty());
}
