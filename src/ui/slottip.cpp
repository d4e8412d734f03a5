#include "ui/slottip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextDocument>

namespace ui {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Ui", text);
}

// When the state was saved, in the locale's short format. A date the
// locale's format cannot write is written the standard way instead.
[[nodiscard]] QString savedText(const QDateTime& saved, const QLocale& locale)
{
    const QDateTime when = saved.toLocalTime();
    const QString text = locale.toString(when, QLocale::ShortFormat);
    return text.isEmpty() ? when.toString(Qt::ISODate) : text;
}

} // namespace

QString slotToolTip(const platform::FileStat& state, bool showsThumbnail, const QLocale& locale)
{
    if (!state.exists())
        return tr("No state in this slot");
    const QString when =
        savedText(QDateTime::fromMSecsSinceEpoch(state.modified / 1000, Qt::UTC), locale);
    const QString size =
        locale.formattedDataSize(state.size, 1, QLocale::DataSizeTraditionalFormat);
    // The placeholder alone would read as a free slot.
    const QString text =
        showsThumbnail ? tr("Saved %1, %2") : tr("State without a picture, saved %1, %2");
    return text.arg(when, size);
}

QString progressLine(const QDateTime& saved, const QLocale& locale)
{
    return tr("Played progress from %1: see Earlier versions").arg(savedText(saved, locale));
}

QString newerElsewhereLine(const std::optional<history::Version>& newer, const QLocale& locale)
{
    if (!newer)
        return QString();
    return tr("Newer on %1, saved %2").arg(newer->machine, savedText(newer->saved, locale));
}

QString withTitle(const QString& title, const QString& tip)
{
    return title.isEmpty() ? tip : title + u'\n' + tip;
}

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace ui
