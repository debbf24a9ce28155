// Text of the core (UTF-8) as Qt text.
#pragma once

#include <QString>

#include <string_view>

namespace nivaro {

inline QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace nivaro
