#pragma once

#include <QJsonValue>
#include <QString>
#include <variant>

namespace lumova {

// The one error of service calls. `status` is the HTTP status, or 0 when there is none (network
// failure, cancellation). `message` is a displayable Chinese text.
struct ApiError {
    enum class Kind {
        Service,    // the service answered with a failure status
        Network,    // no answer at all (refused, reset, DNS…)
        Parse,      // a success status whose body is not the JSON we need
        Cancelled,  // the caller cancelled the call
    };
    int status = 0;
    QString message;
    Kind kind = Kind::Service;

    bool operator==(const ApiError&) const = default;
};

// Value or ApiError; the single result type of asynchronous service work.
template <typename T>
class Result {
public:
    Result(T value) : m_v(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(ApiError error) : m_v(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_v); }
    T& value() { return std::get<0>(m_v); }
    const ApiError& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, ApiError> m_v;
};

using JsonResult = Result<QJsonValue>;

}  // namespace lumova
