// Unpacking the PHP runtime and checking that the interpreter runs.
#include "app/form2.h"
#include "support/archive_checksum.h"
#include "support/file_utils.h"
#include "support/message_box.h"
#include "support/run_exe.h"
#include "support/staging_folder.h"
#include "support/text_convert.h"
#include "support/zip_archive.h"

void TForm2::InstallPhp8() {
  PhpUnpackedUnchecked = false;
  if (DirectoryExists(PhpFolder)) {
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
  // Checked once the archive is open: it is held without write or delete
  // sharing, so the bytes hashed are the bytes unpacked. An archive other
  // than the one the chain released is not unpacked at all.
  Progress("Checking the PHP archive's SHA-256 ...");
  const sCHECKSUMRESULT checksum = VerifyArchiveChecksum(path, Fields.Sha256);
  if (checksum.outcome == eCHECKSUM::kMismatch || checksum.outcome == eCHECKSUM::kUnreadable) {
    StepFailed();
    ShowComposed(context, checksum.text + "; nothing was unpacked");
    zip.Close();
    return;
  }
  PhpUnpackedUnchecked = checksum.outcome == eCHECKSUM::kNone;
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
