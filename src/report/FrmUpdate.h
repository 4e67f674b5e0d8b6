#pragma once
// The update notice: the maker's blog page for this program behind four
// labels. Its close waits for the page (refused while it loads) and opens
// the disclaimer.
#include "platform/Form.h"

#include <QPointer>

namespace md {

class Caption;
class PageView;

class FrmUpdate : public Form {
    Q_OBJECT
public:
    static FrmUpdate &instance();

    // Controls of the loaded window; null while it is not loaded.
    PageView *W() const;
    Caption *caption(int n) const; // Caption1..Caption4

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
