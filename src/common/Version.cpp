#include "common/Version.h"

#include <cstdint>

namespace md {

namespace {
// The build's project version is the one place the version is written.
constexpr int16_t kMajor = MELODRIFT_VERSION_MAJOR;
constexpr int16_t kMinor = MELODRIFT_VERSION_MINOR;
constexpr int16_t kRevision = MELODRIFT_VERSION_PATCH;
} // namespace

QString GetVersionText()
{
    return QStringLiteral("v ") + QString::number(kMajor) + QLatin1Char('.') + QString::number(kMinor)
        + QStringLiteral(".0.") + QString::number(kRevision);
}

} // namespace md
