// Program entry of Rondex install.
#include <windows.h>

#include <exception>

#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "platform/forms/application.h"
#include "support/logbook.h"

namespace {
const char* const kTitle = "Rondex install";

// The environment may ask or warn while it is constructed, long before
// WinMain; its boxes carry the application's title all the same. Defined
// before Environ, so it runs first.
const bool kTitled = [] {
  Application().SetTitle(kTitle);
  return true;
}();
}  // namespace

// The suite's environment exists before the window, from static initialisation on.
cENVIRON Environ(true);

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    Application().Initialize();
    WriteLog("Rondex install " + Environ.ExeVersion + " started by " + Environ.UserName);
    TForm2 form;
    Application().CreateForm(form);
    Application().Run();
  } catch (const std::exception& e) {
    Application().ShowException(e.what());
  } catch (...) {
    Application().ShowException("");
  }
  return 0;
}
