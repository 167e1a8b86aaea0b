#pragma once
#include <QString>

// Who supplies the program: "firm - contact\rtelephone - e-mail", fixed when it is built.
QString AboutText();
// Whom to call about a payment, on one line: "firm - contact, telephone - e-mail".
QString SupplierContact();
