#pragma once
// Query text in percent-escaped bytes of the program's ANSI code page
// (Settings::codePage(): 949 by default, 1252 supported).
// URLEncode logs and re-raises its failures; URLDecode logs them and returns
// an empty text.
#include <QString>

namespace md {

QString URLEncode(const QString &URLStr);
QString URLDecode(const QString &URLStr);

} // namespace md
