// Devices, alert port, TCP security, clusters, proxies and the post route.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <random>

#include "environment/sections/command_line.h"
#include "environment/idriver_srv.h"
#include "environment/sections/record_fields.h"
#include "environment/sections/section_root.h"
#include "text/ansi_str_split.h"

namespace {

// A number below bound from one sequence per process. Each store's spooler must
// draw an order of the web proxies of its own, so the sequence starts from the
// moment and the process it runs in.
size_t ProxyDraw(size_t bound) {
  // Both statics are built once, on the first call; the seed XORs the tick count with the process
  // id shifted left by 16, and the lock makes concurrent draws take turns on the one sequence.
  // bound must be nonzero, since it is used as a modulus.
  static std::mutex guard;
  static std::minstd_rand sequence(GetTickCount() ^ (GetCurrentProcessId() << 16));
  const std::lock_guard<std::mutex> lock(guard);
  return static_cast<size_t>(sequence()) % bound;
}

// Field table read through FindField and ApplyField in LoadModels; child elements whose names are
// not listed here are ignored.
const sFIELD<cMODELINFO> kModelFields[] = {
    {"AutoZ", &cMODELINFO::AutoZ, eFORM::Flag},
    {"ATime", &cMODELINFO::ATime, eFORM::Flag},
    {"Enabled", &cMODELINFO::Enabled, eFORM::Integer, 0},
    {"Maker", &cMODELINFO::Maker},
    {"IP", &cMODELINFO::IP},
    {"S11", &cMODELINFO::S11},
    {"Pin5", &cMODELINFO::Pin5},
    {"BackDataExDir1", &cMODELINFO::BackDataExDir1},
    {"BackDataExDir2", &cMODELINFO::BackDataExDir2},
};

}  // namespace

void cENVIRON::LoadModels(pugi::xml_node given) {
  // Both sets are rebuilt from scratch, so devices that were removed from the file do not survive
  // a reload.
  Models.clear();
  MarkedModels.clear();
  cSECTIONROOT section(*this, given);
  pugi::xml_node root = section.root();
  for (pugi::xml_node device : root.child("Model").children()) {
    if (device.type() != pugi::node_element) continue;
    const AnsiString name = Utf8ToAnsi(device.name());
    cMODELINFO info;
    // A device given as a plain value sets only Maker; otherwise its child elements are read
    // through the field table.
    if (ParamIsValueNode(device)) {
      info.Maker = ElementText(device);
    } else {
      for (pugi::xml_node field : device.children()) {
        // Non-blank text beside the child elements marks the device, and a marked device later
        // takes its IP from IpXName even when it already has one.
        if (field.type() == pugi::node_pcdata || field.type() == pugi::node_cdata) {
          if (!TrimText(field.value()).empty()) MarkedModels.insert(name);
        } else if (field.type() == pugi::node_element) {
          if (const sFIELD<cMODELINFO>* f = FindField<cMODELINFO>(kModelFields, field.name()))
            ApplyField(info, *f, ElementText(field));
        }
      }
    }
    // A TEST device without an 11-character S11 gets "DAD" followed by the number after the first
    // four characters, padded to eight digits: "TEST12" gives "DAD00000012".
    if (StartsWithNoCase(name, "TEST") && info.S11.size() != 11) {
      info.S11 = StrFormat("DAD%08ld", AtoL(name.substr(4)));
    } else if (StartsWithNoCase(name, "VIRT")) {
      info.Maker = "Marvolen";
      info.IP.clear();
    }
    // emplace keeps the first device of a repeated name.
    Models.emplace(name, info);
  }
  // The first character of each key is dropped and the rest read as a number: "X05" names device
  // NET5. A missing device is created with only its IP, and an existing one is overwritten only
  // when its IP is empty or the device is marked.
  for (pugi::xml_node address : root.child("IpXName").children()) {
    if (!ValueElement(address)) continue;
    const AnsiString key = Utf8ToAnsi(address.name());
    if (key.size() < 2) continue;
    const AnsiString name = StrFormat("NET%ld", AtoL(key.substr(1)));
    const AnsiString ip = ElementText(address);
    auto it = Models.find(name);
    if (it == Models.end()) {
      cMODELINFO info;
      info.IP = ip;
      Models.emplace(name, info);
    } else if (it->second.IP.empty() || MarkedModels.count(name)) {
      it->second.IP = ip;
    }
  }
  // Guarantees that a TEST device exists, with S11 "DAD00000000", even when the file has none.
  if (!Models.count("TEST")) {
    cMODELINFO test;
    test.S11 = StrFormat("DAD%08d", 0);
    Models.emplace("TEST", test);
  }
}

void cENVIRON::SetIpNameVariables() {
  for (auto& [name, device] : Models) {
    if (!StartsWithNoCase(name, "NET")) continue;
    device.IpEnvVar = StrFormat("IP%ldNAME=%s", AtoL(name.substr(3)), device.IP.c_str());
    if (_putenv(device.IpEnvVar.c_str()) != 0) WriteLog("Could not set Environment for " + device.IpEnvVar);
  }
}

