// ADODB.Connection and ADODB.Command through late-bound IDispatch calls.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <vector>

#include "platform/ado/ado.h"
#include "platform/scoped_win.h"
#include "platform/system_calls.h"
#include "text/text_convert.h"

namespace {

// Turns a failed HRESULT into one line: the system's message text when there is one, otherwise a
// fixed text for four COM codes, always followed by the code in hex. For example,
// REGDB_E_CLASSNOTREG on a system without the texts gives "Class not registered (OLE error
// 80040154)".
AnsiString HresultText(HRESULT hr) {
  char* buffer = nullptr;
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(hr), 0,
                 reinterpret_cast<char*>(&buffer), 0, nullptr);
  // The text is trimmed so that it joins the code on one line.
  AnsiString text = buffer ? TrimText(buffer) : AnsiString();
  if (buffer) LocalFree(buffer);
  if (text.empty()) {
    // Systems without the texts of the COM codes still say what went wrong.
    switch (hr) {
      case TYPE_E_LIBNOTREGISTERED:
        text = "Library not registered.";
        break;
      case CO_E_CLASSSTRING:
        text = "Invalid class string";
        break;
      case REGDB_E_CLASSNOTREG:
        text = "Class not registered";
        break;
      case DISP_E_UNKNOWNNAME:
        text = "Unknown name.";
        break;
    }
  }
  AnsiString code = StrFormat("OLE error %08lX", static_cast<unsigned long>(hr));
  return text.empty() ? code : text + " (" + code + ")";
}

// The BSTR belongs to the VARIANT; once it is handed to cDISPATCH::Invoke, VariantClear frees it
// there.
VARIANT Text(const AnsiString& s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(AnsiToWide(s).c_str());
  return v;
}

VARIANT Int(int i) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = i;
  return v;
}

// Maps each alternative of AdoValue to a VARIANT: int to VT_I4, double to VT_R8, and text to a
// BSTR through Text.
VARIANT Value(const AdoValue& value) {
  if (auto i = std::get_if<int>(&value)) return Int(*i);
  if (auto d = std::get_if<double>(&value)) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = *d;
    return v;
  }
  return Text(std::get<AnsiString>(value));
}

