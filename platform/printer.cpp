/*
 * TCanvas draws text and lines on a device context and owns the font and pen it makes; TPrinter
 * opens a printer's context, starts a document with one page, and lends that context to its
 * canvas. SetFont must come first, since it sets the face, character set and density from which
 * every later SetFontSize rebuilds the font.
 */
#include "platform/printer.h"

#include "platform/system_calls.h"
#include "text/text_convert.h"

TCanvas::~TCanvas() {
  if (font) DeleteObject(font);
  if (pen) DeleteObject(pen);
}

void TCanvas::SetFont(const wchar_t* faceName, int charset, COLORREF c, int pixelsPerInch) {
  face = LOGFONTW{};
  lstrcpynW(face.lfFaceName, faceName, LF_FACESIZE);
  face.lfCharSet = static_cast<BYTE>(charset);
  face.lfWeight = FW_NORMAL;
  color = c;
  // A non-positive density falls back to 96, the value PixelsPerInchY gives when there is no
  // device context.
  ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
  ApplyFont();
}

void TCanvas::SetFontSize(int points) {
  size = points;
  ApplyFont();
}

void TCanvas::SetFontColor(COLORREF c) {
  color = c;
  if (dc) SetTextColor(dc, color);
}

void TCanvas::ApplyFont() {
  // A negative height asks for the character height in device pixels: 10 points at 600 pixels per
  // inch gives -MulDiv(10, 600, 72) = -83.
  face.lfHeight = -MulDiv(size, ppi, 72);
  HFONT made = CreateFontIndirectW(&face);
  if (dc) {
    // The new font is selected before the old one is deleted, so the context never holds a deleted
    // font; SetPen keeps the same order.
    SelectObject(dc, made);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
  }
  if (font) DeleteObject(font);
  font = made;
}

int TCanvas::TextWidth(const AnsiString& text) {
  std::wstring w = AnsiToWide(text);
  SIZE s = {};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &s);
  return s.cx;
}

int TCanvas::TextHeight(const AnsiString& text) {
  std::wstring w = AnsiToWide(text);
  SIZE s = {};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &s);
  return s.cy;
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  std::wstring w = AnsiToWide(text);
  ::TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
  if (record) record->push_back({text, x, y, size, TextWidth(text)});
}

void TCanvas::SetPen(COLORREF c, int width) {
  HPEN made = CreatePen(PS_SOLID, width, c);
  SelectObject(dc, made);
  SetROP2(dc, R2_COPYPEN);
  if (pen) DeleteObject(pen);
  pen = made;
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

TPrinter::~TPrinter() {
  if (printing) SysCalls().printJob.abortDoc(dc);
  // The canvas is detached first, so it keeps no handle to the context deleted next.
  canvas.Attach(nullptr);
  if (dc) DeleteDC(dc);
}

void TPrinter::BeginDoc(const AnsiString& printerName, const AnsiString& title) {
  std::wstring name = AnsiToWide(printerName);
  dc = SysCalls().printJob.open(name.c_str());
  if (!dc) throw EPrinter("Printer selected is not valid: " + printerName);
  std::wstring docName = AnsiToWide(title);
  DOCINFOW info = {};
  info.cbSize = sizeof info;
  info.lpszDocName = docName.c_str();
  const bool started = SysCalls().printJob.startDoc(dc, &info) > 0;
  // A job that started but has no page is aborted (by the destructor), or it stays in the spooler's queue.
  printing = started;
  if (!started || SysCalls().printJob.startPage(dc) <= 0)
    throw EPrinter(StrFormat("Printer %s cannot start a document, error %lu", printerName.c_str(), GetLastError()));
  canvas.Attach(dc);
}

void TPrinter::EndDoc() {
  // Ending twice, or ending with no started document, does nothing.
  if (!printing) return;
  SysCalls().printJob.endPage(dc);
  SysCalls().printJob.endDoc(dc);
  printing = false;
}

int TPrinter::PageWidth() const { return dc ? GetDeviceCaps(dc, HORZRES) : 0; }
int TPrinter::PixelsPerInchY() const { return dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96; }
