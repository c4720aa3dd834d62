// Store parameter files in every encoding stores have, through the real exe:
// a check shows the difference, the run saves, and what it saved is XML any
// reader takes, with the same Greek text; the check's difference applied with
// patch to the file as it was read gives the saved file. Python and patch of
// the build machine are the outside readers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "paramstore/param_encoding.h"
#include "tests/common/store_seed.h"
#include "tests/e2e/seeded_store.h"
#include "tests/paramstore/aged_file.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

const AnsiString kShop = "Κατάστημα Αθηνών";  // code page 1253, as the tool holds text

// The seeded parameter file under another declaration, with the shop's
// name (given in the file's own bytes) and, for the large store, more entries.
std::string StoreFile(const std::string& declaration, const std::string& shop, int moreEntries = 0) {
  std::string file = kParameterFile;
  file.replace(0, file.find('\n'), declaration);
  file.insert(file.find("<Marvolen>\n") + 11, "\t<ShopName>" + shop + "</ShopName>\n");
  std::string entries;
  for (int i = 0; i < moreEntries; ++i)
    entries += "\t\t<m" + std::to_string(i) + ">\n\t\t\t<Key>MARVOLEN" + std::to_string(i) +
               "</Key>\n\t\t\t<Eafdss>OLD1</Eafdss>\n\t\t\t<Eafdss2>OLD2</Eafdss2>\n\t\t\t<PgHeader>" +
               std::string(1100, 'h') + "</PgHeader>\n\t\t</m" + std::to_string(i) + ">\n";
  file.insert(file.find("\t</PrinterMap>"), entries);
  return file;
}

std::string WithCrlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The unified diffs a check run printed, in order (whole, also where the report cuts them).
std::vector<std::string> PrintedDiffs(const std::string& out) {
  std::vector<std::string> diffs;
  bool inside = false;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(at, end - at);
    if (line.rfind("--- a/", 0) == 0) {
      diffs.emplace_back();
      inside = true;
    } else if (inside && !(line.rfind("+++ ", 0) == 0 || line.rfind("@@", 0) == 0 || line[0] == ' ' || line[0] == '+' ||
                           line[0] == '-' || line[0] == '\\')) {
      inside = false;
    }
    if (inside) diffs.back() += line;
    at = end;
  }
  return diffs;
}

std::string Quoted(const AnsiString& path) { return "'" + UnixPath(path) + "'"; }

}  // namespace

