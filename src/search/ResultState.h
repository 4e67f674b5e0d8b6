#pragma once
// The post address of every result row, kept for the whole run: closing
// the main window keeps it. Slot n belongs to row n; slot 0 and the slots of
// external-site rows stay empty. The array has no elements until the first
// blog-post row of a loading pass, and grows only at a blog-post row.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace md {

struct ResultState {
    QStringList resultUrls;   // no elements, or slots 0 .. the last blog row
    int16_t resultCount = 0;  // links taken so far from the page being loaded

    static ResultState &get();

    // A new loading pass: no elements at all (not merely empty texts).
    void emptyUrls() { resultUrls.clear(); }
    // One more link taken; its row is row resultCount.
    void countLink();
    // Grows the array to slots 0 .. resultCount, keeping what it holds; new
    // slots hold empty text.
    void growToCount();
    // growToCount(), then the post address into slot resultCount.
    void storePost(const QString &postAddress);
    // Whether slot n exists.
    bool hasSlot(int n) const { return n >= 0 && n < resultUrls.size(); }
};

} // namespace md
