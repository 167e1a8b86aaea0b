#include "shell/DisplayPlatform.h"

// Windows always has its desktop.
bool ChooseDisplayPlatform() {
    return true;
}
