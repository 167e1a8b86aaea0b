#pragma once

class QWebEngineProfile;

// The browser profile's settings: its memory kept in bounds over a whole shift, the PDFs the
// portal shows opened in the engine's own viewer, and the files it offers saved.
//
// The profile keeps no files, so its HTTP cache lives in the program's own memory, where the
// engine otherwise lets it grow to 2 % of the machine's memory, at most 50 MB: every page the
// portal serves without no-store stays there, and the program's memory climbs with the
// cashier's navigations until the cache is full. A few MiB still hold the portal's scripts,
// styles and images.
inline constexpr int HttpCacheMaximumBytes = 4 * 1024 * 1024;

// Before the profile's first page: the engine sets its cache up with it.
void ApplyProfileSettings(QWebEngineProfile* profile);