TEST(ParameterFile, EveryEncodingIsSavedAsXmlWithItsTextAndTheCheckShowsExactlyThat) {
  const std::string shop = AnsiToUtf8(kShop);
  const struct {
    const char* name;
    std::string bytes;  // the file
    std::string read;   // the same as UTF-8, as the tool reads it
  } cases[] = {
      {"UTF-8", StoreFile("<?xml version=\"1.0\"?>", shop), StoreFile("<?xml version=\"1.0\"?>", shop)},
      {"UTF-8, byte-order mark and CRLF", "\xEF\xBB\xBF" + WithCrlf(StoreFile("<?xml version=\"1.0\"?>", shop)),
       WithCrlf(StoreFile("<?xml version=\"1.0\"?>", shop))},
      {"UTF-16", Utf16LeBytes(Utf8ToWide(StoreFile("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", shop))),
       StoreFile("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", shop)},
      {"Latin-1", StoreFile("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xE9"),
       StoreFile("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xC3\xA9")},
      {"windows-1253 declared", StoreFile("<?xml version=\"1.0\" encoding=\"windows-1253\"?>", InCodePage(kShop, 1253)),
       StoreFile("<?xml version=\"1.0\" encoding=\"windows-1253\"?>", shop)},
      {"2.45 MB, 2,000 entries", StoreFile("<?xml version=\"1.0\"?>", shop, 2000),
       StoreFile("<?xml version=\"1.0\"?>", shop, 2000)},
  };
  InstalledPhp php;
  for (const auto& c : cases) {
    SeededStore store;
    const AnsiString file = store.install + "\\marvolen.xml", report = store.dir / "report.json";
    WriteFileBytes(file, c.bytes);
    // Another program's temporary files, beside the file and the report: never this tool's to delete.
    for (const AnsiString& foreign : {store.install + "\\mvx1A2B.tmp", store.dir / "mvx3C4D.tmp"}) {
      WriteFileBytes(foreign, "another program's");
      AgeFile(foreign, 2);
    }
    const sRUN check = RunExe("/run:QM /check /report:\"" + report + "\"");
    ASSERT_NE(check.exitCode, 2u) << c.name << "\n" << check.out;
    EXPECT_EQ(ReadFileBytes(file), c.bytes) << c.name;
    const std::vector<std::string> diffs = PrintedDiffs(check.out);
    ASSERT_FALSE(diffs.empty()) << c.name << "\n" << check.out;

    const sRUN run = RunExe("/run:QM /report:\"" + report + "\"");  // the check's report is replaced
    EXPECT_NE(run.exitCode, 2u) << c.name << "\n" << run.out;
    const std::string saved = ReadFileBytes(file);
    EXPECT_EQ(FirstInvalidUtf8(saved), std::string::npos) << c.name;
    const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(report), nullptr, false);
    EXPECT_TRUE(json.is_object() && json.value("check", true) == false) << c.name;

    // Python's parser, and the check's diffs applied one after the other to the file as read.
    TempDir work;
    WriteFileBytes(work / "read.xml", c.read);
    for (size_t i = 0; i < diffs.size(); ++i) WriteFileBytes(work / ("step" + std::to_string(i) + ".diff"), diffs[i]);
    std::string script = "cd " + Quoted(work.path()) + " && cp read.xml patched.xml";
    for (size_t i = 0; i < diffs.size(); ++i) script += " && patch -s patched.xml step" + std::to_string(i) + ".diff";
    script += " && cmp patched.xml " + Quoted(file) +
              " && python3 -c 'import sys, xml.etree.ElementTree as E; "
              "sys.stdout.buffer.write(E.parse(sys.argv[1]).getroot().find(\"ShopName\").text.encode(\"utf-8\"))' " +
              Quoted(file);
    std::string output;
    ASSERT_TRUE(RunUnixShell(script, output)) << c.name;
    const std::string expectedShop = std::string(c.name) == "Latin-1" ? "Caf\xC3\xA9" : shop;
    EXPECT_EQ(output, expectedShop + "exit 0\n") << c.name;
    EXPECT_EQ(ReadFileBytes(store.install + "\\mvx1A2B.tmp"), "another program's") << c.name;
    EXPECT_EQ(ReadFileBytes(store.dir / "mvx3C4D.tmp"), "another program's") << c.name;
  }
}

// What the tool cannot save as the file declares it is never saved: a code
// page it does not know is refused when the file is read, and text that is
// not the UTF-8 its declaration promises (code page 1253 that does not say
// so) when it would be written. The check says the same and changes nothing.
TEST(ParameterFile, AFileThatCannotBeSavedAsItSaysIsLeftAsItWas) {
  const struct {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"another code page", StoreFile("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Caf\xE9"),
       "windows-1252\\\", which this tool cannot read; nothing was changed"},  // as the report's JSON writes it
      {"1253 undeclared", StoreFile("<?xml version=\"1.0\"?>", InCodePage(kShop, 1253)),
       "the document holds text that is not UTF-8 (at byte "},
  };
  InstalledPhp php;
  for (const auto& c : cases) {
    SeededStore store;
    const AnsiString file = store.install + "\\marvolen.xml";
    WriteFileBytes(file, c.bytes);
    const AnsiString report = store.dir / "report.json";
    for (const char* check : {" /check", ""}) {
      const sRUN run = RunExe(std::string("/run:QM") + check + " /report:\"" + report + "\"");
      EXPECT_EQ(run.exitCode, 1u) << c.name << check << "\n" << run.out;
      // On standard output, or (for a file that could not be read at all) in the step's texts of the report.
      const std::string said = run.out + ReadFileBytes(report);
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << check << "\n" << said;
    }
    EXPECT_EQ(ReadFileBytes(file), c.bytes) << c.name;
    EXPECT_EQ(ListFiles(store.install), std::vector<AnsiString>{"marvolen.xml"}) << c.name;
  }
}
