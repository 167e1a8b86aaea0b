#pragma once
#include <QUrl>

// The web address whose site a page at address belongs to: a blob's or a file system entry's
// is the address inside it (blob:https://host/… is host's); a page with no address of its own
// (about:blank, about:srcdoc, nothing yet) has none, and belongs to the site that made it.
QUrl SiteAddress(const QUrl& address);
