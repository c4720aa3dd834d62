// Unpacking the PHP runtime and checking that the interpreter runs.
#include "app/form2.h"
#include "environment/command_line.h"
#include "support/admin_only_acl.h"
#include "support/file_utils.h"
#include "support/message_box.h"
#include "support/run_exe.h"
#include "support/staging_folder.h"
#include "support/text_convert.h"
#include "support/zip_archive.h"

namespace {

// The administrator's process and later the spooler run what is in the
// runtime's folder: one that a user made, or may change, is not trusted.
// False with the text to show when the folder or the program (each when it
// exists) can be changed by anyone but the administrators.
bool RuntimeIsAdminOnly(const AnsiString& folder, const AnsiString& program, AnsiString& problem) {
  for (const AnsiString& path : {folder, program}) {
    const std::wstring wide = AnsiToWide(path);
    if (path.empty() || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!OnlyAdministratorsCanChange(wide, problem)) {
      problem += "; php.exe was not run";
      return false;
    }
  }
  return true;
}

}  // namespace

void TForm2::InstallPhp8() {
  if (DirectoryExists(PhpFolder)) {
    AnsiString problem;
    if (!RuntimeIsAdminOnly(PhpFolder, PhpFolder + "\\php.exe", problem)) {
      StepFailed();
      ShowComposed("TForm2::InstallPhp8", problem);
      return;
    }
    ShowMessageBox("Dir. c:\\php8 already exists!", kStepMessageFlags);
    return;
  }
  const char* context = "TForm2::InstallPhp8";
  const AnsiString path = Fields.zip;
  cZIPARCHIVE zip;
  if (!zip.Open(path)) {
    StepFailed();
    ShowComposed(context, "Could not open " + path);
    return;
  }
  int count = 0;
  int result = zip.ItemCount(count);
  // The items are unpacked beside the runtime's folder and moved in only when
  // every one of them succeeded: a partial C:\php8 would be taken by every
  // later press for an installed runtime.
  const std::wstring folderName = AnsiToWide(PhpFolder.substr(PhpFolder.find_last_of("\\/") + 1));
  cSTAGINGFOLDER staging(AnsiToWide(PhpBase), L"~" + folderName + L".rondex-unpack");
  DWORD error = 0;
  if (result == ZR_OK) result = staging.Create(error) ? zip.SetBaseFolder(staging.Path()) : ZR_NOFILE;
  if (result != ZR_OK) {
    StepFailed();
    ShowComposed(context, "ZIP error: " + ZipResultText(result));
    return;
  }
  bool complete = true;
  unsigned long long unpacked = 0;
  for (int i = 0; i < count && complete; ++i) {
    // Windows ending the session would end this process half-way through
    // the items; stopping here leaves nothing of them behind.
    if (SessionEnding()) {
      ShowComposed(context, StrFormat("Stopped at item %d of %d: Windows is ending the session", i, count));
      complete = false;
      break;
    }
    AnsiString name;
    unsigned long long size = 0;
    result = zip.GetItem(i, name, size);
    unpacked += size;
    Progress(StrFormat("Unpacking PHP: item %d of %d, %.1f MB", i + 1, count, static_cast<double>(unpacked) / 1e6));
    if (result != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error: ", i) + ZipResultText(result));
      complete = false;
    } else if (size != 0 && (result = zip.UnpackItem(i)) != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": " + ZipResultText(result));
      complete = false;
    }
  }
  zip.Close();
  if (!complete) StepFailed();
  if (complete && !staging.Commit(folderName, error)) {
    StepFailed();
    ShowComposed(context, StrFormat("Could not move the unpacked items into %s, error %lu", PhpBase.c_str(),
                                    static_cast<unsigned long>(error)));
  }
  ShowMessageBox("PHP8 installation job finished!", kStepMessageFlags);
}

void TForm2::CheckPhp8() {
  AnsiString out, err, error;
  DWORD exitCode = 0;
  Progress("Checking PHP ...");
  // What is checked is the program the command runs and its folder, named
  // as PhpFolder when it is that folder.
  const AnsiString program = SplitCommandWords(PhpCheckCommand)[0];
  const size_t slash = program.find_last_of("\\/");
  AnsiString folder = slash == AnsiString::npos ? AnsiString() : program.substr(0, slash);
  if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, folder.c_str(), -1, PhpFolder.c_str(), -1) == CSTR_EQUAL)
    folder = PhpFolder;
  AnsiString problem;
  if (!RuntimeIsAdminOnly(folder, program, problem)) {
    StepFailed();
    ShowComposed("TForm2::CheckPhp8", problem);
    return;
  }
  if (!RunExeWait(PhpCheckCommand, &out, &err, &error, 300, nullptr, &exitCode)) {
    StepFailed();
    ShowMessageBox(error, kStepMessageFlags);
    return;
  }
  // A runtime that cannot start (0xC0000135: a DLL it needs is missing) ends
  // at once and prints nothing; that is no working PHP.
  const char* context = "TForm2::CheckPhp8";
  if (exitCode != 0) {
    StepFailed();
    ShowComposed(context, StrFormat("PHP does not work: '%s' ended with exit code 0x%08lX", PhpCheckCommand.c_str(),
                                    static_cast<unsigned long>(exitCode)));
    return;
  }
  if (TrimText(out).empty()) {
    StepFailed();
    ShowComposed(context, "PHP does not work: '" + PhpCheckCommand + "' printed no version");
    return;
  }
  ShowMessageBox("PHP seems to be ok:\r\n\r\n" + out, kStepMessageFlags);
}
