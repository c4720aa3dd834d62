/*
 * Finds and drives windows of another process, given its id. FindTopLevel returns the first
 * top-level window of that process that is of the wanted kind (dialog class or not) and, unless
 * shownOnly is off, visible. FindChild returns the first child with a given control id.
 * cWINDOWDRIVER keeps the main window it found and the last message box it reported;
 * WaitForMessageBox skips that box and Answer clears it. cRESPONSIVENESSPROBE samples a window
 * from its own thread until Stop.
 */
#include "tests/doubles/window_driver.h"

#include <vector>

#include "app/control_ids.h"
#include "tests/common/png_writer.h"
#include "text/text_convert.h"

namespace {

// found must start null, because the callbacks only set it on a match.
struct sSEARCH {
  DWORD pid;
  bool dialog;  // a message box (#32770) rather than the main window
  HWND found;
  bool shownOnly = true;
};

// Returning FALSE ends EnumWindows at the first match.
BOOL CALLBACK FindTopLevel(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<sSEARCH*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != s->pid || (s->shownOnly && !IsWindowVisible(wnd))) return TRUE;
  wchar_t cls[64] = {0};
  GetClassNameW(wnd, cls, 63);
  if ((std::wstring(cls) == L"#32770") != s->dialog) return TRUE;
  s->found = wnd;
  return FALSE;
}

struct sCHILD {
  int id;
  HWND found;
};

// EnumChildWindows also visits nested children, so a control inside a group is found.
BOOL CALLBACK FindChild(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<sCHILD*>(lp);
  if (GetDlgCtrlID(wnd) != s->id) return TRUE;
  s->found = wnd;
  return FALSE;
}

AnsiString WindowText(HWND wnd) {
  wchar_t text[4096] = {0};
  // Only as much as the answer says: an empty status bar writes nothing, not
  // even the end of the text, into the buffer Wine carries back from the other process.
  const LRESULT length = SendMessageW(wnd, WM_GETTEXT, 4095, reinterpret_cast<LPARAM>(text));
  // The text ends at the returned length. A length outside 1..4095 gives an empty string.
  text[length > 0 && length < 4096 ? length : 0] = 0;
  return WideToAnsi(text);
}

}  // namespace

// Polls every 100 ms: a timeout of 1000 makes 11 tries. main is kept even while the status bar is
// missing.
HWND cWINDOWDRIVER::WaitForMainWindow(DWORD timeoutMs) {
  for (DWORD waited = 0; waited <= timeoutMs; waited += 100) {
    sSEARCH s = {pid, false, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      main = s.found;
      // The window is shown once it is filled; its last control made tells it is complete.
      if (Control(IDC_STATUSBAR1)) return main;
    }
    Sleep(100);
  }
  return nullptr;
}

// Returns null until WaitForMainWindow has found main.
HWND cWINDOWDRIVER::Control(int id) const {
  if (!main) return nullptr;
  sCHILD s = {id, nullptr};
  EnumChildWindows(main, FindChild, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

AnsiString cWINDOWDRIVER::Text(int id) const { return WindowText(Control(id)); }

void cWINDOWDRIVER::SetText(int id, const AnsiString& text) const {
  std::wstring wide = AnsiToWide(text);
  SendMessageW(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Posted, not sent, so a click that opens a modal box does not block the driver.
void cWINDOWDRIVER::Click(int id) const { PostMessageW(Control(id), BM_CLICK, 0, 0); }

// Takes a box only once its label control 0xFFFF exists, so one still being built is retried. A
// box equal to box is skipped until Answer clears it.
bool cWINDOWDRIVER::WaitForMessageBox(AnsiString& text, DWORD timeoutMs) {
  for (DWORD waited = 0; waited <= timeoutMs; waited += 100) {
    sSEARCH s = {pid, true, nullptr};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&s));
    if (s.found && s.found != box) {
      HWND label = GetDlgItem(s.found, 0xFFFF);
      if (label) {
        box = s.found;
        text = WindowText(label);
        return true;
      }
    }
    Sleep(100);
  }
  return false;
}

// shownOnly is false here, so a hidden box still being built counts.
bool cWINDOWDRIVER::BoxExists() const {
  sSEARCH s = {pid, true, nullptr, false};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found != nullptr;
}

AnsiString cWINDOWDRIVER::BoxCaption() const { return box ? WindowText(box) : AnsiString(); }

// Waits up to 100 × 50 ms = 5 s for the box to go before forgetting it.
void cWINDOWDRIVER::Answer(int button) {
  if (!box) return;
  PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
  for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
  box = nullptr;
}

// Copies from the screen at the window's rectangle, so whatever covers it is captured. The
// negative height makes the rows run top-down. The BGRA pixels are reordered to RGB after GdiFlush
// completes the drawing.
bool cWINDOWDRIVER::Screenshot(const AnsiString& pngPath) const {
  if (!main) return false;
  RECT r;
  GetWindowRect(main, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  const auto* bgra = static_cast<const unsigned char*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    rgb[i * 3] = bgra[i * 4 + 2];
    rgb[i * 3 + 1] = bgra[i * 4 + 1];
    rgb[i * 3 + 2] = bgra[i * 4];
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return WritePng(pngPath, w, h, rgb);
}

// The event is manual-reset and starts unsignalled; the thread starts only after the members it
// reads are set.
cRESPONSIVENESSPROBE::cRESPONSIVENESSPROBE(HWND w, DWORD limit, DWORD period)
    : window(w), limitMs(limit), periodMs(period), stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread = CreateThread(nullptr, 0, Main, this, 0, nullptr);
}

cRESPONSIVENESSPROBE::~cRESPONSIVENESSPROBE() {
  Stop();
  CloseHandle(stopEvent);
}

// The wait can last up to limitMs if a sample is in progress.
void cRESPONSIVENESSPROBE::Stop() {
  if (!thread) return;
  SetEvent(stopEvent);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

// Each round waits periodMs unless stopped. A sample counts as unanswered when SendMessageTimeoutW
// returns 0, whether from a timeout or a vanished window. Only this thread writes longest.
DWORD WINAPI cRESPONSIVENESSPROBE::Main(void* p) {
  auto* self = static_cast<cRESPONSIVENESSPROBE*>(p);
  while (WaitForSingleObject(self->stopEvent, self->periodMs) == WAIT_TIMEOUT) {
    if (!IsWindow(self->window)) break;
    DWORD_PTR answer = 0;
    const DWORD before = GetTickCount();
    const LRESULT ok = SendMessageTimeoutW(self->window, WM_NULL, 0, 0, SMTO_NORMAL, self->limitMs, &answer);
    const DWORD took = GetTickCount() - before;
    InterlockedIncrement(&self->samples);
    if (!ok) InterlockedIncrement(&self->unanswered);
    if (took > self->longest) self->longest = took;
  }
  return 0;
}
