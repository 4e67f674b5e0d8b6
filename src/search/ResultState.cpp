/*
 * Keeps one result state for the whole process and grows resultUrls so that row resultCount always
 * has a slot for its post address.
 */
#include "search/ResultState.h"

#include "system/Rounding.h"

namespace md {

ResultState &ResultState::get()
{
    static ResultState state;
    return state;
}

void ResultState::countLink()
{
    // The sum is taken in 64 bits before checkedInt16 brings it back to 16 bits.
    resultCount = checkedInt16(int64_t(resultCount) + 1);
}

void ResultState::growToCount()
{
    while (resultUrls.size() < resultCount + 1)
        resultUrls.append(QString());
}

void ResultState::storePost(const QString &postAddress)
{
    growToCount();
    resultUrls[resultCount] = postAddress;
}

} // namespace md
