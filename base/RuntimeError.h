#pragma once
#include <QString>
#include <stdexcept>

// A run-time error with a message for a person; what() is UTF-8.
class ERuntimeError : public std::runtime_error {
public:
    explicit ERuntimeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};
