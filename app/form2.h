#pragma once
// The installer's one window: fields prefilled from the machine and the four
// buttons that run the store's workflows.
//
// Threads: the window's thread owns the window, its controls, the status bar
// and every message box. A click runs its workflow on one worker thread,
// which runs the steps one after the other; it reads the fields and asks for
// boxes through the window's thread and waits for each answer. The
// environment, the logbook and the parameter store are shared under their
// own locks.
#include <atomic>
#include <functional>

#include "app/workflow_record.h"
#include "platform/critical_section.h"
#include "platform/forms/controls.h"
#include "platform/string_stream.h"
#include "platform/worker_thread.h"

class TForm2 : public TForm {
 public:
  TForm2();
  ~TForm2() override;

  void Create() override;

  // Event handlers. The four workflows run their steps on the calling
  // thread; a click of their buttons runs them on the worker.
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

  // The run buttons' captions, which name their workflows in the logbook.
  static constexpr const char* kQmCaption = "QM μητρική";
  static constexpr const char* kFraPrepareCaption = "FRA ετοιμασία";
  static constexpr const char* kFraSetupCaption = "FRA Setup";
  static constexpr const char* kMyFCaption = "MyF";

  // Runs a workflow's body (ButtonMaClick, ..., MyDataWorkflow) on the calling
  // thread, records each step and leaves the summary in the logbook.
  const sWORKFLOWRECORD& RunWorkflow(const AnsiString& name, void (TForm2::*body)());
  // "MyF" as a workflow of its one step.
  void MyDataWorkflow();

  // True from a click of a run button until its workflow has ended; window's thread.
  bool WorkflowRunning() const { return workflowRunning; }
  // What the last workflow did, step by step.
  const sWORKFLOWRECORD& LastWorkflow() const { return record; }
  // Shows what the running step does in the status bar; from any thread.
  void Progress(const AnsiString& text);

 protected:
  void CreateControls() override;
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  // Starts a workflow on the worker, the run buttons disabled until it ends.
  void StartWorkflow(const AnsiString& name, void (TForm2::*body)());
  // Back on the window's thread after the worker ended.
  void EndWorkflow();
  void EnableRunButtons(bool enabled);
  // Runs one step and records its outcome: failed when it returns false or
  // calls StepFailed. Once a close is asked for, steps are skipped.
  bool RunStep(const char* name, const std::function<bool()>& step);
  void SkipStep(const char* name);
  void StepFailed() { stepOutcome = eSTEPOUTCOME::kFailed; }

  // Resets messageStream to the context word (and ": "), adds the text and shows it.
  void ShowComposed(const char* context, const AnsiString& text);

  TLabel labelPhpZip, labelKat, labelIp, labelAfm, labelDevices;
  HMENU MainMenu1 = nullptr;

  cWORKERTHREAD worker;
  bool workflowRunning = false;
  bool closeRequested = false;
  std::atomic<bool> stopRequested{false};
  sWORKFLOWRECORD record;
  eSTEPOUTCOME stepOutcome = eSTEPOUTCOME::kOk;
  TCriticalSection statusLock;
  AnsiString statusText;
};
