#pragma once
// The disclaimer. Closing it counts as agreeing: the main window is shown
// (its load, chart included, runs inside the close) and then the disclaimer
// goes. Its close is never refused.
#include "controls/Controls.h"
#include "controls/Form.h"

#include <QLabel>
#include <QPointer>


namespace md {

class AlphaImage;

class frmWarning : public Form {
    Q_OBJECT
public:
    static frmWarning &instance();

    Caption *Caption1() const { return m_captions[0]; }
    Caption *Caption2() const { return m_captions[1]; }
    Caption *Caption3() const { return m_captions[2]; }
    QLabel *Image1() const;
    QLabel *Image2() const;
    AlphaImage *aicAlphaImage1() const;

protected:
    void createControls(FormWindow *window) override;
    bool Form_Unload() override;
    void controlsReleased() override;

private:
    QPointer<QLabel> m_image1;
    QPointer<QLabel> m_image2;
    QPointer<AlphaImage> m_triangle;
    QPointer<Caption> m_captions[3];
};

} // namespace md
