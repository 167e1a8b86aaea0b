#pragma once
#include <QString>
#include <QWebEngineDownloadRequest>

class QWebEngineProfile;

// What happens to a file a page offers (a receipt or a statement the portal sends as an
// attachment): it is saved into the cashier's downloads folder under a name of its own that
// never replaces another file, and a notice in the page's window names it; a PDF opens from
// there in the program's own viewer. Nothing saved is run, or handed to another program.
//
// Only a page on the program's own site (or a new window such a page opened for the file) may
// offer a file, and only a file of that site: a page of another site (a popup on another host,
// the main window sent elsewhere), a file from another site and a file no page asked for are
// refused with a notice. The site is judged as the window's bar judges it (OriginBar), so only
// pages it follows can offer files.
void SaveDownloads(QWebEngineProfile* profile);

// The name a file offered as suggested is saved under: the last part of its path only, without
// control or formatting characters (which can disguise an extension), leading dots or spaces,
// short enough for the file system, a default when nothing is left. Its copy-th candidate
// (from 1) has " (copy)" before the extension, for when the earlier ones are taken.
QString SafeDownloadName(const QString& suggested, int copy = 1);

// Why a file was not saved, in the words of its notice, from the engine's reason.
QString DownloadFailureReason(QWebEngineDownloadRequest::DownloadInterruptReason reason);
