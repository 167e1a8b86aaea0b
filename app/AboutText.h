#pragma once
#include <QString>

// Who supplies the program: "firm - contact\rtelephone - e-mail", fixed when it is built.
QString AboutText();
