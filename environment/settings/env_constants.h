#pragma once
// Addresses the settings fall back to when the parameter file names none.

// The tax authority's page that a receipt's QR code points to.
inline constexpr const char* kDefaultQrCodeUrl = "https://www1.aade.gr/tameiakes/myweb/q1.php";
// A public HTTPS site whose Date header serves to check the clock.
inline constexpr const char* kDefaultSyncTimeUrl = "https://www.gov.gr";
// The e-invoice service's upload page when a profile names none.
inline constexpr const char* kDefaultEinvUploadUrl = "https://einvoice.corvanel.gr/dolvane/ifupload.php";
// The chain's two web proxies for myDATA traffic, as the store setup writes them.
inline constexpr const char* kChainWebProxyHosts = "webproxy1.corvanel.gr;webproxy2.corvanel.gr";

// Line identifiers of the "Will terminate" lines of the start-up checks. The
// suite's log readers match them, so they are the ones its other programs write.
inline constexpr int kLineRestartForFolder = 8031;    // restarted as administrator to create a folder
inline constexpr int kLineRestartForWorkflow = 8032;  // restarted as administrator to run a workflow
inline constexpr int kLineFolderNotCreated = 8061;    // a folder could not be created
inline constexpr int kLineVersionUnknown = 6942;      // GetVersionEx failed
inline constexpr int kLineWindowsUnsupported = 6968;  // not Windows NT 5 or later
