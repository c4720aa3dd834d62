#pragma once
// Every workflow of the tool, in one table: the window's buttons, the command
// line (its parser and usage text), the unattended run with its report and
// the list of what is disabled while one runs all read it. Adding a workflow
// is one row and its steps.
#include <cstddef>
#include <span>

#include "text/ansi_string.h"

class TForm2;
class TButton;

// Whether a step runs after the one before it failed. A failed step does not
// stop the others; only the preparation's result decides whether the printer
// map is updated after it.
enum class eSTEPRULE {
  kAlways,
  kAfterSuccess,  // skipped when the step before it failed or was skipped
};

struct sWORKFLOWSTEP {
  const char* name;  // in the logbook's summary and the report
  // Runs the step on the window's form; false when it failed (its boxes have
  // said why).
  bool (*run)(TForm2& form);
  eSTEPRULE rule = eSTEPRULE::kAlways;
};

struct sWORKFLOW {
  const char* word;     // after /run:, e.g. "FRA-SETUP"
  const char* caption;  // the button's caption, and the workflow's name in the logbook
  // The window's button; for a workflow of the command line only, 0 and nulls.
  int controlId;  // the button's fixed ID
  TButton TForm2::*button;
  void (TForm2::*click)();  // the button's click handler
  int left, width;          // the button on the "Run" group, in pixels at 96 DPI
  bool bold;
  std::span<const sWORKFLOWSTEP> steps;

  bool HasButton() const { return button != nullptr; }
};

// The workflows in the order of their buttons.
std::span<const sWORKFLOW> Workflows();
// The workflow a word after /run: names, in any case; null for none.
const sWORKFLOW* WorkflowNamed(const AnsiString& word);
// The workflow of a button; null for none.
const sWORKFLOW* WorkflowOfButton(int controlId);
