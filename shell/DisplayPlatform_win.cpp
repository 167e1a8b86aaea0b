#include "shell/DisplayPlatform.h"

const char NoDisplayMessage[] = "";

// Windows always has its desktop.
bool ChooseDisplayPlatform() {
    return true;
}
