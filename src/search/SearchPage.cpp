/*
 * Does the text work of one result page: building the search address, sorting anchor links into
 * skipped, external and blog-post rows, rebuilding a post address, reading the page's own row
 * count and turning a page index into the two digits the pictures show. The functions share no
 * state; each takes its text and returns a value, or throws a Failure when the text lacks a part
 * it needs.
 */
#include "search/SearchPage.h"

#include "system/Failure.h"
#include "system/Rounding.h"

#include <QLocale>

#include <cmath>

namespace md {

QString searchAddress(const QString &searchService, const QString &encodedKeyword, int16_t page)
{
    // The number is written the way a signed number prints: the place of the
    // minus sign stays as a blank in front of the digits.
    const QString number = (page < 0 ? QString::number(page) : QLatin1Char(' ') + QString::number(page));
    // Page 0 gives "start= 01" and page 3 gives "start= 31"; the trailing 1 follows the page
    // digits directly.
    return searchService + QStringLiteral("/search.naver?where=post&sm=tab_pge&query=") + encodedKeyword
        + QStringLiteral("&start=") + number
        + QStringLiteral("1&st=sim&date_option=-1&date_from=&date_to=&dup_remove=2&post_blogid=");
}

bool mayBeResult(const QString &className, const QString &onclick)
{
    return className == QLatin1String("link") && onclick.contains(kResultRedirectCall);
}

LinkKind classifyLink(const SearchLink &link, const QString &blogService)
{
    if (!mayBeResult(link.className, link.onclick))
        return LinkKind::Skipped;
    if (link.text.isEmpty())
        return LinkKind::Skipped;
    // The blog service followed by "/" may stand anywhere in href; a result whose address lacks it
    // becomes an external-site row.
    if (!link.href.contains(blogService + QLatin1Char('/')))
        return LinkKind::ExternalSite;
    return LinkKind::BlogPost;
}

QString postAddress(const QString &href, const QString &blogService)
{
    const int question = href.indexOf(QLatin1Char('?'));
    if (question < 0)
        throw Failure::invalidArgument();
    QString blogId = href.left(question);
    // remove takes out every occurrence of the blog service and "/", not only a leading one.
    blogId.remove(blogService + QLatin1Char('/'));
    // Position of "&logNo=" counted from 1, 0 when absent: the number starts
    // seven characters on, so an address without it gives its own tail from
    // the seventh character.
    const int logNo = href.indexOf(QLatin1String("&logNo=")) + 1;
    // With "&logNo=" at index 20, logNo is 21 and mid starts at 27, the first character after the
    // seven-character marker; when absent, logNo is 0 and mid(6) gives the tail from the seventh
    // character.
    const QString number = href.mid(logNo + 6);
    return blogService + QStringLiteral("/PostView.nhn?blogId=") + blogId + QStringLiteral("&logNo=") + number;
}

QStringList splitPieces(const QString &text, const QString &separator)
{
    // QString::split of an empty text would give one empty piece; this gives none, so callers can
    // test isEmpty.
    if (text.isEmpty())
        return {};
    return text.split(separator);
}

double readNumber(const QString &text)
{
    QString s;
    s.reserve(text.size());
    // Blanks are dropped before parsing, so "1 234" reads as 1234.
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            s.append(c);
    }
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    QByteArray number;
    int i = 0;
    const int n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        number.append(s[i++].toLatin1());
    bool digits = false;
    while (i < n && isDigit(s[i])) {
        number.append(s[i++].toLatin1());
        digits = true;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        number.append('.');
        ++i;
        while (i < n && isDigit(s[i])) {
            number.append(s[i++].toLatin1());
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // "d" and "D" also mark an exponent; a marker with no digits after it is dropped, so "12e"
    // reads 12.
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E') || s[i] == QLatin1Char('d')
                  || s[i] == QLatin1Char('D'))) {
        int j = i + 1;
        QByteArray exponent("e");
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            exponent.append(s[j++].toLatin1());
        bool expDigits = false;
        while (j < n && isDigit(s[j])) {
            exponent.append(s[j++].toLatin1());
            expDigits = true;
        }
        if (expDigits)
            number.append(exponent);
    }
    // Leading and trailing points get a zero so the text is a full number: ".5" becomes "0.5",
    // "-3." becomes "-3.0".
    if (number.startsWith('.') || number.startsWith("+.") || number.startsWith("-."))
        number.insert(number.indexOf('.'), '0');
    if (number.endsWith('.'))
        number.append('0');
    bool ok = false;
    const double value = QLocale::c().toDouble(QString::fromLatin1(number), &ok);
    if (ok)
        return value;
    // Out of the double range: the sign decides which infinity.
    return number.startsWith('-') ? -HUGE_VAL : HUGE_VAL;
}

TitleCount readTitleCount(const QString &spanText)
{
    // "1-10 / 1,234건" gives "1-10" first, which splits into "1" and "10".
    const QStringList pieces = splitPieces(spanText, QStringLiteral(" / "));
    if (pieces.isEmpty())
        throw Failure::subscript();
    const QStringList numbers = splitPieces(pieces.first(), QStringLiteral("-"));
    if (numbers.size() < 2)
        throw Failure::subscript();
    TitleCount count;
    count.first = toInt16(readNumber(numbers.at(0)));
    count.last = toInt16(readNumber(numbers.at(1)));
    return count;
}

int16_t announcedRows(const TitleCount &count)
{
    // First 11 and last 20 give a difference of 9 and then 10 rows.
    const int16_t difference = checkedInt16(int64_t(count.last) - count.first);
    return checkedInt16(int64_t(difference) + 1);
}

QString pageNumberText(int16_t page)
{
    // Page 0 shows "01", page 9 shows "10", page 99 shows "100".
    const int16_t shown = checkedInt16(int64_t(page) + 1);
    QString text = QString::number(shown < 0 ? -shown : shown);
    if (text.size() < 2)
        text.prepend(QLatin1Char('0'));
    // A negative value keeps its sign ahead of the padded digits: page -6 gives -5 and then "-05".
    return shown < 0 ? QLatin1Char('-') + text : text;
}

PageDigits pageDigits(int16_t page)
{
    const QString text = pageNumberText(page);
    PageDigits digits;
    // Only the first two characters are read: "100" gives 1 and 0, and a leading "-" gives a
    // digitValue of -1.
    digits.first = text.at(0).digitValue();
    digits.second = text.at(1).digitValue();
    return digits;
}

} // namespace md
