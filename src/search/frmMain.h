#pragma once
// The main window: keyword search of blog posts, result pages, realtime chart.
#include "platform/Form.h"

namespace md {

class frmMain : public Form {
    Q_OBJECT
public:
    static frmMain &instance();

protected:
    void createControls(FormWindow *window) override;
};

} // namespace md
