#pragma once
#include <QString>

// Scripts sent to the portal's pages. They rely on the page's own jQuery `$`.

inline const QString HideSubMenuScript = QStringLiteral(R"js($("#mainPageSubMenu").hide();)js");

// `$("#<id>").attr("value", <value>);` with the value as a JavaScript string literal (JSON's
// escapes, U+2028, U+2029 and lone surrogates as \u escapes), so that any text becomes the
// attribute's value and nothing else. It sets the field only; the user presses the portal's own
// login button. The script is the only copy of the value it makes: the caller wipes it once the
// script has been sent.
QString FillScript(const QString& elementId, const QString& value);
