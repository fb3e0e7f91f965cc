#pragma once

// The outcome of decoding a stored value: the value, or the reason it could not be read.

#include <QString>

#include <optional>
#include <utility>

struct DecodeError {
    QString message; // names the field, e.g. "[2].autoStartCopy: missing"
};

template <typename T> class DecodeResult {
public:
    DecodeResult(T value) : m_value(std::move(value)) {}
    DecodeResult(DecodeError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    const DecodeError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    DecodeError m_error;
};
