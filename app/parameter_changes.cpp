// The parameter file as each step of a run sees it, and what a step changes
// of it: in a real run the file itself; in a check run the bytes the steps
// before would have saved, so that every step's difference is the one a
// real run would make, and nothing is written.
#include "app/form2.h"
#include "app/unattended_run.h"
#include "environment/idriver_srv.h"
#include "paramstore/param_encoding.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/message_box.h"
#include "text/text_convert.h"
#include "text/unified_diff.h"

std::optional<std::string> TForm2::ParameterBytes() {
  if (CheckOnly && plannedParameters) return plannedParameters;
  TMemoryStream file;
  if (!FileExists(Env().ParamFile) || !file.LoadFromFile(Env().ParamFile)) return std::nullopt;
  // As the store reads it: a difference between the file in its own code
  // page and the saved UTF-8 would apply to neither.
  sPARAMTEXT text = DecodeParamBytes(file.Bytes());
  return text.error.empty() ? std::move(text.utf8) : file.Bytes();
}

std::unique_ptr<cPARAM2> TForm2::OpenParameters() {
  if (CheckOnly && plannedParameters) return std::make_unique<cPARAM2>(Env(), sPARAMBYTES{*plannedParameters});
  return std::make_unique<cPARAM2>(Env());
}

void TForm2::RecordParameterChange(const std::optional<std::string>& before, const std::string& after) {
  // The save always writes; what counts is whether the bytes differ.
  if (!before || *before != after) stepChanged = true;
  const AnsiString name = ExtractFileName(Env().ParamFile);
  stepDiff = UnifiedDiff(before.value_or(""), after, "a/" + AnsiToUtf8(name), "b/" + AnsiToUtf8(name));
}

bool TForm2::SaveParameters(cPARAM2& store, const char* context) {
  const std::optional<std::string> before = ParameterBytes();
  if (CheckOnly) {
    std::string planned = ParamBytes(store);
    const AnsiString problem = ParamBytesProblem(planned);
    if (!problem.empty()) {
      ShowComposed(context, "Param file save error: Could not save file " + Env().ParamFile + ": " + problem +
                                "; nothing was changed");
      return false;
    }
    plannedParameters = std::move(planned);
    RecordParameterChange(before, *plannedParameters);
    return true;
  }
  if (!ParamSave(store, Env().ParamFile, true)) {
    ShowComposed(context, "Param file save error: " + store.ErrorText);
    return false;
  }
  RecordParameterChange(before, ParameterBytes().value_or(""));
  return true;
}

bool TForm2::SaveParameterBytes(const std::string& bytes, const char* context) {
  const std::optional<std::string> before = ParameterBytes();
  if (CheckOnly) {
    plannedParameters = bytes;
    RecordParameterChange(before, bytes);
    return true;
  }
  AnsiString error;
  if (!ParamSaveBytes(Env().ParamFile, bytes, error)) {
    ShowComposed(context, "Param file save error: " + error);
    return false;
  }
  RecordParameterChange(before, ParameterBytes().value_or(""));
  return true;
}

void TForm2::ShowPlannedDiff() {
  if (stepDiff.empty()) {
    ShowMessageBox("No change", kStepMessageFlags);
    return;
  }
  int added = 0, removed = 0;
  size_t at = 0;
  while (at < stepDiff.size()) {
    const size_t end = stepDiff.find('\n', at);
    const std::string_view line(stepDiff.data() + at, (end == std::string::npos ? stepDiff.size() : end) - at);
    if (line.starts_with("+") && !line.starts_with("+++ ")) ++added;
    if (line.starts_with("-") && !line.starts_with("--- ")) ++removed;
    at = end == std::string::npos ? stepDiff.size() : end + 1;
  }
  ShowMessageBox(StrFormat("Would change %s: %d lines removed, %d added", ExtractFileName(Env().ParamFile).c_str(),
                           removed, added),
                 kStepMessageFlags);
  PrintUtf8(stepDiff);
}
