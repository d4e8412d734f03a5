#include "ui/slottip.h"

#include <QCoreApplication>
#include <QTextDocument>

namespace ui {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Ui", text);
}

// When the state was saved, in the locale's short format. Qt gives a time of
// exactly 0, the very start of 1970 (which unpackers and sync tools set),
// as no time at all; the state exists, so that is its time. A date the
// locale's format cannot write is written the standard way instead.
[[nodiscard]] QString savedText(const QDateTime& saved, const QLocale& locale)
{
    const QDateTime when =
        (saved.isValid() ? saved : QDateTime::fromSecsSinceEpoch(0, Qt::UTC)).toLocalTime();
    const QString text = locale.toString(when, QLocale::ShortFormat);
    return text.isEmpty() ? when.toString(Qt::ISODate) : text;
}

} // namespace

QString slotToolTip(const thumbnail::StateFile& state, bool showsThumbnail, const QLocale& locale)
{
    if (!state.exists)
        return tr("No state in this slot");
    const QString when = savedText(state.saved, locale);
    const QString size =
        locale.formattedDataSize(state.size, 1, QLocale::DataSizeTraditionalFormat);
    // The placeholder alone would read as a free slot.
    const QString text =
        showsThumbnail ? tr("Saved %1, %2") : tr("State without a picture, saved %1, %2");
    return text.arg(when, size);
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
