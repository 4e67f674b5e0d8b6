#pragma once
#include <QString>

namespace md {

// "v " major "." minor ".0." revision of the program's version.
QString GetVersionText();

} // namespace md
