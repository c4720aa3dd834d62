// The report of an unattended run: its JSON text, and the file it goes to.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/run_report.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// C++20 u8 literals are char8_t; reinterpreting the pointer keeps their UTF-8 bytes, so they can
// be compared with the std::string values the JSON parser hands back.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A report that covers every outcome: a step that changed the machine, a failed step with a Greek
// text, a step with a diff, and a skipped step, plus a note full of quotes, backslashes and
// control characters.
sRUNREPORT AReport() {
  sRUNREPORT report;
  report.toolVersion = "1.0.0.1";
  // computer and user are plain literals, while the test below expects them as u8 literals, so the
  // JSON has to carry them as UTF-8.
  report.computer = "ΚΑΤΑΣΤΗΜΑ-12";
  report.user = "Τεχνικός";
  report.workflow = "FRA-SETUP";
  report.store = "123";
  report.ip = "10.1.2.3";
  report.zip = "C:\\x\\php.zip";
  report.record.name = "FRA Setup";
  // Each step is name, outcome, milliseconds, texts, changed and diff, in that order, as the test
  // below reads them back.
  report.record.steps = {
      {"InstallPhp8", eSTEPOUTCOME::kOk, 180, {}, true, ""},
      {"CheckNerivox", eSTEPOUTCOME::kFailed, 30012, {"Δεν ορίσατε αριθμό καταστήματος!"}, false, ""},
      {"PrepareTaxSetup",
       eSTEPOUTCOME::kOk,
       6,
       {},
       true,
       Utf8(u8"--- a/marvolen.xml\n+++ b/marvolen.xml\n@@ -1 +1 @@\n-<Κ>1</Κ>\n+<Κ>2</Κ>\n")},
      {"UpdateTaxSetup", eSTEPOUTCOME::kSkipped, 0, {}, false, ""}};
  // A non-zero exit code together with the failed step makes "succeeded" false.
  report.exitCode = 1;
  report.notes = {"say \"hi\" to C:\\dir\\ then\ttab\r\nnew line \x01 end"};
  return report;
}

}  // namespace

TEST(RunReport, TheJsonCarriesTheRunItsStepsAndItsTextsAsUtf8) {
  const std::string text = RunReportJson(AReport());
  // With exceptions off, text that does not parse comes back as a discarded value instead of
  // throwing, and the assertion then prints the text.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << text;

  // ordered_json keeps the keys in the order the text has them, so this checks the writer's order;
  // with no backup set, no "backup" key appears.
  std::vector<std::string> keys;
  for (const auto& item : doc.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"tool", "version", "reportVersion", "computer", "user", "workflow", "check",
                                            "fields", "steps", "notes", "changed", "succeeded", "exitCode"}));
  EXPECT_EQ(doc["reportVersion"], 2);
  EXPECT_EQ(doc["check"], false);
  // Steps 0 and 2 changed the machine, so the run as a whole counts as changed.
  EXPECT_EQ(doc["changed"], true);
  EXPECT_EQ(doc["tool"], "Rondex install");
  EXPECT_EQ(doc["version"], "1.0.0.1");
  EXPECT_EQ(doc["computer"], Utf8(u8"ΚΑΤΑΣΤΗΜΑ-12"));
  EXPECT_EQ(doc["user"], Utf8(u8"Τεχνικός"));
  EXPECT_EQ(doc["workflow"], "FRA-SETUP");
  // The fields come in the order store, ip, zip, with the backslashes of the path intact.
  EXPECT_EQ(doc["fields"], (nlohmann::ordered_json{{"store", "123"}, {"ip", "10.1.2.3"}, {"zip", "C:\\x\\php.zip"}}));

  ASSERT_EQ(doc["steps"].size(), 4u);
  const auto& failed = doc["steps"][1];
  EXPECT_EQ(failed["name"], "CheckNerivox");
  EXPECT_EQ(failed["outcome"], "failed");
  EXPECT_EQ(failed["ms"], 30012);
  EXPECT_EQ(failed["texts"], nlohmann::ordered_json::array({Utf8(u8"Δεν ορίσατε αριθμό καταστήματος!")}));
  EXPECT_EQ(doc["steps"][0]["outcome"], "ok");
  EXPECT_EQ(doc["steps"][3]["outcome"], "skipped");
  // A step with no texts still has "texts", as an empty array.
  EXPECT_EQ(doc["steps"][0]["texts"], nlohmann::ordered_json::array());
  // Each step says whether it changed the machine; a diff, UTF-8 as the file is, only where one was made.
  EXPECT_EQ(doc["steps"][0]["changed"], true);
  EXPECT_EQ(doc["steps"][1]["changed"], false);
  EXPECT_FALSE(doc["steps"][0].contains("diff"));
  EXPECT_EQ(doc["steps"][2]["diff"],
            Utf8(u8"--- a/marvolen.xml\n+++ b/marvolen.xml\n@@ -1 +1 @@\n-<Κ>1</Κ>\n+<Κ>2</Κ>\n"));

  // Quotes, backslashes and control characters come back as they went in.
  EXPECT_EQ(doc["notes"], nlohmann::ordered_json::array({"say \"hi\" to C:\\dir\\ then\ttab\r\nnew line \x01 end"}));
  EXPECT_EQ(doc["succeeded"], false);
  EXPECT_EQ(doc["exitCode"], 1);

  // Greek is written as UTF-8 letters a person can read, not as escapes,
  // and the text is indented by two blanks.
  EXPECT_NE(text.find(Utf8(u8"Δεν ορίσατε αριθμό καταστήματος!")), std::string::npos);
  // rfind at position 0 is a starts-with test: the report opens with "{", a newline and the first
  // key indented by two blanks.
  EXPECT_EQ(text.rfind("{\n  \"tool\": ", 0), 0u) << text;
}

