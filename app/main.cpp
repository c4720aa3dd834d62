// Program entry of Rondex install.
#include <windows.h>

#include <exception>

#include "app/form2.h"
#include "environment/idriver_srv.h"
#include "platform/forms/application.h"
#include "support/logbook.h"

// The suite's environment exists before the window, from static initialisation on.
cENVIRON Environ(true);

TForm2* Form2 = nullptr;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    Application().SetTitle("Rondex install");
    Application().Initialize();
    WriteLog("Rondex install " + Environ.ExeVersion + " started by " + Environ.UserName);
    TForm2 form;
    Form2 = &form;
    Application().CreateForm(form);
    Application().Run();
    Form2 = nullptr;
  } catch (const std::exception& e) {
    Application().ShowException(e.what());
  } catch (...) {
    Application().ShowException("");
  }
  return 0;
}
