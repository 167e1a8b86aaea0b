// Portal code that reaches into the main window: must not build with the portal sources'
// include path.
#include "portal/PageScripts.h"

#include "app/FMain.h"
