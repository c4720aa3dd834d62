// Checks of the franchise store's services: the Nerivox spooler on the back
// office over HTTP and the local Dolvane service through its client library.
#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "support/diagnostics/builtin_texts.h"
#include "support/net/internet.h"
#include "support/diagnostics/message_box.h"
#include "support/basics/version_compare.h"
#include "text/ansi_str_split.h"
#include "platform/scoped_win.h"

namespace {
const char* kCheckLink = "\r\nΕλέγξτε την επικοινωνία με Nerivox!";
// A version answer is one short line; an answer longer than this is something else and is not read on.
const size_t kNerivoxAnswerMaxBytes = 64 * 1024;
// How much of such an answer is shown.
const size_t kNerivoxAnswerShownChars = 64;

using MaiComm3 = int(__cdecl*)(const char*, const char*, const char*, int, char*, int*, int, int);

}  // namespace

bool TForm2::CheckNerivox() {
  const AnsiString ip = Fields.ip;
  const AnsiString url = "http://" + ip + StrFormat(":%d/echo", NerivoxPort);
  iCINTERNET http;
  if (ip.empty()) {
    ShowMessageBox("Δεν δηλώσατε backoffice IP!", kStepMessageFlags);
    return false;
  }
  if (!http.isOpen) {
    ShowComposed("", StrFormat("iCINTERNET error %u", static_cast<unsigned>(http.lastError)) + kCheckLink);
    return false;
  }
  http.ignoreCaCheck = true;
  http.ignoreRevocation = true;
  http.timeouts.connectMs = static_cast<DWORD>(NerivoxConnectTimeoutMs);
  http.timeouts.sendMs = static_cast<DWORD>(NerivoxSendTimeoutMs);
  http.timeouts.receiveMs = static_cast<DWORD>(NerivoxReceiveTimeoutMs);
  Progress("Checking Nerivox at " + ip + " ...");
  if (!http.OpenGetUrl(url.c_str())) {
    AnsiString text = http.lastError == -1
                          ? StrFormat("OpenGetUrl() got status %u", static_cast<unsigned>(http.httpStatus))
                          : StrFormat("OpenGetUrl() error %u", static_cast<unsigned>(http.lastError));
    ShowComposed("", text + kCheckLink);
    return false;
  }
  AnsiString answer;
  if (!http.ReadData(answer, kNerivoxAnswerMaxBytes)) {
    ShowComposed("", StrFormat("ReadData() error %u", static_cast<unsigned>(http.lastError)));
    return false;
  }
  if (answer.size() > kNerivoxAnswerMaxBytes) {
    ShowMessageBox("Nerivox other version: " + answer.substr(0, kNerivoxAnswerShownChars), kStepMessageFlags);
    return false;
  }
  cANSISTRSPLIT parts(answer, " ");
  const AnsiString version = parts[1];
  const bool accepted = parts.count() == 2 && parts[0] == "NerivoxPro" && version.rfind("v.", 0) == 0 &&
                        CompareVersions(version.substr(2, 32), "2.0.4.5") >= 0;
  ShowMessageBox(accepted ? "Nerivox OK:" + version : "Nerivox other version: " + version, kStepMessageFlags);
  return accepted;
}

bool TForm2::CheckDolvane() {
  Progress("Checking Dolvane ...");
  // By name, as the suite loads it: beside the exe, or Windows' folders and PATH, never the current folder.
  const cMODULE library(LoadLibraryA("dolvaneapi.dll"));
  if (!library.Valid()) {
    ShowComposed("", StrFormat("LoadLibrary() failed, error %u", static_cast<unsigned>(GetLastError())));
    return false;
  }
  auto call = reinterpret_cast<MaiComm3>(reinterpret_cast<void*>(GetProcAddress(library.Get(), "_maicomm3")));
  if (!call) {
    ShowMessageBox(BuiltinText(257, Env().Language), kStepMessageFlags);
    return false;
  }
  char answer[32] = {0};
  int length = sizeof answer;
  const int result = call("dummy", "127.0.0.1:20004", "dummy", 5, answer, &length, 120, 2047);
  if (result != 0) {
    ShowMessageBox(StrFormat("Dolvane communication error %d", result), kStepMessageFlags);
    return false;
  }
  // The library says how much it wrote; the buffer is all there is to read.
  if (length < 0) length = 0;
  if (length > static_cast<int>(sizeof answer)) length = sizeof answer;
  const AnsiString version(answer, static_cast<size_t>(length));
  if (CompareVersions(version, "5.0.4.2") < 0) {
    ShowMessageBox("Dolvane OLD version error: " + version, kStepMessageFlags);
    return false;
  }
  ShowMessageBox("Dolvane version o.k.", kStepMessageFlags);
  return true;
}
