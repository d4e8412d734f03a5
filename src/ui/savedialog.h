#pragma once
// The dialog that asks where to save a file, and how it reads the classic
// filter text of a save request.

#include "platform/system.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

// The filter text "description|pattern|description|pattern[|]" as the classic
// pair list: description NUL pattern NUL ... ended by one more NUL. A closing
// "|" may be present or not; the empty filter gives a list of no pairs.
[[nodiscard]] QString convertFilter(const QString& filter);

// The same pairs as Qt's name filters, "description (patterns)" each, in the
// order given; the dialog shows only the description.
[[nodiscard]] QStringList nameFilters(const QString& filter);

// The extension added to a name typed without one: that of the filter's
// first pattern ("bmp" of "*.bmp"), or none when that is no plain extension.
[[nodiscard]] QString defaultSuffix(const QString& filter);

// The dialog's chosen path as the caller gets it: up to a NUL, without
// blanks at either end.
[[nodiscard]] QString dialogResult(const QString& path);

// Which dialog asks: Qt's own widgets, or the system's dialog where it has
// one (Windows players know theirs; elsewhere Qt's stands in for it).
enum class DialogKind { Widgets, System };
// What this platform's players are shown.
inline constexpr DialogKind kPlatformDialog =
    platform::kSystemSaveDialog ? DialogKind::System : DialogKind::Widgets;

// A file dialog in save mode, modal to owner: the filter's pairs as file
// types, the proposed name cut to 254 characters, the first type's extension
// (defaultSuffix) added to a name typed without one, and a confirmation before replacing an
// existing file or creating a new one, each about the very path returned. A "No" leaves the choice
// open for another name. An empty initDir leaves the start to Qt. The chosen full path, or the
// empty text when the user cancels.
[[nodiscard]] QString SaveDialog(QWidget* owner, const QString& filter, const QString& title,
                                 const QString& initDir, const QString& defaultFilename,
                                 DialogKind kind = kPlatformDialog);

} // namespace ui
