// Keeps ProgramDir\win32\dolvaneapi.dll no older than ProgramDir\dolvaneapi.dll.
#include "environment/idriver_srv.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/system_texts.h"
#include "support/basics/version_compare.h"
#include "text/text_convert.h"

namespace {
// A version text counts as unreadable when it is empty or starts with "Undefined" in any case.
bool Unreadable(const AnsiString& version) { return version.empty() || StartsWithNoCase(version, "Undefined"); }
}  // namespace

void cENVIRON::KeepDolvaneCopy() {
  const AnsiString source = ProgramDir + "\\dolvaneapi.dll";
  const AnsiString copy = ProgramDir + "\\win32\\dolvaneapi.dll";
  bool remake = !FileExists(copy);
  if (!remake) {
    AnsiString sourceVersion = FileVersionText(source.c_str());
    AnsiString copyVersion = FileVersionText(copy.c_str());
    // Remake only when the source version is readable and the copy's is unreadable or compares
    // lower, so an unreadable source version keeps any existing copy.
    remake = !Unreadable(sourceVersion) && (Unreadable(copyVersion) || CompareVersions(copyVersion, sourceVersion) < 0);
  }
  if (!remake) return;
  ForceDirectories(ProgramDir + "\\win32");
  // FALSE lets CopyFileW overwrite the existing copy.
  if (!CopyFileW(AnsiToWide(source).c_str(), AnsiToWide(copy).c_str(), FALSE))
    WriteLog(StrFormat("CopyFile(dolvaneapi.dll) error %lu", GetLastError()));
}