// An IDispatch pointer with calls by member name.
class cDISPATCH {
 public:
  cDISPATCH() = default;
  explicit cDISPATCH(IDispatch* d) : d_(d) {}
  // Move-only: the pointer carries exactly one reference, and reset releases it.
  cDISPATCH(cDISPATCH&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
  cDISPATCH& operator=(cDISPATCH&& o) noexcept {
    if (this != &o) {
      reset();
      d_ = o.d_;
      o.d_ = nullptr;
    }
    return *this;
  }
  ~cDISPATCH() { reset(); }
  void reset() {
    if (d_) d_->Release();
    d_ = nullptr;
  }
  IDispatch* get() const { return d_; }
  explicit operator bool() const { return d_ != nullptr; }

  // Resolves the ProgID to its class and creates the object in process or out of process. Either
  // failure raises EAdoError with the HRESULT's text.
  static cDISPATCH Create(const wchar_t* progId) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) throw EAdoError(HresultText(hr));
    IDispatch* d = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&d));
    if (FAILED(hr)) throw EAdoError(HresultText(hr));
    return cDISPATCH(d);
  }

  // args in natural order; they are cleared afterwards.
  void Invoke(const wchar_t* member, WORD flags, std::vector<VARIANT> args, VARIANT* result) const {
    if (!d_) throw EAdoError("ADO object missing");
    DISPID id;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    // The member is looked up by name on every call, so a wrong name fails here with
    // DISP_E_UNKNOWNNAME before anything runs.
    HRESULT hr = d_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      // Invoke owns its arguments, so they are cleared on this early path too.
      for (auto& a : args) VariantClear(&a);
      throw EAdoError(HresultText(hr));
    }
    // The copy is shallow. Only the originals are cleared afterwards, so each BSTR or interface is
    // freed exactly once.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // IDispatch takes them last first
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A property put has to name its single argument DISPID_PROPERTYPUT, or IDispatch refuses the
    // call.
    if (flags & DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    EXCEPINFO info = {};
    hr = d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, nullptr);
    // The arguments are cleared whether or not the call worked.
    for (auto& a : args) VariantClear(&a);
    // The provider's own description wins over the HRESULT text. The EXCEPINFO strings are freed
    // before the throw, so a failure leaks none of them.
    AnsiString description = info.bstrDescription ? WideToAnsi(info.bstrDescription) : AnsiString();
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    if (FAILED(hr)) throw EAdoError(description.empty() ? HresultText(hr) : description);
  }

  // The value is handed over, and Invoke clears it.
  void Put(const wchar_t* member, VARIANT value) const { Invoke(member, DISPATCH_PROPERTYPUT, {value}, nullptr); }
  void PutRef(const wchar_t* member, IDispatch* object) const {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    // This added reference is the one that VariantClear in Invoke releases, so the caller keeps
    // its own.
    object->AddRef();
    Invoke(member, DISPATCH_PROPERTYPUTREF, {v}, nullptr);
  }
  void Call(const wchar_t* member, std::vector<VARIANT> args = {}) const {
    cVARIANT r;
    Invoke(member, DISPATCH_METHOD, std::move(args), &r.v);
  }
  cDISPATCH Object(const wchar_t* member, std::vector<VARIANT> args = {},
                   WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) const {
    cVARIANT r;
    Invoke(member, flags, std::move(args), &r.v);
    // Anything other than a non-null object raises EAdoError, so callers can chain Object calls
    // without checking.
    if (r.v.vt != VT_DISPATCH || !r.v.pdispVal) throw EAdoError("ADO returned no object");
    // The returned cDISPATCH gets a reference of its own, apart from the one r holds.
    r.v.pdispVal->AddRef();
    return cDISPATCH(r.v.pdispVal);
  }
  AnsiString GetText(const wchar_t* member, std::vector<VARIANT> args = {}) const {
    cVARIANT r;
    Invoke(member, DISPATCH_PROPERTYGET, std::move(args), &r.v);
    // A NULL or missing field value reads as empty text, not as an error.
    if (r.v.vt == VT_NULL || r.v.vt == VT_EMPTY) return AnsiString();
    // Numbers and dates are converted to text in place. A value that VariantChangeType cannot
    // convert raises EAdoError.
    if (FAILED(VariantChangeType(&r.v, &r.v, 0, VT_BSTR))) throw EAdoError("ADO value is not text");
    return WideToAnsi(r.v.bstrVal ? r.v.bstrVal : L"");
  }
  bool GetBool(const wchar_t* member) const {
    cVARIANT r;
    Invoke(member, DISPATCH_PROPERTYGET, {}, &r.v);
    if (FAILED(VariantChangeType(&r.v, &r.v, 0, VT_BOOL))) throw EAdoError("ADO value is not a boolean");
    // Any VARIANT_BOOL other than VARIANT_FALSE counts as true.
    return r.v.boolVal != VARIANT_FALSE;
  }

 private:
  IDispatch* d_ = nullptr;
};

