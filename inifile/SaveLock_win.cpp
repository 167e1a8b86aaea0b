// Windows keeps no advisory lock that every saver can take on a folder: saves go on unlocked, as
// they always did there, and each replaces the file whole.
#include "inifile/SaveLock.h"

SaveLock::SaveLock(const QString&) : state_(State::Unsupported) {}

SaveLock::~SaveLock() = default;
