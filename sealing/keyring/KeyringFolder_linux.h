#pragma once
#include <QByteArray>

namespace sealing {

// The folder where the session's keyring keeps its files ($XDG_DATA_HOME/keyrings), or the
// nearest folder above it that exists.
QByteArray KeyringFolder();

// Why that folder would take no new file now, as an errno value (EROFS, ENOSPC, EDQUOT, EACCES,
// EIO, …), or 0 when it would. The keyring daemon tells none of this when it cannot store an item:
// its error reads as a fault of the keyring ("Couldn't create item: …"), in its own language.
int KeyringFolderRefusal(const QByteArray& folder);

} // namespace sealing
