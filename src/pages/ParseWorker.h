#pragma once
// The program's side of the page parser worker (pagewire/PageWire.h): hands
// one page at a time to a worker process and reads its answer without
// trusting it. Nothing here blocks: the answer (or the reason the page is
// refused) comes later through the callback, on the thread that started it.
// A worker that aborts, crashes, writes what is not an answer or more than
// an answer may hold, or outlasts its time, is killed; the page is refused
// and the next page gets a new worker. A kept worker that ends on its own
// after an answer never took the page that came next: that page goes to a
// new worker.
//
// Thread: the thread that owns the object (the UI thread).
#include "pages/FlatPage.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QProcess;
class QTimer;

namespace md {

class ParseWorker : public QObject {
    Q_OBJECT
public:
    // page: the answer, read as it arrived (empty when refused); refusal: why
    // the page was refused, empty when the answer is in.
    using Done = std::function<void(FlatPage &page, const QString &refusal)>;

    explicit ParseWorker(QObject *parent = nullptr);
    ~ParseWorker() override;

    // Parses a page as it arrived, read in the charset the HTTP answer named
    // (`declared`, may be empty), its <meta>, or for a page that names none
    // UTF-8 or `undeclared`; the worker decides and decodes. Ends any page
    // still being parsed without calling its callback.
    void start(const QByteArray &page, const QByteArray &declared, const QByteArray &undeclared, Done done);
    void cancel();
    bool running() const;

    // Limits of one page: processor seconds in the worker, and the wall time
    // the program waits for the whole answer.
    struct Limits {
        int cpuSeconds = 5;
        int wallMs = 10000;
    };
    static Limits limits();
    static void setLimits(const Limits &limits);
    // The worker executable: beside the program, else where it was built.
    // Another one can be set (empty: the usual one again).
    static QString program();
    static void setProgram(const QString &path);
    // Whether one worker serves page after page, or each page gets its own.
    static bool keepsWorker();
    static void setKeepWorker(bool keep);
    // Why a page larger than the worker reads (as it came, or decoded) is refused.
    static QString tooLarge();
    // The largest answer taken for a page of `pageBytes` bytes.
    static qint64 maxAnswer(qint64 pageBytes);

private:
    void spawn();
    void send();
    void onOutput();
    void onExit(QProcess *process, int code, int status);
    void succeed();
    void fail(const QString &refusal);
    void retire();

    QProcess *m_process = nullptr;
    QTimer *m_timer = nullptr;
    QByteArray m_answer;
    qint64 m_whole = -1; // the answer's size, once its header is in
    FlatPage m_page;
    qint64 m_pageBytes = 0;
    QByteArray m_request;                // the page being parsed, until its answer or refusal
    QByteArray m_declared, m_undeclared; // the charsets it goes with
    std::uint32_t m_cpuSeconds = 1;
    bool m_hasAnswered = false; // the current worker has answered a page
    bool m_afterAnswer = false; // the page went to a worker that had answered one
    Done m_done;
};

} // namespace md
