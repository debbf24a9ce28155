// Text of the core (UTF-8) as Qt text.
#pragma once

#include <QString>

#include <string_view>

namespace nivaro {

inline QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A text as a menu entry shows it: "&" is doubled, so it is a letter and not a shortcut mark.
inline QString menu_text(QString s) {
    return s.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace nivaro

namespace nivaro {

// "1 dataset", "2 datasets": a count and its noun (`singular` + "s" unless the count is 1).
inline QString counted(unsigned long long n, const char* singular) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(singular) +
           (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace nivaro
