// RESTORE: a numbered backup of the parameter file put back, for a fleet to
// undo a run. It goes through the same save as every other change, so the
// file it replaces becomes the newest numbered backup and a restore can be
// undone by the next one.
#include <pugixml.hpp>

#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/message_box.h"

bool TForm2::RestoreBackup() {
  const char* context = "TForm2::RestoreBackup";
  const AnsiString file = Env().ParamFile;
  const long number = BackupNumber > 0 ? BackupNumber : ParamNewestBackup(file);
  RestoredBackup.clear();
  if (number <= 0) {
    ShowComposed(context, "There is no numbered backup of " + file + "; nothing was restored");
    return false;
  }
  const AnsiString backup = ParamBackupPath(file, number);
  TMemoryStream bytes;
  if (!FileExists(backup) || !bytes.LoadFromFile(backup)) {
    ShowComposed(context, "Backup " + backup + " cannot be read or does not exist; nothing was restored");
    return false;
  }
  // A damaged backup put back would be the store's parameter file from now on.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes.Bytes().data(), bytes.Size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    ShowComposed(context, StrFormat("Backup %s is not well-formed XML (%s at byte %ld); nothing was restored",
                                    backup.c_str(), parsed.description(), static_cast<long>(parsed.offset)));
    return false;
  }
  if (!document.child("Marvolen")) {
    ShowComposed(context, "Backup " + backup + " is not a parameter file (no Marvolen element); nothing was restored");
    return false;
  }
  Progress("Restoring " + ExtractFileName(backup) + " ...");
  if (!SaveParameterBytes(bytes.Bytes(), context)) return false;
  RestoredBackup = ExtractFileName(backup);
  if (CheckOnly) {
    ShowMessageBox("Would put back " + RestoredBackup, kStepMessageFlags);
    ShowPlannedDiff();
  } else {
    ShowMessageBox("Restored " + RestoredBackup + " as " + ExtractFileName(file), kStepMessageFlags);
  }
  return true;
}
