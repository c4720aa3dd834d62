#pragma once
// Stands for SQL Server behind ADO (a store's server cannot run here): it
// records what it is asked, serves rows, and refuses as a server would.
#include <string>
#include <vector>

#include "platform/ado/ado.h"
#include "platform/system_calls.h"

struct sADOSERVER {
  std::vector<std::string> calls;
  std::vector<std::vector<AnsiString>> rows;
  std::string refuseOpen;       // the provider's text when the connection is refused
  std::string refuseExecute;    // the server's text when a command fails
  bool foreignFailure = false;  // a command fails with an error type of the provider's own (not std::exception)
};

// Makes every new ADO connection one of the double's while it lives.
class cADODOUBLE {
 public:
  cADODOUBLE();
  ~cADODOUBLE();
  cADODOUBLE(const cADODOUBLE&) = delete;
  cADODOUBLE& operator=(const cADODOUBLE&) = delete;
  sADOSERVER server;

 private:
  cSYSCALLSOVERRIDE override;
};
