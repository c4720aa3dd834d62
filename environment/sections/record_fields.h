#pragma once
// Section records filled field by field from value elements: a table per
// record type names each element, the member it fills and the form in
// which its text is read.
#include <windows.h>

#include <climits>
#include <functional>
#include <span>
#include <string_view>
#include <variant>

#include <pugixml.hpp>

#include "paramstore/param_store.h"
#include "text/ansi_string.h"
#include "text/text_convert.h"

enum class eFORM {
  Text,         // unchanged
  UpperText,    // upper case by the system's 8-bit code page
  TrimmedText,  // blanks and control characters removed at both ends
  Integer,      // trimmed decimal; the parse default when it is not one
  Flag,         // integer with parse default 0, true when non-zero
  LowByte,      // integer, only its low 8 bits kept
};

template <class R>
struct sFIELD {
  const char* name;
  std::variant<AnsiString R::*, int R::*, bool R::*, signed char R::*, unsigned char R::*,
               std::function<void(R&, const AnsiString&)>>
      member;
  eFORM form = eFORM::Text;
  int parseDefault = 0;
};

// Upper case as the system's 8-bit code page has it (Greek on a store's computer).
inline AnsiString UpperSystem(AnsiString text) {
  if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// The text of a value element as every value of the parameter file is read.
inline AnsiString ElementText(pugi::xml_node element) { return Utf8ToAnsi(element.text().get()); }

inline bool IsElement(pugi::xml_node n) { return n.type() == pugi::node_element; }
// An element that holds a value, not further elements.
inline bool ValueElement(pugi::xml_node n) { return IsElement(n) && ParamIsValueNode(n); }

// The number a row's form reads from a text.
inline int NumberByForm(const AnsiString& text, eFORM form, int parseDefault) {
  switch (form) {
    case eFORM::Flag:
      return ToIntDef(text, 0) != 0;
    case eFORM::LowByte:
      return ToIntDef(text, parseDefault) & 0xFF;
    default:
      return ToIntDef(text, parseDefault);
  }
}

// The row's form decides how the text is read; the member only holds the result.
template <class R>
void ApplyField(R& record, const sFIELD<R>& field, const AnsiString& text) {
  std::visit(
      [&](auto&& member) {
        using M = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<M, AnsiString R::*>) {
          record.*member = field.form == eFORM::UpperText     ? UpperSystem(text)
                           : field.form == eFORM::TrimmedText ? TrimText(text)
                                                              : text;
        } else if constexpr (std::is_same_v<M, int R::*>) {
          record.*member = NumberByForm(text, field.form, field.parseDefault);
        } else if constexpr (std::is_same_v<M, bool R::*>) {
          record.*member = NumberByForm(text, field.form == eFORM::LowByte ? eFORM::LowByte : eFORM::Flag, 0) != 0;
        } else if constexpr (std::is_same_v<M, signed char R::*>) {
          record.*member = static_cast<signed char>(NumberByForm(text, field.form, field.parseDefault) & 0xFF);
        } else if constexpr (std::is_same_v<M, unsigned char R::*>) {
          record.*member = static_cast<unsigned char>(NumberByForm(text, field.form, field.parseDefault) & 0xFF);
        } else {
          member(record, text);
        }
      },
      field.member);
}

template <class R>
const sFIELD<R>* FindField(std::span<const sFIELD<R>> fields, const char* name) {
  for (const auto& f : fields)
    if (std::string_view(f.name) == name) return &f;
  return nullptr;
}

// Applies every value-element child of element that names a field, in document order.
template <class R>
void ApplyValueElements(R& record, std::span<const sFIELD<R>> fields, pugi::xml_node element) {
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element || !ParamIsValueNode(child)) continue;
    if (const sFIELD<R>* f = FindField(fields, child.name())) ApplyField(record, *f, ElementText(child));
  }
}
