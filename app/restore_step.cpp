// RESTORE: a numbered backup of the parameter file put back, for a fleet to
// undo a run. It goes through the same save as every other change, so the
// file it replaces becomes the newest numbered backup and a restore can be
// undone by the next one.
#include <pugixml.hpp>

#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "paramstore/param_store.h"
#include "support/files/file_utils.h"
#include "support/diagnostics/message_box.h"

bool TForm2::RestoreBackup() {
  const char* context = "TForm2::RestoreBackup";
  const AnsiString file = Env().ParamFile;
  // The newest is the file that carries the highest number, whatever its name
  // spells it as ("marvolen0007.xml").
  const AnsiString backup = BackupNumber > 0 ? ParamBackupPath(file, BackupNumber) : ParamNewestBackupPath(file);
  RestoredBackup.clear();
  if (backup.empty()) {
    ShowComposed(context, "There is no numbered backup of " + file + "; nothing was restored");
    return false;
  }
  TMemoryStream bytes;
  if (!FileExists(backup) || !bytes.LoadFromFile(backup)) {
    ShowComposed(context, "Backup " + backup + " cannot be read or does not exist; nothing was restored");
    return false;
  }
  // A backup put back is the store's parameter file from now on: it must be
  // one that this tool and the suite load, read by the same rules (its
  // encoding, the depth bound), with one root, the suite's.
  const cPARAMBASE2 document(sPARAMBYTES{bytes.Bytes()}, "Marvolen");
  if (!document.ErrorText.empty()) {
    ShowComposed(context, "Backup " + backup + " is not well-formed XML as the parameter file is read (" +
                              document.ErrorText + "); nothing was restored");
    return false;
  }
  if (!document.Root) {
    ShowComposed(context, "Backup " + backup + " is not a parameter file (no Marvolen element); nothing was restored");
    return false;
  }
  int roots = 0;
  for (pugi::xml_node node : document.Document.children())
    if (node.type() == pugi::node_element) ++roots;
  if (roots != 1) {
    ShowComposed(context, StrFormat("Backup %s is not well-formed XML (%d root elements); nothing was restored",
                                    backup.c_str(), roots));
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
