#pragma once
// The installer's one window: fields prefilled from the machine and the four
// buttons that run the store's workflows.
//
// Who owns what:
// - The window's thread owns the window, its controls, the status bar and
//   every message box, and the workflow's state (workflowRunning,
//   closeRequested, the guard, the focus to give back).
// - A click copies the fields into Fields and then runs the workflow on the
//   worker thread, which owns Fields and record until the
//   workflow has ended; it touches no control and asks the window's thread
//   for every box (and waits for its answer).
// - statusText and runningStep are shared, under statusLock; stopRequested
//   and sessionEnding are atomic. A box the worker asks for is an
//   sBOXREQUEST handed to the window's thread (SendNotifyMessage) and
//   answered through its event; pendingBox and the serials are the window
//   thread's alone. The environment and the logbook are the suite's, used as the
//   suite's programs use them: the parameter file is opened anew by each step.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/workflow_fields.h"
#include "app/workflow_record.h"
#include "app/workflow_table.h"
#include "platform/critical_section.h"
#include "platform/forms/application.h"
#include "platform/forms/controls.h"
#include "platform/string_stream.h"
#include "paramstore/param_store.h"
#include "platform/worker_thread.h"
#include "support/process/process_command.h"
#include "support/security/workflow_guard.h"
#include "support/archive/zip_archive.h"

class TForm2 : public TForm {
 public:
  TForm2();
  ~TForm2() override;

  void Create() override;

  // Event handlers. A click of a run button starts its workflow (see
  // workflow_table.h) on the worker.
  void FormCreate() override;
  void Button2Click();
  void Exit1Click();
  void ButtonMaClick();
  void ButtonFraPreClick();
  void ButtonFreSetupClick();
  void Button1Click();

  // Steps of the workflows; each shows what it did and returns false when it
  // failed.
  bool InstallPhp8();
  bool CheckPhp8();
  bool CheckNerivox();
  bool CheckDolvane();
  bool PrepareTaxSetup(bool isParent);
  bool UpdateTaxSetup();
  bool MyDataSetup();
  // Puts numbered backup BackupNumber of the parameter file back (the newest
  // when 0), through the save, so that the file it replaces becomes a
  // numbered backup itself.
  bool RestoreBackup();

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

  // What the steps read of the fields: copied at the click (or given by the
  // command line), so that a field edited while a box waits changes nothing
  // the running workflow does.
  sWORKFLOWFIELDS Fields;
  // The fields as the window shows them now, trimmed; window's thread.
  sWORKFLOWFIELDS FieldsOfWindow() const;

  // A check run (/check): every step says what it would do, and none changes
  // anything of the machine. Set before a workflow runs.
  bool CheckOnly = false;
  // A PHP runtime in place that differs from the archive is moved aside and
  // the archive installed without asking (/php:replace). Set before a workflow runs.
  bool PhpReplace = false;
  // The backup RESTORE puts back: its number N in marvolen<N>.xml; 0, the newest.
  long BackupNumber = 0;
  // The backup the last RESTORE put back (or would have), as a file name.
  AnsiString RestoredBackup;

  // Where PHP goes and how it is checked; a test points them at its own folders.
  AnsiString PhpBase = "C:\\";
  AnsiString PhpFolder = "C:\\php8";
  sPROCESSCOMMAND PhpCheckCommand{"c:\\php8\\php.exe", {"-v"}};
  // The last InstallPhp8 unpacked an archive that no checksum vouched for
  // (none given, no <archive>.sha256 beside it); the unattended report says so.
  bool PhpUnpackedUnchecked = false;
  // The port of the Nerivox echo service on the back office.
  int NerivoxPort = 20104;
  // Time-outs of the echo check, in milliseconds, each the total of its phase
  // however slowly the bytes come; a test shortens them.
  // A back office on the store's network connects at once; ten seconds allow for a slow link.
  static constexpr int kNerivoxConnectTimeoutMs = 10000;
  // The request is a few bytes; ten seconds to send them mean the back office is not taking them.
  static constexpr int kNerivoxSendTimeoutMs = 10000;
  // The echo answers at once; a back office whose answer, from the request to its last byte, takes
  // longer is frozen or choked and must not hold the window.
  static constexpr int kNerivoxReceiveTimeoutMs = 30000;
  int NerivoxConnectTimeoutMs = kNerivoxConnectTimeoutMs;
  int NerivoxSendTimeoutMs = kNerivoxSendTimeoutMs;
  int NerivoxReceiveTimeoutMs = kNerivoxReceiveTimeoutMs;

  // Runs a workflow's steps on the calling thread, records each step and
  // leaves the summary in the logbook.
  const sWORKFLOWRECORD& RunWorkflow(const sWORKFLOW& workflow);

