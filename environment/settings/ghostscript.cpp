// Finds Ghostscript's console program through its registry entries when the
// parameter file names no PDF converter.
#include "environment/idriver_srv.h"
#include "platform/registry.h"

void cENVIRON::DetectGhostscript() {
  // Runs only when the parameter file left Ps2PdfCmd empty, so a configured converter is never
  // replaced.
  if (Ps2PdfCmd.empty()) {
    std::vector<AnsiString> versions;
    {
      TRegistry reg(sources.localMachine, kSuiteRegistryView);
      if (reg.OpenKeyReadOnly("SOFTWARE\\GPL Ghostscript")) versions = reg.GetKeyNames();
    }
    AnsiString dll;
    // The key used for the listing was closed at the end of its block; this one opens the subkey
    // named by the last name GetKeyNames returned.
    TRegistry reg(sources.localMachine, kSuiteRegistryView);
    if (!versions.empty() && reg.OpenKeyReadOnly("SOFTWARE\\GPL Ghostscript\\" + versions.back()))
      reg.ReadString("GS_DLL", dll);
    if (!dll.empty()) {
      size_t slash = dll.find_last_of("\\/");
      // Keeps GS_DLL's folder with its slash: C:\gs\bin\gsdll.dll gives C:\gs\bin\gswin32c.exe,
      // and a name without any slash gives the bare program name.
      Ps2PdfCmd = (slash == AnsiString::npos ? AnsiString() : dll.substr(0, slash + 1)) + "gswin32c.exe";
    }
  }
  if (Ps2PdfParams.empty())
    Ps2PdfParams = "-dBATCH -dNOPAUSE -dNOOUTERSAVE -dUseCIEColor -sProcessColorModel=DeviceCMYK -sDEVICE=pdfwrite";
}
