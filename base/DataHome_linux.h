#pragma once
#include <QByteArray>

// The user's data folder as the XDG base directories name it: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share (the home from $HOME, or the user's entry when $HOME is not
// an absolute path). Empty when no home is known.
QByteArray DataHome();
