#pragma once
// How a window opens one that lives in another window folder without
// including it: the program's start-up fills these in once (see app/), and the
// windows call them. The error report, the main window and the download
// window each sit in their own folder, so none of them reaches into another.
#include <QString>
#include <functional>

namespace md {

struct WindowLinks {
    // Shows the error-report window (loading it first, which waits for its page).
    std::function<void()> showErrorReport;
    // Shows the main window; the disclaimer's close leads there.
    std::function<void()> showMainWindow;
    // Shows the download window and readies it for the music file's address.
    std::function<void(const QString &musicAddress)> openDownload;

    static WindowLinks &get();
};

// Each raises md::Failure when the start-up left its link empty, so that a
// missing wire ends in the caller's trap rather than in a crash.
void showErrorReport();
void showMainWindow();
void openDownload(const QString &musicAddress);

} // namespace md
