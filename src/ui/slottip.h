#pragma once
// What a slot holds, in words for the slot box's tooltip: when its state
// was saved and how big it is, or that there is none.

#include "thumbnail/slotview.h"

#include <QLocale>
#include <QString>

namespace ui {

// Dates and sizes in the locale's own format, the desktop's by default.
[[nodiscard]] QString slotToolTip(const thumbnail::StateFile& state, bool showsThumbnail,
                                  const QLocale& locale = QLocale::system());

} // namespace ui
