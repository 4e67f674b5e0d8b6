#pragma once
// The error-report window. Its load fetches the maker's blog page into a
// browser nobody sees, with the window still hidden, and returns only once
// the page is in (or the browser's time limit ran out). "등록" fills the
// page's comment form with the reporter's name, the report and its number,
// posts it and, once the blog has taken it, ends the program.
#include "controls/Form.h"

#include <QLabel>
#include <QPointer>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace md {

class AlphaImage;
class DomDocument;
class WebBrowser;

class FrmError : public Form {
    Q_OBJECT
public:
    static FrmError &instance();

    // The longest a posted report may take to be answered, in seconds.
    static constexpr double kPostSeconds = 20.0;
    static constexpr int kNoteLimit = 150;

    // Controls of the loaded window; null while it is not loaded.
    QLineEdit *Text1() const;
    QPlainTextEdit *Text2() const;
    QPushButton *Command1() const;
    WebBrowser *W() const;
    QLabel *Label1() const { return m_c.labels[0]; }
    QLabel *Label2() const { return m_c.labels[1]; }
    QLabel *Label3() const { return m_c.labels[2]; }
    QLabel *Label4() const { return m_c.labels[3]; }

    void Command1_Click();

protected:
    void createControls(FormWindow *window) override;
    void Form_Load() override;
    void controlsReleased() override;

private:
    enum class PostResult { Posted, Failed, Abandoned };
    PostResult postReport(int number);
    void limitNote();

    struct Controls {
        QPointer<AlphaImage> aicAlphaImage1;
        QPointer<QLabel> labels[4];
        QPointer<QLineEdit> Text1;
        QPointer<QPlainTextEdit> Text2;
        QPointer<QPushButton> Command1;
        QPointer<WebBrowser> W;
        // The page the load brought in. Each press fills and posts this
        // document, so a press after a failed post still finds the form even
        // though the browser now shows the blog's answer.
        std::shared_ptr<DomDocument> page;
        // The note as it stood after its last accepted change.
        QString note;
    };
    Controls m_c;
    bool m_posting = false;
};

} // namespace md
