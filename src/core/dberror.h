#pragma once
#include <QString>
#include <stdexcept>

// Every failure of the data layer: carries the text the user is shown.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
