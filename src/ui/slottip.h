#pragma once
// What a slot holds, in words for the slot box's tooltip: the game's title,
// when its state was saved and how big it is, or that there is none.

#include "history/history.h"
#include "platform/listing.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace ui {

// Dates and sizes in the locale's own format, the desktop's by default.
[[nodiscard]] QString slotToolTip(const platform::FileStat& state, bool showsThumbnail,
                                  const QLocale& locale = QLocale::system());

// The line a slot's tip adds when a launch left progress the slot has not
// taken: the player may not know it is kept apart.
[[nodiscard]] QString progressLine(const QDateTime& saved,
                                   const QLocale& locale = QLocale::system());

// The line a slot's tip adds when its newest version was saved on another
// machine after what the slot holds: the player went on playing there, and
// may be about to play on from an older state here. Empty when there is
// none. The machine's name is shown as it is, never read as markup.
[[nodiscard]] QString newerElsewhereLine(const std::optional<history::Version>& newer,
                                         const QLocale& locale = QLocale::system());

// The tip with the game's title on a line of its own before it; the tip
// alone when the game has no title.
[[nodiscard]] QString withTitle(const QString& title, const QString& tip);

// A tooltip that shows the text as it is. Qt takes a tip whose first line
// looks like markup for rich text, and a title comes from files a player or
// anyone may edit: "<b>" or "<img src=...>" in one would be drawn as such.
[[nodiscard]] QString plainToolTip(const QString& text);

} // namespace ui
