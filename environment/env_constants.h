#pragma once
// Addresses the settings fall back to when the parameter file names none.

// The tax authority's page that a receipt's QR code points to.
inline constexpr const char* kDefaultQrCodeUrl = "https://www1.aade.gr/tameiakes/myweb/q1.php";
// A public HTTPS site whose Date header serves to check the clock.
inline constexpr const char* kDefaultSyncTimeUrl = "https://www.gov.gr";
