// Weak stand-ins for the page document's members, so that the main window
// links while the browser is still a placeholder. The browser's own
// definitions replace these as soon as they exist.
#include "platform/WebBrowser.h"

#define MD_WEAK __attribute__((weak))

namespace md {
MD_WEAK QString DomElement::tagName() const { return {}; }
MD_WEAK QString DomElement::className() const { return {}; }
MD_WEAK QString DomElement::onclick() const { return {}; }
MD_WEAK QString DomElement::outerText() const { return {}; }
MD_WEAK QString DomElement::href() const { return {}; }
MD_WEAK std::vector<DomElement> DomDocument::getElementsByTagName(const QString &) { return {}; }
} // namespace md
