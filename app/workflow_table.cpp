/*
 * Holds the tool's workflows as constant arrays. Each step is a small function that forwards to
 * one method of the form. Each workflow row ties a command-line word, the button's data and a
 * caption to its step array. The lookups scan the rows in table order and return the first match,
 * so on a duplicate word or ID the earlier row wins.
 */
#include "app/workflow_table.h"

#include "app/control_ids.h"
#include "app/form2.h"

namespace {

using R = eSTEPRULE;

bool InstallPhp8(TForm2& f) { return f.InstallPhp8(); }
bool CheckPhp8(TForm2& f) { return f.CheckPhp8(); }
bool CheckNerivox(TForm2& f) { return f.CheckNerivox(); }
bool CheckDolvane(TForm2& f) { return f.CheckDolvane(); }
// The parent and franchise preparations are one method, told apart only by its flag.
bool PrepareParent(TForm2& f) { return f.PrepareTaxSetup(true); }
bool PrepareFranchise(TForm2& f) { return f.PrepareTaxSetup(false); }
bool UpdateTaxSetup(TForm2& f) { return f.UpdateTaxSetup(); }
bool MyDataSetup(TForm2& f) { return f.MyDataSetup(); }
bool RestoreBackup(TForm2& f) { return f.RestoreBackup(); }

// In QM the printer map is updated only when the parent preparation directly before it returned
// ok; if it failed or was skipped, the update is skipped.
const sWORKFLOWSTEP kQmSteps[] = {
    {"InstallPhp8", InstallPhp8},
    {"CheckPhp8", CheckPhp8},
    {"PrepareTaxSetup", PrepareParent},
    {"UpdateTaxSetup", UpdateTaxSetup, R::kAfterSuccess},
};
// Nothing follows the preparation here, so its result changes nothing.
const sWORKFLOWSTEP kFraPrepareSteps[] = {
    {"InstallPhp8", InstallPhp8},          {"CheckPhp8", CheckPhp8},
    {"CheckNerivox", CheckNerivox},        {"CheckDolvane", CheckDolvane},
    {"PrepareTaxSetup", PrepareFranchise},
};
const sWORKFLOWSTEP kFraSetupSteps[] = {
    {"InstallPhp8", InstallPhp8},          {"CheckPhp8", CheckPhp8},
    {"CheckNerivox", CheckNerivox},        {"CheckDolvane", CheckDolvane},
    {"PrepareTaxSetup", PrepareFranchise}, {"UpdateTaxSetup", UpdateTaxSetup, R::kAfterSuccess},
};
const sWORKFLOWSTEP kMyFSteps[] = {
    {"MyDataSetup", MyDataSetup},
};
const sWORKFLOWSTEP kRestoreSteps[] = {
    {"RestoreBackup", RestoreBackup},
};

// The three bold buttons are 105 pixels wide and sit 120 pixels apart from an 8-pixel margin (16,
// 136, 256). The restore row has ID 0 and null members, so HasButton is false, and neither the
// button loop nor WorkflowOfButton ever picks it.
const sWORKFLOW kWorkflows[] = {
    {"QM", "QM μητρική", IDC_BUTTONMA, &TForm2::ButtonMa, &TForm2::ButtonMaClick, 8 + 16, 105, true, kQmSteps},
    {"FRA-PREPARE", "FRA ετοιμασία", IDC_BUTTONFRAPRE, &TForm2::ButtonFraPre, &TForm2::ButtonFraPreClick, 8 + 136, 105,
     true, kFraPrepareSteps},
    {"FRA-SETUP", "FRA Setup", IDC_BUTTONFRESETUP, &TForm2::ButtonFreSetup, &TForm2::ButtonFreSetupClick, 8 + 256, 105,
     true, kFraSetupSteps},
    {"MYF", "MyF", IDC_BUTTON1, &TForm2::Button1, &TForm2::Button1Click, 8 + 472, 35, false, kMyFSteps},
    // A fleet's undo: the command line's only, the window stays as it is.
    {"RESTORE", "Restore", 0, nullptr, nullptr, 0, 0, false, kRestoreSteps},
};

}  // namespace

std::span<const sWORKFLOW> Workflows() { return kWorkflows; }

// A word such as "fra-setup" finds the FRA-SETUP row; an unknown or empty word gives null.
const sWORKFLOW* WorkflowNamed(const AnsiString& word) {
  for (const sWORKFLOW& workflow : kWorkflows)
    if (SameTextAscii(word, workflow.word)) return &workflow;
  return nullptr;
}

const sWORKFLOW* WorkflowOfButton(int controlId) {
  for (const sWORKFLOW& workflow : kWorkflows)
    if (workflow.HasButton() && workflow.controlId == controlId) return &workflow;
  return nullptr;
}
