/*
 * Hands out the one context object, made on first use.
 */
#include "common/ErrorReportContext.h"

namespace md {

ErrorReportContext &ErrorReportContext::get()
{
    static ErrorReportContext context;
    return context;
}

} // namespace md
