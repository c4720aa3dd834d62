/*
 * Turns a workflow's step records into answers: each outcome's name, whether all steps were ok,
 * whether any changed the machine, and one summary line.
 */
#include "app/workflow_record.h"

const char* OutcomeName(eSTEPOUTCOME outcome) {
  switch (outcome) {
    case eSTEPOUTCOME::kOk:
      return "ok";
    case eSTEPOUTCOME::kFailed:
      return "failed";
    case eSTEPOUTCOME::kSkipped:
      // Skipped falls out of the switch to the return below, as would any other value.
      break;
  }
  return "skipped";
}

bool sWORKFLOWRECORD::Succeeded() const {
  for (const auto& step : steps)
    if (step.outcome != eSTEPOUTCOME::kOk) return false;
  return true;
}

bool sWORKFLOWRECORD::Changed() const {
  for (const auto& step : steps)
    if (step.changed) return true;
  return false;
}

AnsiString sWORKFLOWRECORD::Summary() const {
  AnsiString line = "Workflow " + name + ":";
  for (size_t i = 0; i < steps.size(); ++i) {
    const sSTEPRECORD& step = steps[i];
    line += (i ? ", " : " ") + step.name + " " + OutcomeName(step.outcome);
    // A skipped step never ran, so it gets no change word and no time.
    if (step.outcome != eSTEPOUTCOME::kSkipped)
      line += StrFormat(" %s %lu ms", step.changed ? "changed" : "unchanged", static_cast<unsigned long>(step.ms));
  }
  return line;
}
