#pragma once
// The settings of the parameter file as data: one row per element name with
// the field it fills, its kind, default, not-a-number value and limits.
#include <span>
#include <variant>

#include "text/ansi_string.h"

class cENVIRON;

// What a text setting does to its text before storing it.
enum class eTEXTRULE { AsIs, Trim, DropTrailingBackslash };

// Bounds applied when an integer is stored (also to a not-a-number value).
struct sLIMIT {
  bool hasMin = false;
  int min = 0, belowMin = 0;  // value < min stores belowMin
  bool hasMax = false;
  int max = 0, aboveMax = 0;  // value > max stores aboveMax
};

struct sSETTING {
  using TextField = AnsiString cENVIRON::*;
  using BoolField = bool cENVIRON::*;
  using IntField = int cENVIRON::*;
  using ShortField = short cENVIRON::*;
  using TimeField = double cENVIRON::*;
  using Handler = void (cENVIRON::*)(const AnsiString&);

  const char* name;
  std::variant<TextField, BoolField, IntField, ShortField, TimeField, Handler> field;
  // Text default; nullptr when the environment derives it from its folders.
  const char* textDefault = nullptr;
  int numberDefault = 0;  // integers and booleans (0 / 1)
  int notANumber = 0;
  sLIMIT limit = {};
  eTEXTRULE textRule = eTEXTRULE::AsIs;
  // A working folder: an empty text keeps the value it had, for "" would
  // put the folders in the current folder and at the root of its drive.
  bool keepWhenEmpty = false;
  // Runs right after the value was stored.
  void (cENVIRON::*afterRead)() = nullptr;
};

std::span<const sSETTING> GeneralSettingRows();
std::span<const sSETTING> ServiceSettingRows();

// The row of an element name in one of the two tables (exact, case-sensitive), or nullptr.
const sSETTING* FindGeneralSetting(const char* name);
const sSETTING* FindServiceSetting(const char* name);

// Stores a setting's text into its field by the row's rules.
void ApplySetting(cENVIRON& env, const sSETTING& row, const AnsiString& text);
// Gives every field of a table its default (fields derived elsewhere excepted).
void ApplyDefaults(cENVIRON& env, std::span<const sSETTING> rows);

// The time rule: "2330" is 23:30, "0.5" is noon; a fraction of a day.
double TimeSettingValue(const AnsiString& text);