  // True from a click of a run button until its workflow has ended; window's thread.
  bool WorkflowRunning() const { return workflowRunning; }
  // Windows is ending the session: a step that can stop between its parts
  // (the unpacking) stops there and leaves nothing half-done; from any thread.
  bool SessionEnding() const { return sessionEnding; }
  // What the last workflow did, step by step.
  const sWORKFLOWRECORD& LastWorkflow() const { return record; }
  // Shows what the running step does in the status bar; from any thread.
  void Progress(const AnsiString& text);

 protected:
  void CreateControls() override;
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  // Starts a workflow on the worker, the run buttons disabled until it ends;
  // refused with a box while another run of the tool holds the computer.
  void StartWorkflow(const sWORKFLOW& workflow);
  // The same for the workflow of a run button.
  void StartWorkflowOf(int controlId);
  // Back on the window's thread after the worker ended; once per workflow.
  void EndWorkflow();
  void EnableRunButtons(bool enabled);
  // Windows asks whether the session may end, then ends it.
  LRESULT QueryEndSession();
  void EndSession(bool ending);
  // A box the worker asked for; answered without showing while the session ends.
  void ShowWorkersBox(sBOXREQUEST& request);
  // Ends the box this thread shows, answering it OK.
  void CloseOpenBox();
  // Runs one step and records its outcome: failed when it returns false.
  // Once a close is asked for, steps are skipped.
  bool RunStep(const sWORKFLOWSTEP& step);
  void SkipStep(const char* name);

  // InstallPhp8's checks before an item is written: room on the base folder's
  // volume for the archive (false, shown and failed, when there is none), and
  // an item's top folder or file beside the runtime that exists already ("" when none).
  bool RoomFor(unsigned long long bytes, int items);
  // A check run's InstallPhp8 past the archive's directory: every item read
  // through and checked as the unpacking would, nothing written.
  bool CheckPhpArchive(cZIPARCHIVE& zip, int count, unsigned long long bytes);
  // A check run's MyDataSetup: the script, the server and each registry value
  // with its current and new value, nothing run or written.
  bool PlanMyData(const AnsiString& store);
  AnsiString OutsideRuntime(const AnsiString& itemName) const;
  // InstallPhp8 with a runtime in PhpFolder: trusted as it is, trusted once
  // made the administrators' (said), refused (shown), or to be replaced by
  // the archive (moved aside; in a check run, would be).
  enum class eRUNTIMEINPLACE { kTrusted, kSecured, kRefused, kReplace };
  eRUNTIMEINPLACE TakeRuntimeInPlace();
  // Moves the runtime aside to PhpFolder.old-<date> (-2, -3, ... when taken);
  // false, shown, when it cannot.
  bool MoveRuntimeAside();
  // The name MoveRuntimeAside would give first.
  AnsiString AsideName() const;

  // Resets messageStream to the context word (and ": "), adds the text and shows it.
  void ShowComposed(const char* context, const AnsiString& text);

  // The parameter file as this run's steps see it: the file, or in a check
  // run what the steps before would have saved.
  std::unique_ptr<cPARAM2> OpenParameters();
  // Saves the store's document as the parameter file (in a check run, only
  // as what the next steps see), and records whether its bytes changed and
  // how; false, shown under context, when the save failed.
  bool SaveParameters(cPARAM2& store, const char* context);
  // Replaces the parameter file's bytes with these, as SaveParameters does.
  bool SaveParameterBytes(const std::string& bytes, const char* context);
  // The file's bytes now, as this run's steps see them; nullopt when there is none.
  std::optional<std::string> ParameterBytes();
  // Records the difference the running step made (or would make) to the file.
  void RecordParameterChange(const std::optional<std::string>& before, const std::string& after);
  // Shows, in a check run, what the step would change of the file.
  void ShowPlannedDiff();

  // What the running step did to the machine; RunStep records it.
  bool stepChanged = false;
  std::string stepDiff;
  // In a check run, InstallPhp8 found an archive it would unpack.
  bool phpUnpackPlanned = false;
  // In a check run, InstallPhp8 would make the runtime in place the
  // administrators' (it is what the archive unpacks) before it is run.
  bool phpSecurePlanned = false;
  // Writes text to the logbook and into the running step's texts, no box.
  void Note(const AnsiString& text);
  // In a check run, the parameter file as the steps so far would have left it.
  std::optional<std::string> plannedParameters;

  TLabel labelPhpZip, labelKat, labelIp, labelAfm, labelDevices;
  HMENU MainMenu1 = nullptr;

  cWORKERTHREAD worker;
  cWORKFLOWGUARD guard;
  bool workflowRunning = false;
  bool closeRequested = false;
  int boxesOpen = 0;
  // The worker's request whose box is on the screen; numbered, so that a box
  // returning late never answers a later request.
  sBOXREQUEST* pendingBox = nullptr;
  unsigned pendingSerial = 0, boxSerial = 0;
  bool shutdownBlocked = false;
  HWND focusBefore = nullptr;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> sessionEnding{false};
  AnsiString runningStep;  // under statusLock
  sWORKFLOWRECORD record;
  TCriticalSection statusLock;
  AnsiString statusText;
};
