// The main window: layout, menu and the wiring of its events.
#include "app/form2.h"

#include "app/control_ids.h"
#include "support/diagnostics/message_box.h"

TForm2::TForm2() = default;

// The window owns the menu and destroys it with itself. A workflow still
// running ends first: it uses the form and asks its window for boxes.
TForm2::~TForm2() { worker.Join(); }

void TForm2::Create() {
  MainMenu1 = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, IDM_EXIT1, L"Exit");
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
  CreateWindowed("Rondex install", 545, 338, 500, 300, MainMenu1);
}

void TForm2::CreateControls() {
  HWND form = Handle();
  PageControl1.Create(*this, IDC_PAGECONTROL1, IDC_TABSHEET1, 0, 0, 545, 319, "Install", Font());
  HWND page = PageControl1.Sheet();
  HFONT font = Font(), bold = BoldFont();

  // Created in the tab order of the page.
  labelPhpZip.Create(page, IDC_LABEL_PHPZIP, 8, 16, "PHP zip", font);
  labelKat.Create(page, IDC_LABEL_KAT, 312, 16, "Αρ , καταστήματος", font);
  labelIp.Create(page, IDC_LABEL_IP, 312, 72, "Backoffice IP (μόνο για Franchise)", font);
  labelAfm.Create(page, IDC_LABEL_AFM, 312, 128, "ΑΦΜ (Franchise)", font);
  labelDevices.Create(page, IDC_LABEL_DEVICES, 8, 72, "ΕΑΦΔΣΣ (Franchise)", font);
  Button2.Create(page, IDC_BUTTON2, 248, 28, 25, 25, "...", font);
  EditKat.Create(page, IDC_EDITKAT, 312, 32, 121, 21, font);
  EditIP.Create(page, IDC_EDITIP, 312, 88, 121, 21, font);
  GroupBox1.Create(page, IDC_GROUPBOX1, 8, 208, 521, 65, "Run", font);
  // The group's buttons sit on the page at the group's offset, so their clicks reach the form.
  for (const sWORKFLOW& workflow : Workflows())
    if (workflow.HasButton())
      (this->*workflow.button)
          .Create(page, workflow.controlId, workflow.left, 208 + 24, workflow.width, 25, workflow.caption,
                  workflow.bold ? bold : font);
  EditAfm.Create(page, IDC_EDITAFM, 312, 144, 121, 21, font);
  Memo1.Create(page, IDC_MEMO1, 8, 88, 185, 97, font);
  Edit1.Create(page, IDC_EDIT1, 8, 32, 241, 21, font);
  StatusBar1.Create(form, IDC_STATUSBAR1, font);

  OnCommand(IDC_BUTTON2, [this] { Button2Click(); });
  OnCommand(IDM_EXIT1, [this] { Exit1Click(); });
  for (const sWORKFLOW& workflow : Workflows())
    if (workflow.HasButton()) OnCommand(workflow.controlId, [this, click = workflow.click] { (this->*click)(); });
}

void TForm2::ShowComposed(const char* context, const AnsiString& text) {
  messageStream.Clear();
  messageStream << context;
  if (*context) messageStream << ": ";
  messageStream << text;
  ShowMessageBox(messageStream, kStepMessageFlags);
}
