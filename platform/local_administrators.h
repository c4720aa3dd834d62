#pragma once
// Membership of this computer's Administrators group, for accounts other
// than the one the process runs as (whose token answers for itself).
#include <windows.h>

// True when the account is a member of the local Administrators group,
// directly (a user, or the domain group a domain joined to it). False when it
// is not, or when the members cannot be read.
bool IsLocalAdministrator(PSID account);
