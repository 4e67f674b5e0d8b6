#pragma once
// The download window: file name and size, preview, download with progress.
#include "platform/Form.h"

#include <QString>

namespace md {

class frmDownload : public Form {
    Q_OBJECT
public:
    static frmDownload &instance();
    // Takes the music file's address; may remove one trailing double quote
    // from the caller's variable. Traps nothing of its own.
    void ReadyDown(QString &address);

protected:
    void createControls(FormWindow *window) override;
};

} // namespace md
