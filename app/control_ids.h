#pragma once
// Fixed IDs of the main window's controls and menu items, so the window can
// be driven from outside (tests, a technician company's automation).

enum eFORM2IDS {
  IDC_PAGECONTROL1 = 1001,
  IDC_TABSHEET1 = 1002,
  IDC_EDIT1 = 1010,    // PHP zip archive (editable combo box)
  IDC_BUTTON2 = 1011,  // "..."
  IDC_EDITKAT = 1012,  // store number
  IDC_EDITIP = 1013,   // back-office IP
  IDC_EDITAFM = 1014,  // franchise owner's tax id
  IDC_MEMO1 = 1015,    // signature devices
  IDC_GROUPBOX1 = 1016,
  IDC_BUTTONMA = 1017,        // "QM μητρική"
  IDC_BUTTONFRAPRE = 1018,    // "FRA ετοιμασία"
  IDC_BUTTONFRESETUP = 1019,  // "FRA Setup"
  IDC_BUTTON1 = 1020,         // "MyF"
  IDC_STATUSBAR1 = 1021,
  IDC_LABEL_PHPZIP = 1030,
  IDC_LABEL_KAT = 1031,
  IDC_LABEL_IP = 1032,
  IDC_LABEL_AFM = 1033,
  IDC_LABEL_DEVICES = 1034,
  IDM_EXIT1 = 2001,  // File > Exit
};
