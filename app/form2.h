#pragma once
// The installer's one window: fields prefilled from the machine and the four
// buttons that run the store's workflows.
#include "platform/forms/controls.h"
#include "platform/string_stream.h"

class TForm2 : public TForm {
 public:
  TForm2();
  ~TForm2() override;

  void Create() override;

  // Event handlers
  void FormCreate() override;
  void Button2Click();
  void Exit1Click();
  void ButtonMaClick();
  void ButtonFraPreClick();
  void ButtonFreSetupClick();
  void Button1Click();

  // Steps of the workflows
  void InstallPhp8();
  void CheckPhp8();
  void CheckNerivox();
  void CheckDolvane();
  bool PrepareTaxSetup(bool isParent);
  void UpdateTaxSetup();

  TPageControl PageControl1;
  TComboBox Edit1;
  TButton Button2;
  TEdit EditKat;
  TEdit EditIP;
  TEdit EditAfm;
  TMemo Memo1;
  TGroupBox GroupBox1;
  TButton ButtonMa;
  TButton ButtonFraPre;
  TButton ButtonFreSetup;
  TButton Button1;
  TStatusBar StatusBar1;
  TOpenDialog OpenDialog1;
  TStringStream messageStream;

  // Where PHP goes and how it is checked; a test points them at its own folders.
  AnsiString PhpBase = "C:\\";
  AnsiString PhpFolder = "C:\\php8";
  AnsiString PhpCheckCommand = "c:\\php8\\php.exe -v";
  // The port of the Nerivox echo service on the back office.
  int NerivoxPort = 20104;
  // Time-outs of the echo check, in milliseconds; a test shortens them.
  // A back office on the store's network connects at once; ten seconds allow for a slow link.
  static constexpr int kNerivoxConnectTimeoutMs = 10000;
  // The request is a few bytes; ten seconds to send them mean the back office is not taking them.
  static constexpr int kNerivoxSendTimeoutMs = 10000;
  // The echo answers at once; a back office that stays silent longer is frozen and must not freeze the window.
  static constexpr int kNerivoxReceiveTimeoutMs = 30000;
  int NerivoxConnectTimeoutMs = kNerivoxConnectTimeoutMs;
  int NerivoxSendTimeoutMs = kNerivoxSendTimeoutMs;
  int NerivoxReceiveTimeoutMs = kNerivoxReceiveTimeoutMs;

 protected:
  void CreateControls() override;

 private:
  // Resets messageStream to the context word (and ": "), adds the text and shows it.
  void ShowComposed(const char* context, const AnsiString& text);

  TLabel labelPhpZip, labelKat, labelIp, labelAfm, labelDevices;
  HMENU MainMenu1 = nullptr;
};
