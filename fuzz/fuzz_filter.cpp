// The save dialog's filter text, "description|pattern|...", on any input:
// the classic pair list and Qt's name filters must both hold exactly the
// text's pairs, with or without a closing "|".

#include "check.h"
#include "ui/savedialog.h"

#include <QRegularExpression>

#include <cstdint>

namespace {

// The filter with its closing "|", which the caller may leave out.
QString closed(const QString& filter)
{
    return filter.endsWith(QLatin1Char('|')) ? filter : filter + QLatin1Char('|');
}

// The items between the bars: description, pattern, description, ...
QStringList items(const QString& filter)
{
    if (filter.isEmpty())
        return {};
    return closed(filter).chopped(1).split(QLatin1Char('|'));
}

// The patterns Qt's file dialog reads from a name filter: the blank-separated
// list in the closing parentheses, or the whole text when there are none.
QStringList patternsOf(const QString& nameFilter)
{
    static const QRegularExpression re(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    const QRegularExpressionMatch m = re.match(nameFilter);
    return (m.hasMatch() ? m.captured(2) : nameFilter).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Qt reads a name filter as one line; a description that breaks the line is
// no text a caller shows in a file dialog.
bool isOneLine(const QString& text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

bool isPlainPattern(const QString& pattern)
{
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z0-9_.*?-]+\\z"));
    return re.match(pattern).hasMatch();
}

void checkConvertFilter(const QString& filter)
{
    const QString list = ui::convertFilter(filter);
    // Ended by an empty text: two NULs in a row, the last of them the end.
    FUZZ_CHECK(list.endsWith(QString(2, QChar(u'\0'))));
    // One NUL for every bar of the closed filter, and one to end the list.
    FUZZ_CHECK(list.count(QChar(u'\0')) == closed(filter).count(QLatin1Char('|')) + 1);
    // Between the NULs, the items in order, each whole: the list holds two NULs
    // in a row before its end only where the filter has an empty item.
    const QStringList texts = list.chopped(2).split(QChar(u'\0'));
    FUZZ_CHECK(filter.isEmpty() ? list.size() == 2 : texts == items(filter));
    if (!filter.endsWith(QLatin1Char('|')))
        FUZZ_CHECK(ui::convertFilter(filter + QLatin1Char('|')) == list);
}

void checkNameFilters(const QString& filter)
{
    const QStringList filters = ui::nameFilters(filter);
    if (!filter.endsWith(QLatin1Char('|')))
        FUZZ_CHECK(ui::nameFilters(filter + QLatin1Char('|')) == filters);
    if (filter.isEmpty())
        FUZZ_CHECK(filters.isEmpty());

    // Pairs of non-empty items: one name filter per pair, in order, shown
    // under its description and listing the files its pattern matches.
    const QStringList parts = items(filter);
    if (parts.isEmpty() || parts.size() % 2 != 0 || parts.contains(QString()))
        return;
    FUZZ_CHECK(filters.size() == parts.size() / 2);
    for (int i = 0; i < filters.size(); ++i) {
        const QString& description = parts[2 * i];
        const QString& pattern = parts[2 * i + 1];
        if (description == description.trimmed())
            FUZZ_CHECK(filters[i].startsWith(description));
        if (isOneLine(description) && isPlainPattern(pattern))
            FUZZ_CHECK(patternsOf(filters[i]) == QStringList{pattern});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString filter =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // A NUL inside the filter is no text a caller can pass to the platform's
    // dialog; for it only the absence of a crash counts.
    if (filter.contains(QChar(u'\0'))) {
        (void)ui::convertFilter(filter);
        (void)ui::nameFilters(filter);
        return 0;
    }
    checkConvertFilter(filter);
    checkNameFilters(filter);
    return 0;
}
