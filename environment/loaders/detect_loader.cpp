// EsDetect: the detection profiles with their numbered field objects.
#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"
#include "text/ansi_str_split.h"

namespace {

using X = cXMLDATA;
using O = cFIELDOBJ;

// Maps each value element name of an EsfProfile to the cXMLDATA member it fills and how its text
// converts.
const sFIELD<X> kProfileFields[] = {
    {"ProfileName", &X::ProfileName},
    {"LinesPerPage", &X::LinesPerPage, eFORM::Integer},
    {"PageSeparator", &X::PageSeparator, eFORM::LowByte},
    {"FirstLine1stPage", &X::FirstLine1stPage, eFORM::Integer},
    {"FirstLine2ndPgCo", &X::FirstLine2ndPgCo, eFORM::Integer},
    {"LastLinePos", &X::LastLinePos, eFORM::Integer},
    {"FirstItemPos", &X::FirstItemPos, eFORM::Integer},
    {"FloatFieldReset",
     [](X& p, const AnsiString& t) {
       // Up to three comma-separated parts are read, and a part that is not a number becomes 0,
       // e.g. "5,x,7" gives 5, 0, 7.
       cANSISTRSPLIT parts(t, ",", 3);
       for (int i = 0; i < 3; ++i) p.FloatFieldReset[i] = ToIntDef(parts[i], 0);
     }},
    {"DefDocType", &X::DefDocType, eFORM::Integer},
    {"FirstFooterRule", &X::FirstFooterRule},
    {"WScriptFile", &X::WScriptFile},
};

// Value elements of an EsfObject child and the cFIELDOBJ members they fill.
const sFIELD<O> kObjectFields[] = {
    {"PagePos", &O::PagePos, eFORM::Integer}, {"Col", &O::Col, eFORM::Integer},
    {"Line", &O::Line, eFORM::Integer},       {"Width", &O::Width, eFORM::Integer},
    {"EsField", &O::EsField, eFORM::Integer}, {"fromTop", &O::fromTop, eFORM::Flag},
    {"isRegex", &O::isRegex, eFORM::Flag},    {"Filter", &O::Filter},
};

}  // namespace

bool cENVIRON::LoadDetectProfiles(pugi::xml_node given, AnsiString& message) {
  // The cDETECT is made by the first load and kept; each load clears its profiles first, so a
  // failed root leaves none.
  if (!Detect) Detect = std::make_unique<cDETECT>();
  Detect->profiles.clear();
  cSECTIONROOT section(*this, given);
  // When no section root can be had, its error text goes to message and the load answers false.
  if (!section.root()) {
    message = section.error();
    return false;
  }
  for (pugi::xml_node element : section.root().child("EsDetect").children("EsfProfile")) {
    Detect->profiles.push_back(std::make_unique<cXMLDATA>());
    cXMLDATA& profile = *Detect->profiles.back();
    // Children that are not elements are skipped, and value elements whose name is not in the
    // table are ignored.
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      if (ParamIsValueNode(child)) {
        if (const sFIELD<X>* f = FindField<X>(kProfileFields, child.name()))
          ApplyField(profile, *f, ElementText(child));
      } else if (std::string_view(child.name()) == "EsfObject") {
        cFIELDOBJ object;
        // Object ids count from 1 in document order within each profile, e.g. the third EsfObject
        // gets 3.
        object.ObjectId = static_cast<int>(profile.objects.size()) + 1;
        ApplyValueElements<O>(object, kObjectFields, child);
        profile.objects.push_back(object);
      }
    }
  }
  return true;
}
