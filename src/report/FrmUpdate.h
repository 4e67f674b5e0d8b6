#pragma once
// The update notice: the maker's blog page for this program behind four
// labels. Its close waits for the page (refused while it loads) and opens
// the disclaimer.
#include "controls/Controls.h"
#include "controls/Form.h"

#include <QPointer>

namespace md {

class PageView;

class FrmUpdate : public Form {
    Q_OBJECT
public:
    static FrmUpdate &instance();

    // Controls of the loaded window; null while it is not loaded.
    PageView *W() const;
    Caption *Caption1() const { return m_captions[0]; }
    Caption *Caption2() const { return m_captions[1]; }
    Caption *Caption3() const { return m_captions[2]; }
    Caption *Caption4() const { return m_captions[3]; }

    void Form_Resize();
    void Caption2_MouseDown(Qt::MouseButton button);

protected:
    void createControls(FormWindow *window) override;
    void Form_Load() override;
    bool Form_Unload() override;
    void controlsReleased() override;

private:
    QPointer<PageView> m_W;
    QPointer<Caption> m_captions[4];
};

} // namespace md
