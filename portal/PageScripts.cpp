#include "portal/PageScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A JSON string is a JavaScript literal once the two line separators JSON allows raw are
// escaped. Qt's writer only makes whole documents, so the value goes in a one-element array.
QString JavaScriptStringLiteral(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    literal.replace(QChar(0x2028), "\\u2028").replace(QChar(0x2029), "\\u2029");
    return literal;
}

} // namespace

QString FillScript(const QString& elementId, const QString& value) {
    return QString("$(\"#%1\").attr(\"value\", %2);")
        .arg(elementId, JavaScriptStringLiteral(value));
}
