/*
 * Declares the records held in two maps keyed by profile number: e-send profiles and e-invoice
 * parameter sets. Member initializers give what a profile holds for the elements it omits.
 * ReadEinvFields fills an e-invoice set from the value children of an element.
 */
#pragma once
// Numbered e-send profiles and e-invoice parameter sets.
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "support/basics/no_case_compare.h"
#include "text/ansi_string.h"

// One e-send profile. By default the data separator is a marker text and the field separator is a
// semicolon.
struct cESPARAM {
  AnsiString EsAlias;
  int ESendLocation = 0;
  bool ESendRemove = false;
  int ESendOrganosis = 2;
  AnsiString ESendFieldsDefined;
  bool ESendAnalyseComplex = true;
  AnsiString ESendDataSep = "~~~ESEND~~~";
  AnsiString ESendFieldSep = ";";
  AnsiString EsThousandSep;
  int ESendValueSign = 1;
  AnsiString ESendIssuerAfm;
  int EsParastat = 500;
  int EsDefRelParastat = 0;
  AnsiString EsDefSeira;
  AnsiString EsDefCurrency = "0";
  AnsiString ESendCopyWord = "ΑΝΤΙΓΡΑΦΟ";
  // The cancel words form a list with one word by default, while the copy word above is a single
  // text.
  std::vector<AnsiString> ESendCancelWord = {"ΑΚΥΡΩΤΙΚΟ"};
  unsigned char ESendMatchHow = 3;
};

struct cEINVPARAM {
  AnsiString EinvAlias;
  // The device names this set covers, kept in a NoCaseNameSet.
  NoCaseNameSet EinvEafdssList;
  int SecurityLevel = 5;
  int EinvSend = 0;
  AnsiString SingleDropPath;
  AnsiString SrcVal;
  AnsiString SmtpHost;
  AnsiString SmtpPort;
  bool SmtpUseSSL = false;
  bool SmtpSyncMode = true;
  int SmtpTimeout = 100000;
  int SendEmail = 0;
  AnsiString SmtpUser;
  AnsiString SmtpPasswd;
  AnsiString SmtpSubject = "ΗΛΕΚΤΡΟΝΙΚΟ ΤΙΜΟΛΟΓΙΟ";
  AnsiString SmtpFrom;
  AnsiString SmtpDisplayName;
  AnsiString SmtpCc;
  AnsiString SmtpBcc;
  AnsiString EmailCertSerial;
  AnsiString EmailCertPath;
  AnsiString EmailCertPwd;
  AnsiString EmailApiKey;
  AnsiString PdfCertPath;
  AnsiString PdfCertPwd;
  AnsiString HttpUrl;  // the e-invoice service's upload page unless a file names one
  AnsiString UploadUser;
  AnsiString UploadPasswd;
  cEINVPARAM();
};

using EsProfileTable = std::map<int, cESPARAM>;
using EinvProfileTable = std::map<int, cEINVPARAM>;

// Applies the value-element children of an element to an e-invoice set.
void ReadEinvFields(cEINVPARAM& record, pugi::xml_node element);
