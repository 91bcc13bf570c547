#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace tl::supabase {

// Base of every failure the client throws; what() is the UTF-8 message.
class SupabaseError : public std::runtime_error {
public:
    explicit SupabaseError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// The connection failed before any response arrived (refused, reset, DNS, TLS).
class NetworkError : public SupabaseError {
public:
    using SupabaseError::SupabaseError;
};

// The response head did not arrive in time.
class TimeoutError : public SupabaseError {
public:
    explicit TimeoutError(int timeoutMs);
    int timeoutMs() const { return timeoutMs_; }

private:
    int timeoutMs_;
};

// A failure answered by the database REST API: its code (SQLSTATE or PGRST…), message,
// details and hint, and the HTTP status.
class PostgrestError : public SupabaseError {
public:
    PostgrestError(QString code, const QString& message, QString details, QString hint, int status);
    QString code() const { return code_; }
    QString details() const { return details_; }
    QString hint() const { return hint_; }
    int status() const { return status_; }

    static PostgrestError fromResponse(int status, const QByteArray& body);

private:
    QString code_;
    QString details_;
    QString hint_;
    int status_;
};

// A failure answered by the authentication service, or a missing session.
class AuthError : public SupabaseError {
public:
    AuthError(const QString& message, int status = 0, QString code = {});
    int status() const { return status_; }
    QString code() const { return code_; }

    static AuthError fromResponse(int status, const QByteArray& body);

private:
    int status_;
    QString code_;
};

class StorageError : public SupabaseError {
public:
    StorageError(const QString& message, int status, QString error = {});
    int status() const { return status_; }
    QString error() const { return error_; }

    static StorageError fromResponse(int status, const QByteArray& body);

private:
    int status_;
    QString error_;
};

// A server function answered with a non-2xx status; the body (JSON when it parses) is kept.
class FunctionsError : public SupabaseError {
public:
    FunctionsError(int status, QByteArray body);
    int status() const { return status_; }
    QByteArray body() const { return body_; }
    QJsonValue json() const;

private:
    int status_;
    QByteArray body_;
};

} // namespace tl::supabase
