#pragma once

// Stores `value` in a published field; true when it changed, so the caller announces the change only then.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value) return false;
    field = value;
    return true;
}
