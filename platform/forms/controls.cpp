/*
 * Wraps the Win32 controls used by the forms. Each TControl holds its window and id, creates its
 * window at positions given in 96-dpi units and scaled to the screen, and keeps its text in
 * detachedText while it has no window. A TForm registers its window class once and passes itself
 * as the creation parameter, so WindowProc can find it again through GWLP_USERDATA; it then
 * creates its controls, runs FormCreate and shows itself. Button and menu clicks reach the form's
 * handlers through Dispatch, and the page control's sheet passes its children's notifications up
 * to the form.
 */
#include "platform/forms/controls.h"

#include <commctrl.h>
#include <commdlg.h>

#include <exception>

#include "platform/forms/application.h"
#include "text/text_convert.h"

namespace {

const wchar_t kFormClass[] = L"TForm";
const wchar_t kSheetClass[] = L"TTabSheet";

// Falls back to 96 when there is no screen DC or it reports no positive value.
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

HFONT MakeFont(bool bold) {
  LOGFONTW lf = {};
  // Converts 8 points to pixels, negative to ask for character height: at 96 dpi, MulDiv(8, 96,
  // 72) rounds 10.67 to 11, giving a height of -11.
  lf.lfHeight = -MulDiv(8, ScreenDpi(), 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lstrcpyW(lf.lfFaceName, L"MS Sans Serif");
  return CreateFontIndirectW(&lf);
}

// The page's controls notify the page; the page hands everything to the form.
LRESULT CALLBACK SheetProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
      // The controls on a sheet are the sheet's children, so their notifications would otherwise
      // never reach the form's handlers.
      return SendMessageW(GetParent(wnd), msg, wp, lp);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Labels and buttons on the sheet draw over the button-face colour, not their own
      // background.
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

void RegisterClasses() {
  static bool done = false;
  // Registers only the sheet class, and only once per process.
  if (done) return;
  done = true;
  WNDCLASSW wc = {};
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.lpfnWndProc = nullptr;
  wc.lpszClassName = kSheetClass;
  wc.lpfnWndProc = SheetProc;
  RegisterClassW(&wc);
}

}  // namespace

// Scales a size given for 96 dpi to the screen: 200 at 144 dpi becomes 300.
int ScalePixels(int pixels) { return MulDiv(pixels, ScreenDpi(), 96); }

AnsiString TControl::Text() const {
  // Before Create, and after the window is gone, the text lives only in detachedText.
  if (!wnd) return detachedText;
  // One extra character is reserved for the terminator; the string is then cut to the count
  // WM_GETTEXT returns.
  int n = static_cast<int>(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  n = static_cast<int>(SendMessageW(wnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0])));
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return WideToAnsi(text);
}

