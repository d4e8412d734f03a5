#include "ui/slottip.h"

namespace ui {

QString slotToolTip(const thumbnail::StateFile& state, bool showsThumbnail, const QLocale& locale)
{
    if (!state.exists)
        return QStringLiteral("No state in this slot");
    const QString when = locale.toString(state.saved.toLocalTime(), QLocale::ShortFormat);
    const QString size =
        locale.formattedDataSize(state.size, 1, QLocale::DataSizeTraditionalFormat);
    // The placeholder alone would read as a free slot.
    const QString text = showsThumbnail ? QStringLiteral("Saved %1, %2")
                                        : QStringLiteral("State without a picture, saved %1, %2");
    return text.arg(when, size);
}

} // namespace ui
