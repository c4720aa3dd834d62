#pragma once
// What the window's fields are prefilled with on this computer. The
// unattended run takes the same for whatever its command line leaves out.
#include <vector>

#include "text/ansi_string.h"

class cENVIRON;

// The PHP archives offered, the default first.
std::vector<AnsiString> PhpArchiveChoices(const cENVIRON& env);
// The store number in the suite's GeoLocation; empty when there is none.
AnsiString StoreNumberOfMachine(cENVIRON& env);

// From the parameter file: the back office's address in EsPostUrl and the
// franchise owner's tax id of the "QM INVOICE" profile; empty when absent.
struct sPARAMFILEFIELDS {
  AnsiString backOfficeIp;
  AnsiString ownerTaxId;
};
sPARAMFILEFIELDS FieldsOfParameterFile(cENVIRON& env);
