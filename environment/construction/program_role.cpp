/*
 * Maps an executable file name to its role number by a case-insensitive ASCII comparison against a
 * fixed table, giving 0 when no entry matches.
 */
#include "environment/construction/program_role.h"

int RoleFromExeName(const AnsiString& name) {
  static const struct {
    const char* exe;
    int role;
  } kRoles[] = {
      {"ZodIvarod.exe", 1}, {"QelListen.exe", 2},  {"QelPreproc.exe", 3},
      {"QelBack.exe", 4},   {"QelCliServ.exe", 5}, {"QelClient.exe", 6},
  };
  for (const auto& r : kRoles)
    if (SameTextAscii(name, r.exe)) return r.role;
  return 0;
}
