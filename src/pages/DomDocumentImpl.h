#pragma once
// The inside of a page document, shared by the document and its forms.
#include "pages/DomDocument.h"
#include "pages/FlatPage.h"

#include <QHash>

namespace md {

struct DomDocument::Impl {
    FlatPage page;
    QByteArray raw;      // the page as it arrived
    QByteArray declared; // the charset the HTTP answer named
    QString decoded;     // the page as text, made when first asked for
    bool decodedReady = false;
    QByteArray charset; // as the parser worker read the page
    QUrl url;
    QUrl base;
    QString refusal;
    QHash<int, QString> values; // values set by the program
    DomDocument::Submit submit; // where a form of the page is posted

    void findBase();
    // The form each element belongs to, or -1.
    std::vector<int> formOwners() const;
    std::vector<int> options(int select) const;
    QString optionValue(int k) const;
    std::vector<int> chosenOptions(int select) const;
    QString inputType(int i) const { return page.attributeText(i, "type").trimmed().toLower(); }
    QString valueOf(int i) const;
    bool isSubmitter(int i) const;
    // The name/value pairs a browser sends for `form` submitted by `submitter`.
    std::vector<std::pair<QString, QString>> entries(int form, int submitter) const;
};

// An address written in a page, made absolute against `base`. A text that
// does not read as an address is handed back as it stands.
QString resolveAddress(const QUrl &base, const QString &written);

} // namespace md
