// Unpacking the PHP runtime and checking that the interpreter runs.
#include "app/form2.h"
#include "support/message_box.h"
#include "support/run_exe.h"
#include "support/text_convert.h"
#include "support/zip_archive.h"

void TForm2::InstallPhp8() {
  DWORD attributes = GetFileAttributesW(AnsiToWide(PhpFolder).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ShowMessageBox("Dir. c:\\php8 already exists!", kStepMessageFlags);
    return;
  }
  const char* context = "TForm2::InstallPhp8";
  const AnsiString path = TrimText(Edit1.Text());
  cZIPARCHIVE zip;
  if (!zip.Open(path)) {
    ShowComposed(context, "Could not open " + path);
    return;
  }
  int count = 0;
  int result = zip.ItemCount(count);
  if (result == ZR_OK) result = zip.SetBaseFolder(AnsiToWide(PhpBase));
  if (result != ZR_OK) {
    ShowComposed(context, "ZIP error: " + ZipResultText(result));
    return;
  }
  for (int i = 0; i < count; ++i) {
    AnsiString name;
    unsigned long long size = 0;
    result = zip.GetItem(i, name, size);
    if (result != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error: ", i) + ZipResultText(result));
      break;
    }
    if (size == 0) continue;
    result = zip.UnpackItem(i);
    if (result != ZR_OK) {
      ShowComposed(context, StrFormat("Item %d ZIP error for ", i) + name + ": " + ZipResultText(result));
      break;
    }
  }
  zip.Close();
  ShowMessageBox("PHP8 installation job finished!", kStepMessageFlags);
}

void TForm2::CheckPhp8() {
  AnsiString out, err, error;
  if (!RunExeWait(PhpCheckCommand, &out, &err, &error, 300, nullptr)) {
    ShowMessageBox(error, kStepMessageFlags);
    return;
  }
  ShowMessageBox("PHP seems to be ok:\r\n\r\n" + out, kStepMessageFlags);
}
