/*
 * Checks page-setup values before storing them: each setter either keeps a valid value or throws
 * OfficeError quoting the rejected input, leaving the field as it was.
 */
#include "pagesetup.h"

#include "officeconstants.h"
#include "officeerror.h"

#include <QRegularExpression>

#include <cmath>

void PageSetup::setOrientation(int orientation)
{
    if (orientation != Office::Portrait && orientation != Office::Landscape)
        throw OfficeError(QStringLiteral("Недопустимая ориентация страницы: %1").arg(orientation));
    m_orientation = orientation;
}

void PageSetup::setFitToPagesWide(int pages)
{
    if (pages < 0 || pages > 32767)
        throw OfficeError(QStringLiteral("Недопустимое число страниц в ширину: %1").arg(pages));
    m_fitToPagesWide = pages;
}

void PageSetup::setFitToPagesTall(double pages)
{
    // A whole number of pages, as the automation rounds a Double it is given.
    const double rounded = std::nearbyint(pages);
    // Written as a negation so that NaN, which fails every comparison, is refused too; 2.5 rounds
    // to 2 under the default rounding mode.
    if (!(rounded >= 0.0 && rounded <= 32767.0))
        throw OfficeError(QStringLiteral("Недопустимое число страниц в высоту: %1").arg(pages));
    m_fitToPagesTall = int(rounded);
}

void PageSetup::setPrintTitleRows(const QString &rows)
{
    const QString text = rows.trimmed();
    if (text.isEmpty()) {
        m_firstTitleRow = m_lastTitleRow = 0;
        return;
    }
    static const QRegularExpression pattern(QStringLiteral("^\\$?(\\d{1,7}):\\$?(\\d{1,7})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // A text that does not match, such as "A1:A4", yields 0 and is refused below; at most seven
    // digits keeps toInt from overflowing.
    const int first = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int last = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (first < 1 || last < first || last > Office::MaxRows)
        throw OfficeError(QStringLiteral("Недопустимые строки заголовка печати: \"%1\"").arg(rows));
    m_firstTitleRow = first;
    m_lastTitleRow = last;
}