// Expects "DEVICE COM<n> <mode>"; empty text clears the port and succeeds, and any other command
// or port sets message and returns false, leaving AlertPortPath empty.
bool cENVIRON::ParseAlertPort(const AnsiString& text, AnsiString& message) {
  AlertPortPath.clear();
  if (text.empty()) return true;
  const auto words = SplitCommandWords(text);
  if (!SameTextAscii(words[0], "DEVICE") || !StartsWithNoCase(words[1], "COM")) {
    message = "Command " + words[0] + " for " + words[1] + " not supported";
    return false;
  }
  // The DCB is zeroed and its DCBlength set before BuildCommDCBA fills it from the mode text, for
  // example "9600,n,8,1".
  AlertPortDcb = DCB{};
  AlertPortDcb.DCBlength = sizeof(DCB);
  if (!BuildCommDCBA(words[2].c_str(), &AlertPortDcb)) {
    message = StrFormat("BuildCommDCB() error %lu", GetLastError());
    return false;
  }
  AlertPortDcb.fBinary = 1;
  AlertPortPath = "\\\\.\\" + words[1];
  return true;
}

void cENVIRON::LoadTcpSecurity(pugi::xml_node given) {
  TcpSecurity.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node rule : section.root().child("TcpSecurity").children()) {
    if (!ValueElement(rule)) continue;
    // The text is split at '#' into a flag and a value: "1#10.0.0.*" gives {true, "10.0.0.*"}; a
    // flag that is not a number stays 0, which means false.
    cANSISTRSPLIT pieces(ElementText(rule), "#", 2);
    int flag = 0;
    TryStrToInt(pieces[0], flag);
    TcpSecurity.push_back({flag != 0, pieces[1]});
  }
}

void cENVIRON::LoadClusters(pugi::xml_node given) {
  Clusters.clear();
  cSECTIONROOT section(*this, given);
  for (pugi::xml_node cluster : section.root().child("Clusters").children()) {
    if (cluster.type() != pugi::node_element) continue;
    // A repeated cluster name overwrites the earlier one.
    Clusters[Utf8ToAnsi(cluster.name())] = ElementText(cluster);
  }
}

// Returns false only when the section root is missing, after logging the section error.
bool cENVIRON::LoadProxyData(pugi::xml_node given) {
  ProxyData.clear();
  cSECTIONROOT section(*this, given);
  if (!section.root()) {
    WriteLog(section.error());
    return false;
  }
  // file and proxy live outside the loop, so an entry that omits File or HostPort keeps the value
  // of the previous entry; erasing before emplace lets a later entry with the same file replace
  // the earlier one.
  AnsiString file;
  cPROXYSERV proxy;
  for (pugi::xml_node entry : section.root().child("ProxyData").children()) {
    if (entry.type() != pugi::node_element) continue;
    for (pugi::xml_node field : entry.children()) {
      if (!ValueElement(field)) continue;
      const std::string_view name = field.name();
      if (name == "File") file = ElementText(field);
      else if (name == "HostPort") proxy.HostPort = ElementText(field);
      else if (name == "Keyword") proxy.Keyword = ElementText(field);
    }
    ProxyData.erase(file);
    ProxyData.emplace(file, proxy);
  }
  return true;
}

void cENVIRON::ParsePostUrl(const AnsiString& url) {
  // The route is reset first, so an unknown scheme or an empty remainder leaves the mode at its
  // default; schemes are matched case-sensitively at the start of the text.
  PostRoute = sPOSTROUTE{};
  auto after = [&](const char* scheme) { return url.substr(std::strlen(scheme)); };
  if (url.rfind("http://", 0) == 0) {
    PostRoute.address = after("http://");
    if (!PostRoute.address.empty()) PostRoute.mode = PostHttp;
  } else if (url.rfind("https://", 0) == 0) {
    PostRoute.address = after("https://");
    if (!PostRoute.address.empty()) PostRoute.mode = PostHttps;
  } else if (url.rfind("proxytax://", 0) == 0) {
    AnsiString host = after("proxytax://");
    if (!host.empty()) {
      PostRoute.proxyHosts.push_back(host);
      PostRoute.mode = PostProxyTax;
    }
  } else if (url.rfind("proxyweb://", 0) == 0) {
    cANSISTRSPLIT hosts(cANSISTRSPLIT(after("proxyweb://"), "/")[0], ";");
    for (int i = 0; i < hosts.count(); ++i)
      if (!hosts[i].empty()) PostRoute.proxyHosts.push_back(hosts[i]);
    // Spread the stores over the web proxies.
    for (size_t i = 1; i < PostRoute.proxyHosts.size(); ++i)
      std::swap(PostRoute.proxyHosts[i], PostRoute.proxyHosts[ProxyDraw(i + 1)]);
    if (!PostRoute.proxyHosts.empty()) PostRoute.mode = PostProxyWeb;
  }
}
