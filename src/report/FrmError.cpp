#include "report/FrmError.h"

#include "common/ErrorReportContext.h"
#include "common/Version.h"
#include "controls/Controls.h"
#include "network/WebBrowser.h"
#include "report/ReportText.h"
#include "system/Failure.h"
#include "system/Platform.h"
#include "system/Settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>

namespace md {

namespace {

QLabel *makeLabel(QWidget *parent, const QString &text, QRect place)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Seconds from `start` to `now` on a clock that restarts at midnight.
double secondsSince(double start, double now)
{
    double d = now - start;
    if (d < 0)
        d += 86400.0;
    return d;
}

void tellFailure()
{
    Platform::get().msgBox(QStringLiteral("등록에 실패하였습니다. 다시시도 하십시오."), Platform::Icon::Exclamation,
                           QStringLiteral("알림"));
}

} // namespace

FrmError &FrmError::instance()
{
    static FrmError *form = new FrmError;
    return *form;
}

QLineEdit *FrmError::Text1() const { return m_c.Text1.data(); }
QPlainTextEdit *FrmError::Text2() const { return m_c.Text2.data(); }
QPushButton *FrmError::Command1() const { return m_c.Command1.data(); }
WebBrowser *FrmError::W() const { return m_c.W.data(); }

void FrmError::createControls(FormWindow *window)
{
    window->setWindowTitle(QStringLiteral("에러 보고하기"));
    window->setFont(gulimFont(9));
    setFixedClient(window, 4710, 2865);
    const QPixmap icon = Pictures::redCross(tw(720));
    window->setWindowIcon(QIcon(icon));

    m_c = Controls();
    m_c.aicAlphaImage1 = new AlphaImage(window);
    m_c.aicAlphaImage1->setGeometry(twRect(120, 120, 720, 720));
    m_c.aicAlphaImage1->setPicture(icon);

    m_c.labels[0] = makeLabel(window, QStringLiteral("에러를 보고합니다. "), twRect(960, 120, 2535, 375));
    m_c.labels[1] = makeLabel(window, QStringLiteral("이름 (4글자 제한) :"), twRect(960, 480, 1815, 255));
    m_c.labels[2] = makeLabel(window, QStringLiteral("에러를 보고 하시면 보다 나은 프로그램을 개발합니다."),
                              twRect(120, 840, 4455, 615));
    m_c.labels[3] = makeLabel(window, QStringLiteral("구체적인 내용 (컴퓨터의 운영체제 서비스팩등) (150내):"),
                              twRect(120, 1080, 4575, 375));

    m_c.Text1 = new QLineEdit(window);
    m_c.Text1->setGeometry(twRect(2640, 480, 1935, 270));
    m_c.Text1->setMaxLength(4);

    m_c.Text2 = new QPlainTextEdit(window);
    m_c.Text2->setGeometry(twRect(120, 1320, 4455, 975));
    m_c.Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_c.Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_c.Text2->setTabChangesFocus(true);
    connect(m_c.Text2, &QPlainTextEdit::textChanged, this, &FrmError::limitNote);

    m_c.Command1 = new QPushButton(QStringLiteral("등록"), window);
    m_c.Command1->setGeometry(twRect(2640, 2400, 1935, 375));
    onClick(m_c.Command1.data(), &QPushButton::clicked, [this] { Command1_Click(); });

    // The browser is never seen; it only holds the blog page.
    m_c.W = new WebBrowser(window);
}

void FrmError::controlsReleased()
{
    m_c = Controls();
    m_posting = false;
}

// The note box holds at most 150 characters, a line break counting as the
// two characters it becomes in the comment. A change that would pass the
// limit keeps only as much of what it inserted as fits, where it went in:
// a key typed into a full box does nothing, and the rest of the text and
// the cursor stay where they were.
void FrmError::limitNote()
{
    QPlainTextEdit *box = m_c.Text2.data();
    if (!box)
        return;
    const QString text = box->toPlainText();
    if (report::noteWithCrlf(text).size() <= kNoteLimit) {
        m_c.note = text;
        return;
    }
    // What the change put in: the part between what it left alike at both ends.
    const QString &old = m_c.note;
    const qsizetype shorter = qMin(old.size(), text.size());
    qsizetype head = 0;
    while (head < shorter && old.at(head) == text.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old.at(old.size() - 1 - tail) == text.at(text.size() - 1 - tail))
        ++tail;
    const qsizetype insertedEnd = text.size() - tail;
    qsizetype keep = insertedEnd - head;
    auto fits = [&](qsizetype n) {
        return report::noteWithCrlf(text.left(head + n) + text.mid(insertedEnd)).size() <= kNoteLimit;
    };
    while (keep > 0 && !fits(keep))
        --keep;
    // Never half of a character that takes two units.
    if (keep > 0 && text.at(head + keep - 1).isHighSurrogate())
        --keep;
    const QSignalBlocker block(box);
    QTextCursor cut(box->document());
    cut.setPosition(static_cast<int>(head + keep));
    cut.setPosition(static_cast<int>(insertedEnd), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    m_c.note = box->toPlainText();
}

void FrmError::Form_Load()
{
    Platform::get().randomize();
    QPointer<WebBrowser> w = m_c.W;
    w->Navigate(report::makerBlogPage());
    window()->hide();
    // The browser's own time limit ends Busy, so this wait ends too; the
    // window is then shown anyway and the user can still write and try.
    const quint64 gen = generation();
    while (alive(gen) && w && w->Busy())
        Platform::get().idle();
    if (!alive(gen) || !w)
        return;
    try {
        m_c.page = w->Document();
    } catch (const Failure &) {
        m_c.page.reset();
    }
}

void FrmError::Command1_Click()
{
    if (!isLoaded() || m_posting)
        return;
    // The post is waited for; a close meanwhile keeps the browser alive
    // until this handler has returned.
    HandlerScope scope(*this);
    Platform &platform = Platform::get();
    const QString name = m_c.Text1->text();
    const QString note = m_c.Text2->toPlainText();
    if (name.isEmpty() || note.isEmpty()) {
        platform.msgBox(QStringLiteral("이름이나 추가적인 내용을 입력하여 주십시오."), Platform::Icon::Exclamation,
                        QStringLiteral("경고"));
        return;
    }
    const int number = report::reportNumber(platform.rnd());
    const quint64 gen = generation();
    const PostResult result = postReport(number);
    if (result == PostResult::Abandoned || !alive(gen))
        return; // the user closed the window while the post was under way
    if (result == PostResult::Failed) {
        tellFailure();
        return;
    }
    platform.msgBox(QStringLiteral("등록되었습니다. 반드시 에러사항을 처리하겠습니다. 감사합니다."),
                    Platform::Icon::Information, QStringLiteral("등록완료"));
    platform.endProgram();
}

FrmError::PostResult FrmError::postReport(int number)
{
    Platform &platform = Platform::get();
    QPointer<WebBrowser> w = m_c.W;
    if (!w)
        return PostResult::Failed;
    std::shared_ptr<DomDocument> doc = m_c.page;
    try {
        if (!doc)
            doc = w->Document();
    } catch (...) {
        return PostResult::Failed; // no page came in at the load
    }
    if (!doc)
        return PostResult::Failed;

    const report::CommentFields fields =
        report::commentFields(m_c.Text1->text(), report::noteWithCrlf(m_c.Text2->toPlainText()), number,
                              platform.nowText(), GetVersionText(), ErrorReportContext::get(),
                              report::FormSettings::fromSettings());
    try {
        doc->getElementById(QStringLiteral("name")).setValue(fields.name);
        doc->getElementById(QStringLiteral("password")).setValue(fields.password);
        doc->getElementById(QStringLiteral("homepage")).setValue(fields.homepage);
        doc->getElementById(QStringLiteral("comment")).setValue(fields.comment);
    } catch (...) {
        return PostResult::Failed; // the page has no comment form
    }

    bool clicked = false;
    int answers = 0;
    // The count lives on this stack frame: so does the connection's receiver,
    // which ends it on every way out of here.
    QObject counting;
    connect(w, &WebBrowser::documentComplete, &counting, [&answers] { ++answers; });
    m_posting = true;
    try {
        for (DomElement &input : doc->getElementsByTagName(QStringLiteral("input"))) {
            if (report::isSubmitClass(input.className())) {
                input.click();
                clicked = true;
                break;
            }
        }
    } catch (...) {
        clicked = false;
    }
    const quint64 gen = generation();
    PostResult result = PostResult::Failed;
    if (clicked && w && (w->Busy() || answers > 0)) {
        const double start = platform.timer();
        while (alive(gen) && w && w->Busy() && secondsSince(start, platform.timer()) < kPostSeconds)
            platform.idle();
        if (!alive(gen) || !w)
            result = PostResult::Abandoned;
        else if (!w->Busy() && report::postAccepted(w->lastStatus(), w->timedOut()))
            result = PostResult::Posted;
    }
    m_posting = false;
    return result;
}

} // namespace md
