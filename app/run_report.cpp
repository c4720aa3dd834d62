#include "app/run_report.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "paramstore/safe_save.h"
#include "platform/scoped_win.h"
#include "support/diagnostics/system_texts.h"
#include "support/files/file_utils.h"
#include "support/security/admin_only_acl.h"
#include "text/text_convert.h"

namespace {

const wchar_t kReportTempPrefix[] = L"~rondex-report-";

// Keys keep the order they were written in, so a person reading the file
// finds the run's identity first and its result last.
using json = nlohmann::ordered_json;

// The diff of a check of a large parameter file (thousands of printer
// entries) runs to megabytes: the report keeps its head, cut at a line's
// end, and says how much it left out; standard output has all of it.
std::string CutDiff(const std::string& diff, std::string& note) {
  note.clear();
  if (diff.size() <= kReportDiffLimit) return diff;
  size_t end = diff.rfind('\n', kReportDiffLimit - 1);
  end = end == std::string::npos ? kReportDiffLimit : end + 1;
  size_t lines = 0;
  for (size_t at = end; at < diff.size(); ++at)
    if (diff[at] == '\n') ++lines;
  if (diff.back() != '\n') ++lines;
  note = StrFormat("The diff was cut after %lu of its %lu bytes: %lu lines left out (standard output shows it all)",
                   static_cast<unsigned long>(end), static_cast<unsigned long>(diff.size()),
                   static_cast<unsigned long>(lines));
  return diff.substr(0, end);
}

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
      std::string note;
      const std::string diff = CutDiff(step.diff, note);
      json entry = {{"name", AnsiToUtf8(step.name)},
                    {"outcome", OutcomeName(step.outcome)},
                    {"ms", step.ms},
                    {"changed", step.changed},
                    {"texts", Texts(step.texts)}};
      if (!note.empty()) entry["texts"].push_back(note);
      // The parameter file is UTF-8, and so is its diff.
      if (!diff.empty()) entry["diff"] = diff;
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
  const std::wstring target = LongPathForm(AnsiToWide(path));
  const size_t slash = target.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    error = "it names no folder";
    return false;
  }
  // A name of this process's own: no other program's file is ever taken for
  // a leftover of it, and two runs never meet on one. What a run killed
  // while it wrote its report left goes first.
  RemoveSaveLeftovers(target.substr(0, slash), kReportTempPrefix);
  const std::wstring temp = target.substr(0, slash + 1) + kReportTempPrefix + RunUniqueSuffix() + L".tmp";
  // Made new, with the administrators' list of its own: what the folder's
  // list or an earlier report's would let others do does not come along.
  cSDDLDESCRIPTOR adminsOnly(kAdministratorsOnlyFileSddl);
  cSCOPEDHANDLE file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, adminsOnly.Attributes(), CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) {
    const DWORD created = GetLastError();
    const size_t shown = path.find_last_of("\\/");
    error = "cannot create a file in " + (shown == AnsiString::npos ? AnsiString(".") : path.substr(0, shown)) + ": " +
            SystemErrorText(static_cast<int>(created));
    return false;
  }
  DWORD written = 0;
  bool ok = WriteFile(file.Get(), json.data(), static_cast<DWORD>(json.size()), &written, nullptr) &&
            written == json.size() && FlushFileBuffers(file.Get());
  DWORD code = ok ? ERROR_SUCCESS : GetLastError();
  ok = file.Reset() && ok;
  // Renamed into place: the path holds the earlier report or the new one,
  // whole, never half of it; a rename replaces a link itself, not what it leads to.
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (ok) return true;
  DeleteFileW(temp.c_str());
  error = "it could not be written: " + SystemErrorText(static_cast<int>(code ? code : ERROR_GEN_FAILURE));
  return false;
}
