#include "search/Version.h"

#include <cstdint>

namespace md {

namespace {
constexpr int16_t kMajor = 2;
constexpr int16_t kMinor = 2;
constexpr int16_t kRevision = 4;
} // namespace

QString GetVersionText()
{
    return QStringLiteral("v ") + QString::number(kMajor) + QLatin1Char('.') + QString::number(kMinor)
        + QStringLiteral(".0.") + QString::number(kRevision);
}

} // namespace md
