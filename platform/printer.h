#pragma once
// The form library's printer and its canvas, over a Windows device context.
// Asked to, the canvas also records what it wrote where, so a page can be checked.
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "text/ansi_string.h"

class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct sDRAWNTEXT {
  AnsiString text;
  int x, y, size, width;
};

class TCanvas {
 public:
  explicit TCanvas(HDC dc = nullptr) : dc(dc) {}
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  void Attach(HDC handle) { dc = handle; }
  HDC Handle() const { return dc; }
  // Font face, character set, colour and the device's pixels per inch; then sizes in points.
  void SetFont(const wchar_t* face, int charset, COLORREF color, int pixelsPerInch);
  void SetFontSize(int points);
  void SetFontColor(COLORREF color);
  int TextWidth(const AnsiString& text);
  int TextHeight(const AnsiString& text);
  void TextOut(int x, int y, const AnsiString& text);
  void SetPen(COLORREF color, int width);
  void Line(int x1, int y1, int x2, int y2);

  // Where each text is recorded with its place; null (nothing recorded) unless a test asks.
  std::vector<sDRAWNTEXT>* record = nullptr;

 private:
  void ApplyFont();
  HDC dc;
  HFONT font = nullptr;
  HPEN pen = nullptr;
  LOGFONTW face = {};
  COLORREF color = 0;
  int ppi = 96;
  int size = 10;
};

class TPrinter {
 public:
  TPrinter() = default;
  // A document still open is abandoned, not ended.
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Selects the printer by name and starts a document; raises EPrinter on failure.
  void BeginDoc(const AnsiString& printerName, const AnsiString& title);
  void EndDoc();
  TCanvas& Canvas() { return canvas; }
  int PageWidth() const;
  int PixelsPerInchY() const;

 private:
  HDC dc = nullptr;
  bool printing = false;
  TCanvas canvas;
};
