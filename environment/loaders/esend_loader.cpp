// EsProfiles and EinvProfiles, numbered by the "_<n>" names of their elements.
#include "environment/settings/env_constants.h"
#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"
#include "text/ansi_str_split.h"

namespace {

using E = cESPARAM;
using V = cEINVPARAM;

// EsDefCurrency keeps only the text before the first '#' ("EUR#euro" gives "EUR"), and
// ESendCancelWord becomes the non-empty ';'-separated parts.
const sFIELD<E> kEsFields[] = {
    {"EsAlias", &E::EsAlias},
    {"ESendLocation", &E::ESendLocation, eFORM::Integer},
    {"ESendRemove", &E::ESendRemove, eFORM::Flag},
    {"ESendOrganosis", &E::ESendOrganosis, eFORM::Integer},
    {"ESendFieldsDefined", &E::ESendFieldsDefined},
    {"ESendAnalyseComplex", &E::ESendAnalyseComplex, eFORM::Flag},
    {"ESendDataSep", &E::ESendDataSep},
    {"ESendFieldSep", &E::ESendFieldSep},
    {"EsThousandSep", &E::EsThousandSep},
    {"ESendValueSign", &E::ESendValueSign, eFORM::Integer},
    {"ESendIssuerAfm", &E::ESendIssuerAfm},
    {"EsParastat", &E::EsParastat, eFORM::Integer},
    {"EsDefRelParastat", &E::EsDefRelParastat, eFORM::Integer},
    {"EsDefSeira", &E::EsDefSeira},
    {"EsDefCurrency", [](E& r, const AnsiString& t) { r.EsDefCurrency = t.substr(0, t.find('#')); }},
    {"ESendCopyWord", &E::ESendCopyWord},
    {"ESendCancelWord",
     [](E& r, const AnsiString& t) {
       // Clearing first means a repeated ESendCancelWord element replaces the list instead of
       // adding to it.
       r.ESendCancelWord.clear();
       cANSISTRSPLIT words(t, ";");
       for (int i = 0; i < words.count(); ++i)
         if (!words[i].empty()) r.ESendCancelWord.push_back(words[i]);
     }},
    {"ESendMatchHow", &E::ESendMatchHow, eFORM::LowByte},
};

// EinvEafdssList inserts without clearing, so repeated elements add their devices to one set, and
// duplicate devices collapse.
const sFIELD<V> kEinvFields[] = {
    {"EinvAlias", &V::EinvAlias},
    {"EinvEafdssList",
     [](V& r, const AnsiString& t) {
       cANSISTRSPLIT devices(t, ";");
       for (int i = 0; i < devices.count(); ++i)
         if (!devices[i].empty()) r.EinvEafdssList.insert(devices[i]);
     }},
    {"SecurityLevel", &V::SecurityLevel, eFORM::Integer},
    {"EinvSend", &V::EinvSend, eFORM::Integer},
    {"SingleDropPath", &V::SingleDropPath},
    {"SrcVal", &V::SrcVal},
    {"SmtpHost", &V::SmtpHost},
    {"SmtpPort", &V::SmtpPort},
    {"SmtpUseSSL", &V::SmtpUseSSL, eFORM::Flag},
    {"SmtpSyncMode", &V::SmtpSyncMode, eFORM::Flag},
    {"SmtpTimeout", &V::SmtpTimeout, eFORM::Integer},
    {"SendEmail", &V::SendEmail, eFORM::Integer},
    {"SmtpUser", &V::SmtpUser},
    {"SmtpPasswd", &V::SmtpPasswd},
    {"SmtpSubject", &V::SmtpSubject},
    {"SmtpFrom", &V::SmtpFrom},
    {"SmtpDisplayName", &V::SmtpDisplayName},
    {"SmtpCc", &V::SmtpCc},
    {"SmtpBcc", &V::SmtpBcc},
    {"EmailCertSerial", &V::EmailCertSerial},
    {"EmailCertPath", &V::EmailCertPath},
    {"EmailCertPwd", &V::EmailCertPwd},
    {"EmailApiKey", &V::EmailApiKey},
    {"PdfCertPath", &V::PdfCertPath},
    {"PdfCertPwd", &V::PdfCertPwd},
    {"HttpUrl", &V::HttpUrl},
    {"UploadUser", &V::UploadUser},
    {"UploadPasswd", &V::UploadPasswd},
};

// "_3" is profile 3; the digits after "_" as far as they go, so "_-2" and "_x"
// are profile 0.
bool ProfileNumber(const char* name, int& number) {
  // Returns false only when there is no leading underscore, and in that case number is left
  // unchanged; "_12a" gives 12.
  if (name[0] != '_') return false;
  const char* digits = name + 1;
  size_t count = 0;
  while (digits[count] >= '0' && digits[count] <= '9') ++count;
  number = static_cast<int>(AtoL(AnsiString(digits, count)));
  return true;
}

}  // namespace

// Only HttpUrl has a default here, the upload address constant; the other members keep their
// in-class defaults.
cEINVPARAM::cEINVPARAM() : HttpUrl(kDefaultEinvUploadUrl) {}

void ReadEinvFields(cEINVPARAM& record, pugi::xml_node element) {
  ApplyValueElements<cEINVPARAM>(record, kEinvFields, element);
}

// Because the result of ProfileNumber is ignored, a name without '_' falls under profile 0; a
// repeated number starts from the earlier record, so "_2" twice merges the two, with later fields
// winning.
void cENVIRON::LoadEsProfiles(pugi::xml_node given, bool withIssuer) {
  EsProfiles.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node profile : section.root().child("EsProfiles").children()) {
    if (profile.type() != pugi::node_element) continue;
    int number = 0;
    ProfileNumber(profile.name(), number);
    auto earlier = EsProfiles.find(number);
    cESPARAM record = earlier == EsProfiles.end() ? cESPARAM{} : earlier->second;
    for (pugi::xml_node field : profile.children()) {
      if (field.type() != pugi::node_element || !ParamIsValueNode(field)) continue;
      // With withIssuer false, ESendIssuerAfm is skipped, so the issuer tax id keeps its default
      // or the value from an earlier element of the same number.
      if (!withIssuer && std::string_view(field.name()) == "ESendIssuerAfm") continue;
      if (const sFIELD<cESPARAM>* f = FindField<cESPARAM>(kEsFields, field.name()))
        ApplyField(record, *f, ElementText(field));
    }
    EsProfiles[number] = record;
  }
}

void cENVIRON::LoadEinvProfiles(pugi::xml_node given) {
  EinvProfiles.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node profile : section.root().child("EinvProfiles").children()) {
    int number = 0;
    // Unlike EsProfiles, names without '_' are skipped, and a repeated number replaces the whole
    // earlier record with a fresh one.
    if (profile.type() != pugi::node_element || !ProfileNumber(profile.name(), number)) continue;
    cEINVPARAM record;
    ReadEinvFields(record, profile);
    EinvProfiles[number] = record;
  }
  // The root is read as profile 1 only when no numbered profile was found, so a file that has both
  // forms uses only the numbered one.
  if (EinvProfiles.empty()) {
    // Older files keep the one e-invoice set as keys of the root.
    cEINVPARAM record;
    ReadEinvFields(record, section.root());
    EinvProfiles[1] = record;
  }
}