void TControl::SetText(const AnsiString& text) {
  if (!wnd) {
    detachedText = text;
    return;
  }
  std::wstring wide = AnsiToWide(text);
  SendMessageW(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void TControl::Create(HWND parent, const wchar_t* className, DWORD style, DWORD exStyle, int controlId, int left,
                      int top, int width, int height, const AnsiString& text, HFONT font) {
  id = controlId;
  // The control id goes in as the menu handle, so WM_COMMAND from this control carries it.
  wnd = CreateWindowExW(exStyle, className, AnsiToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, ScalePixels(left),
                        ScalePixels(top), ScalePixels(width), ScalePixels(height), parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr), nullptr);
  // FALSE sets the font without a redraw, since the window is only just created.
  if (wnd && font) SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void TLabel::Create(HWND parent, int controlId, int left, int top, const AnsiString& caption, HFONT font) {
  TControl::Create(parent, L"STATIC", SS_LEFT, 0, controlId, left, top, 200, 13, caption, font);
}

void TEdit::Create(HWND parent, int controlId, int left, int top, int width, int height, HFONT font) {
  TControl::Create(parent, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, controlId, left, top, width, height,
                   "", font);
}

void TComboBox::Create(HWND parent, int controlId, int left, int top, int width, int height, HFONT font) {
  // The drop-down list below the edit part needs room of its own.
  TControl::Create(parent, L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, controlId, left,
                   top, width, height + 120, "", font);
}

void TComboBox::ClearItems() { SendMessageW(wnd, CB_RESETCONTENT, 0, 0); }

void TComboBox::AddItem(const AnsiString& item) {
  std::wstring wide = AnsiToWide(item);
  SendMessageW(wnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int TComboBox::ItemCount() const { return static_cast<int>(SendMessageW(wnd, CB_GETCOUNT, 0, 0)); }

void TComboBox::SetItemIndex(int index) { SendMessageW(wnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void TMemo::Create(HWND parent, int controlId, int left, int top, int width, int height, HFONT font) {
  TControl::Create(
      parent, L"EDIT",
      WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
      WS_EX_CLIENTEDGE, controlId, left, top, width, height, "", font);
}

// Re-reads and rewrites the whole text each time, joining lines with CRLF.
void TMemo::AddLine(const AnsiString& line) {
  AnsiString text = Text();
  SetText(text.empty() ? line : text + "\r\n" + line);
}

// Splits on CRLF. Empty text gives no lines, "a\r\nb" gives a and b, and a trailing "\r\n" adds
// one empty last line.
std::vector<AnsiString> TMemo::Lines() const {
  std::vector<AnsiString> lines;
  AnsiString text = Text();
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
    if (end == AnsiString::npos) break;
    start = end + 2;
  }
  return lines;
}

void TButton::Create(HWND parent, int controlId, int left, int top, int width, int height, const AnsiString& caption,
                     HFONT font) {
  TControl::Create(parent, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, controlId, left, top, width, height, caption,
                   font);
}

void TGroupBox::Create(HWND parent, int controlId, int left, int top, int width, int height, const AnsiString& caption,
                       HFONT font) {
  TControl::Create(parent, L"BUTTON", BS_GROUPBOX, 0, controlId, left, top, width, height, caption, font);
}

void TPageControl::Create(TForm& form, int controlId, int sheetId, int left, int top, int width, int height,
                          const AnsiString& pageCaption, HFONT font) {
  RegisterClasses();
  // WS_CLIPSIBLINGS keeps the tab control from painting over the sheet that lies on top of it.
  TControl::Create(form.Handle(), WC_TABCONTROLW, WS_CLIPSIBLINGS, 0, controlId, left, top, width, height, "", font);
  std::wstring caption = AnsiToWide(pageCaption);
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = &caption[0];
  SendMessageW(wnd, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  RECT page = {0, 0, ScalePixels(width), ScalePixels(height)};
  // With FALSE, TCM_ADJUSTRECT shrinks the control's rectangle to its display area. The sheet is
  // placed on that area, offset from the control's scaled position.
  SendMessageW(wnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  // The sheet is a child of the form, not of the tab control. WS_EX_CONTROLPARENT lets the form's
  // dialog keys move into the sheet's controls.
  sheet = CreateWindowExW(WS_EX_CONTROLPARENT, kSheetClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                          ScalePixels(left) + page.left, ScalePixels(top) + page.top, page.right - page.left,
                          page.bottom - page.top, form.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(sheetId)),
                          GetModuleHandleW(nullptr), nullptr);
  // The sheet is raised above the tab control so that it shows in front of it.
  SetWindowPos(sheet, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TStatusBar::Create(HWND parent, int controlId, HFONT font) {
  TControl::Create(parent, STATUSCLASSNAMEW, 0, 0, controlId, 0, 0, 0, 0, "", font);
  // SB_SIMPLE makes the status bar a single part, which SetText writes through SB_SIMPLEID.
  SendMessageW(wnd, SB_SIMPLE, TRUE, 0);
}

void TStatusBar::SetText(const AnsiString& text) {
  // Before Create, the text only goes to detachedText.
  if (!wnd) return TControl::SetText(text);
  const std::wstring wide = AnsiToWide(text);
  SendMessageW(wnd, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(wide.c_str()));
  TControl::SetText(text);
}

namespace {
// The file dialog moves the process into the chosen file's folder even when
// asked not to, and later steps open files relative to the folder the tool was
// started from.
class cCURRENTFOLDERKEEPER {
 public:
  cCURRENTFOLDERKEEPER() {
    // A length of 0 means the current folder could not be read; the keeper then restores nothing.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return;
    folder.resize(length);
    // The second call returns the length without the terminator, so the resize drops the
    // terminator.
    folder.resize(GetCurrentDirectoryW(length, &folder[0]));
  }
  ~cCURRENTFOLDERKEEPER() {
    if (!folder.empty()) SetCurrentDirectoryW(folder.c_str());
  }
  cCURRENTFOLDERKEEPER(const cCURRENTFOLDERKEEPER&) = delete;
  cCURRENTFOLDERKEEPER& operator=(const cCURRENTFOLDERKEEPER&) = delete;

 private:
  std::wstring folder;
};
}  // namespace

bool TOpenDialog::Execute(HWND owner) {
  // The keeper restores the starting folder on every way out, including cancel.
  const cCURRENTFOLDERKEEPER keeper;
  wchar_t file[MAX_PATH * 4] = {0};
  std::wstring initial = AnsiToWide(FileName);
  // The starting name is cut to fit the buffer.
  lstrcpynW(file, initial.c_str(), static_cast<int>(sizeof file / sizeof file[0]));
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = static_cast<DWORD>(sizeof file / sizeof file[0]);
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING;
  // On cancel or error, FileName keeps its previous value.
  if (!GetOpenFileNameW(&ofn)) return false;
  FileName = WideToAnsi(file);
  return true;
}

TForm::~TForm() {
  if (wnd && IsWindow(wnd)) {
    // The link to this object is cleared first, so messages sent while the window is destroyed
    // find no form.
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
  }
  if (font) DeleteObject(font);
  if (boldFont) DeleteObject(boldFont);
}

void TForm::CreateWindowed(const AnsiString& caption, int clientWidth, int clientHeight, int minW, int minH,
                           HMENU menu) {
  RegisterClasses();
  // The form class is registered once per process, after the sheet class.
  static bool registered = false;
  if (!registered) {
    registered = true;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassW(&wc);
  }
  font = MakeFont(false);
  boldFont = MakeFont(true);
  minWidth = ScalePixels(minW);
  minHeight = ScalePixels(minH);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT r = {0, 0, ScalePixels(clientWidth), ScalePixels(clientHeight)};
  // Turns the wanted client size into the outer window size for this style and menu.
  AdjustWindowRectEx(&r, style, menu != nullptr, exStyle);
  wnd = CreateWindowExW(exStyle, kFormClass, AnsiToWide(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                        r.right - r.left, r.bottom - r.top, nullptr, menu, GetModuleHandleW(nullptr), this);
  // If the window could not be made, no controls are created and FormCreate does not run.
  if (!wnd) return;
  // Controls exist before FormCreate runs, and both happen before the window is shown.
  CreateControls();
  FormCreate();
  ShowWindow(wnd, SW_SHOWNORMAL);
  UpdateWindow(wnd);
}

void TForm::Dispatch(int commandId) {
  auto it = handlers.find(commandId);
  // An id with no handler is ignored.
  if (it == handlers.end()) return;
  // No exception may leave a handler: it is shown, as the form library shows them.
  try {
    it->second();
  } catch (const std::exception& e) {
    Application().ShowException(e.what());
  } catch (...) {
    // An exception that is not a std::exception is shown with an empty message.
    Application().ShowException("");
  }
}

LRESULT CALLBACK TForm::WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE is the first message carrying the creation parameter. Messages before it, such as
  // WM_GETMINMAXINFO, find no form, so each use below checks form.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  LRESULT handled = 0;
  // The form may take any message first; when HandleMessage returns true, its result is returned
  // unchanged.
  if (form && form->HandleMessage(msg, wp, lp, handled)) return handled;
  switch (msg) {
    case kShowBoxMessage:
      // The request's event is set only after the box closes, so the asking thread waits on that
      // event, not on this message.
      Application().ShowRequestedBox(wnd, *reinterpret_cast<sBOXREQUEST*>(lp));
      return 1;
    case WM_COMMAND:
      // Clicks of buttons and menu items; edit and combo notifications carry other codes.
      if (form && HIWORD(wp) == 0) form->Dispatch(LOWORD(wp));
      return 0;
    case WM_GETMINMAXINFO:
      if (form) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        mmi->ptMinTrackSize.x = form->minWidth;
        mmi->ptMinTrackSize.y = form->minHeight;
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
      // The form keeps no handle to a window that is being destroyed.
      if (form) form->wnd = nullptr;
      // Closing the main form ends the program.
      if (Application().MainFormHandle() == wnd) {
        Application().SetMainFormHandle(nullptr);
        PostQuitMessage(0);
      }
      return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}
