#include "pages/ParseWorker.h"

#include "pagewire/PageWire.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstring>

namespace md {

namespace {

ParseWorker::Limits g_limits;
QString g_program;
// Measured: starting a process costs more than parsing an ordinary page
// (25-50 ms against well under a millisecond on a kept worker for a small
// page, on a busy machine), so one worker serves page after page until it
// fails; a worker is started anew only after one was killed or ended.
bool g_keep = true;

QString tooLong()
{
    return QStringLiteral("Page refused: it took too long to read");
}

QString parserFailed()
{
    return QStringLiteral("Page refused: the HTML parser failed on it");
}

// Signals the parser raises on itself when it goes wrong on a page; any
// other came from outside (a kill, the system out of memory).
bool isFault(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

} // namespace

ParseWorker::Limits ParseWorker::limits()
{
    return g_limits;
}

void ParseWorker::setLimits(const Limits &limits)
{
    g_limits = limits;
}

QString ParseWorker::program()
{
    if (!g_program.isEmpty())
        return g_program;
    if (QCoreApplication::instance()) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QLatin1Char('/') + QStringLiteral(MELODRIFT_PARSER_NAME);
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(MELODRIFT_PARSER_BUILT);
}

void ParseWorker::setProgram(const QString &path)
{
    g_program = path;
}

bool ParseWorker::keepsWorker()
{
    return g_keep;
}

void ParseWorker::setKeepWorker(bool keep)
{
    g_keep = keep;
}

QString ParseWorker::tooLarge()
{
    return QStringLiteral("Page refused: larger than %1 bytes").arg(wire::kMaxPageBytes);
}

qint64 ParseWorker::maxAnswer(qint64 pageBytes)
{
    // Every tag costs a few bytes more in the answer than in the page, and the
    // parser adds elements a page leaves out; far beyond that is no answer.
    return 16 * pageBytes + 4 * 1024 * 1024;
}

ParseWorker::ParseWorker(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { fail(tooLong()); });
}

ParseWorker::~ParseWorker()
{
    m_done = nullptr;
    retire();
    // Workers retired a moment ago may still be on their way out.
    for (QProcess *p : findChildren<QProcess *>()) {
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

bool ParseWorker::running() const
{
    return static_cast<bool>(m_done);
}

void ParseWorker::spawn()
{
    m_process = new QProcess(this);
    m_process->setProgram(program());
    // What the parser prints when one of its checks fails is of no use here.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QProcess *p = m_process;
    connect(p, &QProcess::readyReadStandardOutput, this, [this, p] {
        if (p == m_process)
            onOutput();
    });
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
        if (p == m_process)
            onExit(p, code, status);
        else
            p->deleteLater();
    });
    // Reported after start() has returned, whenever Qt learns of it.
    connect(
        p, &QProcess::errorOccurred, this,
        [this, p](QProcess::ProcessError error) {
            if (p == m_process && error == QProcess::FailedToStart)
                fail(QStringLiteral("Page refused: the HTML parser could not be started"));
        },
        Qt::QueuedConnection);
    p->start(QIODevice::ReadWrite);
    m_hasAnswered = false;
}

void ParseWorker::start(const QByteArray &page, const QByteArray &declared, const QByteArray &undeclared, Done done)
{
    cancel();
    if (m_process && m_process->state() == QProcess::NotRunning)
        retire();
    if (!m_process)
        spawn();
    m_done = std::move(done);
    m_answer.clear();
    m_whole = -1;
    m_pageBytes = page.size();
    m_request = page;
    m_declared = declared;
    m_undeclared = undeclared;
    m_afterAnswer = m_hasAnswered;
    const Limits lim = g_limits;
    m_cpuSeconds = static_cast<std::uint32_t>(qMax(1, lim.cpuSeconds));
    m_timer->start(lim.wallMs);
    send();
}

void ParseWorker::send()
{
    if (m_process->state() == QProcess::NotRunning)
        return; // the failure to start is on its way
    const wire::Header h{wire::kRequestMagic, m_cpuSeconds, static_cast<std::uint64_t>(m_request.size())};
    m_process->write(reinterpret_cast<const char *>(&h), sizeof h);
    for (const QByteArray &name : {m_declared, m_undeclared}) {
        // Names are short; one too long to be a charset is left unsaid.
        const QByteArray said = name.size() <= wire::kMaxCharsetName ? name : QByteArray();
        m_process->putChar(static_cast<char>(said.size()));
        m_process->write(said);
    }
    m_process->write(m_request);
    if (!g_keep)
        m_process->closeWriteChannel();
}

void ParseWorker::cancel()
{
    if (!m_done)
        return;
    // The worker is busy with the page no one waits for any more.
    m_done = nullptr;
    m_request.clear();
    m_timer->stop();
    retire();
}

// Lets the current worker go: killed if it still runs, deleted once it has ended.
void ParseWorker::retire()
{
    QProcess *p = m_process;
    m_process = nullptr;
    m_hasAnswered = false;
    m_answer.clear();
    m_whole = -1;
    m_page = FlatPage();
    if (!p)
        return;
    if (p->state() == QProcess::NotRunning) {
        p->disconnect(this);
        p->deleteLater();
        return;
    }
    p->disconnect(this);
    connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->kill();
}

void ParseWorker::onOutput()
{
    if (!m_done) {
        // Nobody asked: a worker speaking out of turn is not trusted again.
        retire();
        return;
    }
    m_answer += m_process->readAllStandardOutput();
    constexpr qsizetype head = sizeof(wire::Header);
    if (m_whole < 0) {
        if (m_answer.size() < head)
            return;
        wire::Header h;
        std::memcpy(&h, m_answer.constData(), sizeof h);
        const qint64 limit = maxAnswer(m_pageBytes);
        if (h.magic != wire::kAnswerMagic || (h.value != wire::kParsed && h.value != wire::kTooLarge)) {
            fail(parserFailed());
            return;
        }
        if (h.value == wire::kTooLarge) {
            // Decoded, the page would be larger than the worker reads.
            fail(tooLarge());
            return;
        }
        if (h.size > static_cast<std::uint64_t>(limit)) {
            fail(QStringLiteral("Page refused: the HTML parser's answer is larger than %1 bytes").arg(limit));
            return;
        }
        m_whole = head + static_cast<qint64>(h.size);
        m_answer.reserve(m_whole);
        m_page.start(head, static_cast<std::size_t>(h.size));
    }
    // The answer is read as it comes, so that no one moment of the UI thread
    // has to read all of a large page's.
    if (m_answer.size() > m_whole || !m_page.feed(m_answer))
        fail(parserFailed());
    else if (m_answer.size() == m_whole)
        succeed();
}

void ParseWorker::onExit(QProcess *p, int code, int status)
{
    // Whatever it wrote before it ended counts.
    if (m_done)
        onOutput();
    // That may have ended the page, and its callback may have gone on to
    // the next page, which then has a worker of its own.
    if (p != m_process)
        return;
    if (!m_done) {
        retire();
        return;
    }
    if (status == QProcess::NormalExit && code == 0 && m_afterAnswer && m_answer.isEmpty()) {
        // A worker ends of its own accord only when its input is gone, never
        // with a page in hand: this one ended after its last answer, and the
        // page that came while it was on its way out never reached it. Its
        // last output arrives before Qt reports the end, so such a page can
        // start on it. The page goes to a new worker within the same time limit.
        retire();
        spawn();
        m_afterAnswer = false;
        send();
        return;
    }
    if (status == QProcess::CrashExit && code == SIGXCPU)
        fail(tooLong());
    else if (status == QProcess::CrashExit && !isFault(code))
        fail(QStringLiteral("Page refused: the HTML parser stopped"));
    else if (status == QProcess::NormalExit && code == 3)
        fail(QStringLiteral("Page refused: it needed too much memory to read"));
    else if (status == QProcess::NormalExit && code == 4)
        fail(tooLong());
    else
        fail(parserFailed());
}

void ParseWorker::succeed()
{
    m_timer->stop();
    if (!m_page.end(m_answer)) {
        fail(parserFailed());
        return;
    }
    FlatPage page = std::move(m_page);
    m_page = FlatPage();
    m_answer.clear();
    m_whole = -1;
    m_request.clear();
    m_hasAnswered = true;
    if (!g_keep)
        retire();
    Done done = std::move(m_done);
    m_done = nullptr;
    done(page, QString());
}

void ParseWorker::fail(const QString &refusal)
{
    m_timer->stop();
    m_request.clear();
    retire();
    Done done = std::move(m_done);
    m_done = nullptr;
    FlatPage none;
    if (done)
        done(none, refusal);
}

} // namespace md
