#pragma once
// The form library's controls as thin owners of Win32 windows: a form with
// its creation event and click dispatch, and the controls the main window
// needs. Texts are code page 1253; the windows are the wide (W) ones.
#include <windows.h>

#include <functional>
#include <map>
#include <vector>

#include "text/ansi_string.h"

class TForm;

// Pixels at 96 DPI to the monitor's pixels.
int ScalePixels(int pixels);

class TControl {
 public:
  virtual ~TControl() = default;
  HWND Handle() const { return wnd; }
  int Id() const { return id; }
  AnsiString Text() const;
  void SetText(const AnsiString& text);

 protected:
  // Creates the window as a child of parent; position and size at 96 DPI.
  void Create(HWND parent, const wchar_t* className, DWORD style, DWORD exStyle, int id, int left, int top, int width,
              int height, const AnsiString& text, HFONT font);
  HWND wnd = nullptr;
  int id = 0;
  // The text of a control never created: a form used without its window
  // (the unattended run) keeps its fields' values here.
  AnsiString detachedText;
};

class TLabel : public TControl {
 public:
  void Create(HWND parent, int id, int left, int top, const AnsiString& caption, HFONT font);
};

class TEdit : public TControl {
 public:
  void Create(HWND parent, int id, int left, int top, int width, int height, HFONT font);
};

// An editable combo box with a list of items.
class TComboBox : public TControl {
 public:
  void Create(HWND parent, int id, int left, int top, int width, int height, HFONT font);
  void ClearItems();
  void AddItem(const AnsiString& item);
  int ItemCount() const;
  void SetItemIndex(int index);
};

// A multi-line edit box with both scroll bars.
class TMemo : public TControl {
 public:
  void Create(HWND parent, int id, int left, int top, int width, int height, HFONT font);
  void Clear() { SetText(""); }
  void AddLine(const AnsiString& line);
  std::vector<AnsiString> Lines() const;
};

class TButton : public TControl {
 public:
  void Create(HWND parent, int id, int left, int top, int width, int height, const AnsiString& caption, HFONT font);
};

class TGroupBox : public TControl {
 public:
  void Create(HWND parent, int id, int left, int top, int width, int height, const AnsiString& caption, HFONT font);
};

// A page control with its one page: the page is the parent of the page's controls.
class TPageControl : public TControl {
 public:
  void Create(TForm& form, int id, int sheetId, int left, int top, int width, int height, const AnsiString& pageCaption,
              HFONT font);
  HWND Sheet() const { return sheet; }

 private:
  HWND sheet = nullptr;
};

class TStatusBar : public TControl {
 public:
  void Create(HWND parent, int id, HFONT font);
  // The bar is one simple panel, which shows its own text, not the window's;
  // both are set, so the window's text reads what the panel shows.
  void SetText(const AnsiString& text);
};

class TOpenDialog {
 public:
  AnsiString FileName;
  // Shows the dialog modally; true when the user chose a file.
  bool Execute(HWND owner);
};

// A top-level window of fixed size whose client area is laid out in 96-DPI pixels.
class TForm {
 public:
  TForm() = default;
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Creates the window and its controls, runs the creation event, shows it.
  virtual void Create() = 0;
  // Creates the window (hidden) with the given client size, runs the creation
  // event, then shows it.
  void CreateWindowed(const AnsiString& caption, int clientWidth, int clientHeight, int minWidth, int minHeight,
                      HMENU menu);
  HWND Handle() const { return wnd; }
  void Close() const { PostMessageW(wnd, WM_CLOSE, 0, 0); }
  HFONT Font() const { return font; }
  HFONT BoldFont() const { return boldFont; }

  // Click handlers by control or menu command ID.
  void OnCommand(int id, std::function<void()> handler) { handlers[id] = std::move(handler); }

 protected:
  // A message of the form's window before the form library's own handling;
  // true when handled, with its result.
  virtual bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    (void)msg, (void)wp, (void)lp, (void)result;
    return false;
  }
  // Builds the controls; runs before the creation event.
  virtual void CreateControls() = 0;
  // The form's creation event, before the window is first shown.
  virtual void FormCreate() {}

 private:
  static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  friend class TPageControl;
  void Dispatch(int id);

  HWND wnd = nullptr;
  HFONT font = nullptr;
  HFONT boldFont = nullptr;
  int minWidth = 0, minHeight = 0;
  std::map<int, std::function<void()>> handlers;
};
