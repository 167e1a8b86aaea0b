/*
 * Works out the user's data folder, trying the environment before the password database.
 */
#include "base/DataHome_linux.h"

#include <pwd.h>
#include <unistd.h>

QByteArray DataHome() {
    const QByteArray configured = qgetenv("XDG_DATA_HOME");
    if (configured.startsWith('/'))
        return configured;
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        const passwd* user = getpwuid(geteuid());
        // A user without an entry gives null, hence the empty result.
        home = user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
    }
    return home.startsWith('/') ? home + "/.local/share" : QByteArray();
}
