#include "app/run_report.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "paramstore/safe_save.h"
#include "text/text_convert.h"

namespace {

// Keys keep the order they were written in, so a person reading the file
// finds the run's identity first and its result last.
using json = nlohmann::ordered_json;

json Texts(const std::vector<AnsiString>& texts) {
  json list = json::array();
  for (const AnsiString& text : texts) list.push_back(AnsiToUtf8(text));
  return list;
}

}  // namespace

std::string RunReportJson(const sRUNREPORT& report) {
  try {
    json steps = json::array();
    for (const sSTEPRECORD& step : report.record.steps) {
      json entry = {{"name", AnsiToUtf8(step.name)},
                    {"outcome", OutcomeName(step.outcome)},
                    {"ms", step.ms},
                    {"changed", step.changed},
                    {"texts", Texts(step.texts)}};
      // The parameter file is UTF-8, and so is its diff.
      if (!step.diff.empty()) entry["diff"] = step.diff;
      steps.push_back(entry);
    }
    json document = {
        {"tool", "Rondex install"},
        {"version", AnsiToUtf8(report.toolVersion)},
        {"reportVersion", kRunReportVersion},
        {"computer", AnsiToUtf8(report.computer)},
        {"user", AnsiToUtf8(report.user)},
        {"workflow", AnsiToUtf8(report.workflow)},
        {"check", report.check},
        {"fields",
         {{"store", AnsiToUtf8(report.store)}, {"ip", AnsiToUtf8(report.ip)}, {"zip", AnsiToUtf8(report.zip)}}}};
    if (!report.backup.empty()) document["backup"] = AnsiToUtf8(report.backup);
    document["steps"] = steps;
    document["notes"] = Texts(report.notes);
    document["changed"] = report.record.Changed();
    document["succeeded"] = report.exitCode == 0 && report.record.Succeeded();
    document["exitCode"] = report.exitCode;
    // A byte the conversion let through unmapped must not cost the whole report.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  } catch (const std::exception&) {
    return "";
  }
}

bool WriteRunReport(const AnsiString& path, const std::string& json, AnsiString& error) {
  return SaveFileSafely(path, json, error);
}
