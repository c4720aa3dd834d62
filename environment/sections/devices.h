#pragma once
// Records of the fiscal devices and the network sections of the parameter file.
#include <windows.h>

#include <map>
#include <set>
#include <vector>

#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

struct cMODELINFO {
  bool AutoZ = true;
  bool ATime = false;
  int Enabled = 1;
  AnsiString Maker;
  AnsiString IP;
  AnsiString S11;
  AnsiString Pin5;
  AnsiString IpEnvVar;  // "IP<n>NAME=<IP>" of a network device, once set
  AnsiString BackDataExDir1;
  AnsiString BackDataExDir2;
};

struct cTCPSECURITY {
  bool flag = false;
  AnsiString text;
};

struct cPROXYSERV {
  AnsiString HostPort;
  AnsiString Keyword;
};

using ModelTable = std::map<AnsiString, cMODELINFO, NoCaseCompare>;
using ClusterTable = std::map<AnsiString, AnsiString, NoCaseCompare>;
using ProxyTable = std::map<AnsiString, cPROXYSERV, NoCaseCompare>;

// How documents are posted for e-sending, from EsPostUrl.
enum ePOSTMODE { PostHttp = 0, PostHttps = 1, PostProxyTax = 2, PostProxyWeb = 3, PostNone = 4 };

struct sPOSTROUTE {
  int mode = PostNone;
  AnsiString address;
  std::vector<AnsiString> proxyHosts;
};
