#pragma once
// What a failing handler leaves for the error report; lives for the whole run
// and is never reset.
#include <QString>
#include <cstdint>

namespace md {

struct ErrorReportContext {
    QString errorLocation;
    QString errorDescription;
    QString lastKeyword;
    int16_t pageNumber = 0;
    int32_t selectedIndex = 0;

    static ErrorReportContext &get();
};

} // namespace md
