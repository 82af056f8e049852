#pragma once
// Error classes raised by the platform layer. Every one carries the text that
// an error box shows.
#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A text that does not convert to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file or a stored setting that cannot be read or written.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A failed HTTP request: "<code>: <text>".
class EHTTP : public Exception {
public:
    using Exception::Exception;
};
