// Program entry of Rondex install.
#include <windows.h>

#include <exception>

#include "environment/idriver_srv.h"
#include "platform/forms/application.h"
#include "support/logbook.h"
#include "support/text_convert.h"

// The suite's environment exists before the window, from static initialisation on.
cENVIRON Environ(true);

namespace {

LRESULT CALLBACK PlaceholderProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

// Stands in for the main window until it is built.
HWND CreatePlaceholderWindow(HINSTANCE instance) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = PlaceholderProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"TForm2";
  RegisterClassW(&wc);
  std::wstring caption = AnsiToWide(Application().Title());
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, caption.c_str(),
                             WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                             CW_USEDEFAULT, 561, 396, nullptr, nullptr, instance, nullptr);
  if (wnd) ShowWindow(wnd, SW_SHOWNORMAL);
  return wnd;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  try {
    Application().SetTitle("Rondex install");
    Application().Initialize();
    if (Application().Terminated()) return 0;
    WriteLog("Rondex install " + Environ.ExeVersion + " started by " + Environ.UserName);
    Application().SetMainFormHandle(CreatePlaceholderWindow(instance));
    Application().Run();
  } catch (const std::exception& e) {
    Application().ShowException(e.what());
  } catch (...) {
    Application().ShowException("");
  }
  return 0;
}
