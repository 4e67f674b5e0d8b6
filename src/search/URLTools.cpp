// Placeholder until the URL text functions land.
#include "search/URLTools.h"
namespace md {
QString URLEncode(const QString &s) { return s; }
QString URLDecode(const QString &s) { return s; }
} // namespace md