// With no step marked changed, the top-level "changed" turns false; a backup that is set shows up
// as its own key.
TEST(RunReport, ACheckRunAndARestoreSaySo) {
  sRUNREPORT report = AReport();
  report.check = true;
  report.backup = "marvolen3.xml";
  for (auto& step : report.record.steps) step.changed = false;
  const auto doc = nlohmann::ordered_json::parse(RunReportJson(report), nullptr, false);
  EXPECT_EQ(doc["check"], true);
  EXPECT_EQ(doc["backup"], "marvolen3.xml");
  EXPECT_EQ(doc["changed"], false);
}

// Each case first makes every step ok, then gives the last step the case's outcome, so exactly one
// thing differs from a clean run.
TEST(RunReport, OnlyARunWithExitCodeZeroAndEveryStepOkSucceeded) {
  const struct {
    int exitCode;
    eSTEPOUTCOME last;
    bool succeeded;
  } cases[] = {{0, eSTEPOUTCOME::kOk, true},
               {1, eSTEPOUTCOME::kOk, false},
               {0, eSTEPOUTCOME::kFailed, false},
               {0, eSTEPOUTCOME::kSkipped, false}};
  for (const auto& c : cases) {
    sRUNREPORT report = AReport();
    // AReport has a failed and a skipped step; without this reset every case would come out false.
    for (auto& step : report.record.steps) step.outcome = eSTEPOUTCOME::kOk;
    report.record.steps.back().outcome = c.last;
    report.exitCode = c.exitCode;
    const auto doc = nlohmann::json::parse(RunReportJson(report), nullptr, false);
    // The message names the case that failed, e.g. "0 skipped".
    EXPECT_EQ(doc["succeeded"], c.succeeded) << c.exitCode << " " << OutcomeName(c.last);
  }
}

// The replace-whole rule is checked by writing a longer file first and then a shorter one; the
// folder rule is checked by listing the folder after both a good write and a failed one.
TEST(RunReport, TheFileIsReplacedWholeAndNothingElseStaysInItsFolder) {
  TempDir dir;
  const AnsiString path = dir / "report.json";
  AnsiString error;
  // A missing folder is said, and nothing is made.
  EXPECT_FALSE(WriteRunReport(dir / "missing\\report.json", "{}", error));
  EXPECT_NE(error.find("missing"), AnsiString::npos) << error;
  // An empty folder also shows that no temporary file was left behind.
  EXPECT_TRUE(ListFiles(dir.path()).empty());

  // 5000 blanks make the old report longer than the new one, so an in-place overwrite that did not
  // truncate would leave its tail behind.
  ASSERT_TRUE(WriteRunReport(path, std::string(5000, ' ') + "{\"old\": true}", error)) << error;
  const std::string json = RunReportJson(AReport());
  ASSERT_TRUE(WriteRunReport(path, json, error)) << error;
  EXPECT_EQ(ReadFileBytes(path), json);  // nothing of the longer old report left at its end
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"report.json"});

  // A report another program holds open stays as it was, and so does the folder.
  HANDLE held = CreateFileW(AnsiToWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  error.clear();
  EXPECT_FALSE(WriteRunReport(path, "{}", error));
  // The handle is closed before the checks, so that reading the file and removing the TempDir
  // work.
  CloseHandle(held);
  EXPECT_NE(error.find("could not be written"), AnsiString::npos) << error;
  EXPECT_EQ(ReadFileBytes(path), json);
  EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"report.json"});
}

// A check of a large parameter file (thousands of printer entries) has a
// diff of megabytes: the report keeps its head, cut at a line's end, and says
// how much it left out.
TEST(RunReport, ADiffPastItsLimitIsCutAtALineAndSaysHowMuch) {
  // The lines are numbered so that no two are alike, and the diff grows to twice the limit, so it
  // has to be cut.
  std::string diff = "--- a/marvolen.xml\n+++ b/marvolen.xml\n@@ -1,1 +1,100000 @@\n";
  for (int i = 0; diff.size() < 2 * kReportDiffLimit; ++i) diff += "+\t<Key>MARVOLEN" + std::to_string(i) + "</Key>\n";
  // The small pass shows that a diff under the limit is kept whole and gets no note; the large
  // pass checks the cut.
  for (const bool large : {false, true}) {
    sRUNREPORT report = AReport();
    report.record.steps[0].diff = large ? diff : diff.substr(0, 1000) + "\n";
    const auto doc = nlohmann::json::parse(RunReportJson(report), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << large;
    const std::string kept = doc["steps"][0]["diff"];
    const auto& texts = doc["steps"][0]["texts"];
    if (!large) {
      EXPECT_EQ(kept, report.record.steps[0].diff);
      EXPECT_EQ(texts.size(), report.record.steps[0].texts.size());
      continue;
    }
    // The numbered lines are far shorter than 100 bytes, so cutting at the last line end before
    // the limit keeps more than limit minus 100.
    ASSERT_LE(kept.size(), kReportDiffLimit);
    EXPECT_GT(kept.size(), kReportDiffLimit - 100);
    EXPECT_EQ(kept, diff.substr(0, kept.size()));
    EXPECT_EQ(kept.back(), '\n');
    size_t left = 0;
    // Counting the newlines after the cut gives the number of lines left out; the note must report
    // this count.
    for (size_t at = kept.size(); at < diff.size(); ++at) left += diff[at] == '\n';
    ASSERT_TRUE(texts.back().is_string());
    // The note about the cut is appended as the step's last text.
    const std::string note = texts.back();
    EXPECT_EQ(note, "The diff was cut after " + std::to_string(kept.size()) + " of its " + std::to_string(diff.size()) +
                        " bytes: " + std::to_string(left) + " lines left out (standard output shows it all)");
  }
}
