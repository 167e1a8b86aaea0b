#pragma once
#include <QString>

// Scripts sent to the portal's pages. They rely on the page's own jQuery `$`.

inline const QString HideSubMenuScript = QStringLiteral(R"js($("#mainPageSubMenu").hide();)js");

// `$("#<id>").attr("value", <value>);` with the value as a JSON string literal (U+2028 and U+2029
// escaped too), so that any text becomes the attribute's value and nothing else. It sets the
// field only; the user presses the portal's own login button.
QString FillScript(const QString& elementId, const QString& value);
