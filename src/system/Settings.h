#pragma once
// The per-user settings store: an INI file of application "Melodrift2".
// Section "Setting" holds what the user chose (the download folder);
// section "Services" holds the hosts the program talks to, and the code page.
// Tests point the store at a temporary folder with MELODRIFT_SETTINGS_DIR.
#include <QString>
#include <QVariant>

namespace md {

class Settings {
public:
    // Plain access, "Section/Key" style names.
    static QString text(const QString &section, const QString &key, const QString &fallback);
    static void setText(const QString &section, const QString &key,
                        const QString &value); // raises Failure on a failed write
    static QString filePath();

    // Scheme and host, no path and no trailing "/".
    static QString searchService();    // Services/SearchHost
    static QString blogService();      // Services/BlogHost
    static QString attachmentServer(); // Services/AttachmentHost
    static QString chartService();     // Services/ChartHost
    static QString makerBlog();        // Services/MakerBlogHost
    // The comment form's fixed parts of an error report.
    static QString reportPasswordWord(); // Services/ReportPassword (never logged)
    static QString reportHomepagePrefix();
    static QString reportHomepageSuffix();
    static int codePage();                // Services/CodePage, 949 or 1252
    static int browserTimeoutSeconds();   // Services/BrowserTimeout, 30: silence that ends a page load
    static int browserLoadLimitSeconds(); // Services/BrowserLoadLimit, 60: the longest a page load may take
};

} // namespace md
