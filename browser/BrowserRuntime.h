#pragma once
#include <QString>

// Qt WebEngine aborts the whole process when its helper process or its resource files are
// missing, so they are looked for before the first browser is made. Empty when all is there,
// otherwise the reason, naming what is missing.
QString BrowserRuntimeProblem();
