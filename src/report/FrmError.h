#pragma once
// The error-report window. (Minimal until the report form is built.)
#include "platform/Form.h"

namespace md {

class FrmError : public Form {
    Q_OBJECT
public:
    static FrmError &instance();

protected:
    void createControls(FormWindow *window) override;
};

} // namespace md
