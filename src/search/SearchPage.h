#pragma once
// The text work of loading one page of blog search results, without a
// window: the search address, which links are results, the post address of
// a blog link, the page's own count of results and the page digits. Every
// comparison is exact and case-sensitive.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace md {

// The redirect call a result link's onclick text carries.
inline const QString kResultRedirectCall = QStringLiteral("goCR(this,'rd','u='+urlencode('");
// The row text of a result that lies outside the blog service.
inline const QString kExternalSiteRow = QStringLiteral("[외부 사이트]");

// The address of one result page. `encodedKeyword` is the keyword already
// through URLEncode. The start value is a blank, the page number and the
// digit 1 (" 01" for page 0): the blank is part of the address.
QString searchAddress(const QString &searchService, const QString &encodedKeyword, int16_t page);

// What the anchor walk reads of one link.
struct SearchLink {
    QString className;
    QString onclick;
    QString text;
    QString href;
};

enum class LinkKind { Skipped, ExternalSite, BlogPost };

// Whether a link with this class and onclick text can be a result at all:
// the checks that need no text, so that the text of every other link on a
// page is never read.
bool mayBeResult(const QString &className, const QString &onclick);

// Whether a link is a result at all, and if so whether it is a post of the
// blog service (its address holds the blog service address and "/").
LinkKind classifyLink(const SearchLink &link, const QString &blogService);

// The post address of a blog link: blog service, "/PostView.nhn?blogId=",
// the blog id (the part before the first "?" without the blog service
// address), "&logNo=", the rest behind the first "&logNo=". A link without
// "?" raises the invalid-argument failure; one without "&logNo=" takes the
// address from its seventh character on as the post number.
QString postAddress(const QString &href, const QString &blogService);

// Text split as the program splits it: an empty text gives no pieces.
QStringList splitPieces(const QString &text, const QString &separator);

// The number reader: blanks, tabs and line feeds are ignored wherever they
// stand; an optional sign, digits, an optional decimal point with digits
// and an optional exponent; it stops at the first character that cannot
// continue the number (a comma too). A text with no number in front reads 0.
double readNumber(const QString &text);

// The first and last number of a "title_num" span ("1-10 / 1,234건"): the
// text before the first " / ", split at "-". A missing number raises the
// subscript failure, a number outside 16 bits the overflow failure.
struct TitleCount {
    int16_t first = 0;
    int16_t last = 0;
};
TitleCount readTitleCount(const QString &spanText);
// last - first + 1 in 16-bit arithmetic (overflow failure when it leaves it).
int16_t announcedRows(const TitleCount &count);

// page + 1 written with at least two digits ("01" .. "99", "100").
QString pageNumberText(int16_t page);
// The two digits the pictures show: the first two characters of pageNumberText.
struct PageDigits {
    int first = 0;
    int second = 0;
};
PageDigits pageDigits(int16_t page);

} // namespace md