// COM stays initialised for the thread as long as an ADO object lives.
class cCOMSCOPE {
 public:
  // CoInitialize succeeds with S_OK, and also with S_FALSE when the thread already had COM. Both
  // results need a matching CoUninitialize; a failure must not get one.
  cCOMSCOPE() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~cCOMSCOPE() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

// Late binding brings no type library, so ADO's enumeration values are written here as numbers.
constexpr int adInteger = 3, adDouble = 5, adVarWChar = 202, adParamInput = 1, adCmdText = 1;
// Given as Execute's options, this tells ADO to build no Recordset.
constexpr int adExecuteNoRecords = 0x80;

class cCOMQUERY : public iADOQUERY {
 public:
  // Each query has its own Command, bound to the shared connection and set to run plain SQL text.
  explicit cCOMQUERY(const cDISPATCH& connection) : command_(cDISPATCH::Create(L"ADODB.Command")) {
    command_.PutRef(L"ActiveConnection", connection.get());
    command_.Put(L"CommandType", Int(adCmdText));
  }
  void SetCommandTimeout(int seconds) override { command_.Put(L"CommandTimeout", Int(seconds)); }
  void SetSql(const AnsiString& sql) override { command_.Put(L"CommandText", Text(sql)); }
  void SetParamAt(int index, const AdoValue& value) override {
    cDISPATCH params = command_.Object(L"Parameters");
    // Parameters are appended until index exists. Each is named p1, p2 and so on, typed after the
    // value being set, input only, with size 4000. With none yet, index 2 appends p1 to p3 and
    // then sets the third.
    while (count_ <= index) {
      int type = std::holds_alternative<int>(value)      ? adInteger
                 : std::holds_alternative<double>(value) ? adDouble
                                                         : adVarWChar;
      cDISPATCH p = command_.Object(L"CreateParameter",
                                    {Text(StrFormat("p%d", count_ + 1)), Int(type), Int(adParamInput), Int(4000)});
      params.Call(L"Append", {Dispatch(p)});
      // count_ is never reset, not even by SetSql, so a later call for a lower index only changes
      // that parameter's value.
      ++count_;
    }
    params.Object(L"Item", {Int(index)}).Put(L"Value", Value(value));
  }
  void ExecSQL() override {
    VARIANT missing;
    VariantInit(&missing);
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how IDispatch marks an optional argument as left out.
    // Here that applies to the first two arguments, ahead of the options.
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    command_.Call(L"Execute", {missing, missing, Int(adExecuteNoRecords)});
  }
  // Execute with no arguments returns a Recordset, which stays in rows_ until Close.
  void Open() override { rows_ = command_.Object(L"Execute"); }
  // With no open rows, Eof reads as end of file, so a loop over a query that was never opened, or
  // was already closed, ends at once.
  bool Eof() override { return !rows_ || rows_.GetBool(L"EOF"); }
  void Next() override { rows_.Call(L"MoveNext"); }
  AnsiString FieldText(const AnsiString& name) override {
    return rows_.Object(L"Fields").Object(L"Item", {Text(name)}).GetText(L"Value");
  }
  AnsiString FieldText(int index) override {
    return rows_.Object(L"Fields").Object(L"Item", {Int(index)}).GetText(L"Value");
  }
  void Close() override {
    if (rows_) rows_.Call(L"Close");
    // rows_ is emptied only after a Close that worked; from then on Eof reads true.
    rows_.reset();
  }

 private:
  // Builds a VARIANT holding its own reference to d's object, for a call that clears it.
  static VARIANT Dispatch(const cDISPATCH& d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = d.get();
    d.get()->AddRef();
    return v;
  }
  cDISPATCH command_;
  cDISPATCH rows_;
  int count_ = 0;
};

class cCOMCONNECTION : public iADOCONNECTION {
 public:
  // com_ is declared before connection_, so COM is initialised before the ADODB object is created
  // and stays up until that object is released.
  cCOMCONNECTION() : connection_(cDISPATCH::Create(L"ADODB.Connection")) {}
  // Errors while closing are swallowed, because a destructor must not throw.
  ~cCOMCONNECTION() override {
    try {
      Close();
    } catch (...) {
    }
  }
  // Bare ADODB objects ask for nothing unless told to; there is no dialog to switch off.
  void SetLoginPrompt(bool) override {}
  void SetConnectionString(const AnsiString& text) override { connection_.Put(L"ConnectionString", Text(text)); }
  void SetCommandTimeout(int seconds) override { connection_.Put(L"CommandTimeout", Int(seconds)); }
  // open_ is this object's own record of the state; Connected never asks ADO.
  void Open() override {
    if (open_) return;
    connection_.Call(L"Open");
    open_ = true;
  }
  bool Connected() const override { return open_; }
  void Close() override {
    if (!open_) return;
    // The connection is marked closed before the call, so a Close that fails is not tried again.
    open_ = false;
    connection_.Call(L"Close");
  }
  // Opens the connection first if needed, then runs the text through a Command used once, with no
  // Recordset.
  void Execute(const AnsiString& sql) override {
    Open();
    cCOMQUERY query(connection_);
    query.SetSql(sql);
    query.ExecSQL();
  }
  std::unique_ptr<iADOQUERY> NewQuery() override { return std::make_unique<cCOMQUERY>(connection_); }
  void BeginTrans() override { connection_.Call(L"BeginTrans"); }
  void CommitTrans() override { connection_.Call(L"CommitTrans"); }
  void RollbackTrans() override { connection_.Call(L"RollbackTrans"); }

 private:
  cCOMSCOPE com_;
  cDISPATCH connection_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<iADOCONNECTION> NewComAdoConnection() { return std::make_unique<cCOMCONNECTION>(); }

// Goes through the system-call table, so a test can put another maker in place of
// NewComAdoConnection.
std::unique_ptr<iADOCONNECTION> NewAdoConnection() { return SysCalls().adoConnection(); }
