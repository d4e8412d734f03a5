#pragma once
// What the import's steps share: the size of the pieces they read in, and
// where a file of the plan goes. Their texts are translated in the context
// "Import".

#include "import/import.h"
#include "sstates/statedir.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace import {

[[nodiscard]] inline QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[nodiscard]] inline bool cancelled(const Control& control)
{
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

inline constexpr qint64 kChunk = 256 * 1024;

// A state and its picture are one slot.
[[nodiscard]] inline QString slotKey(const Item& item)
{
    return item.gameId + QLatin1Char('.') + QString::number(item.slot);
}

[[nodiscard]] inline QString targetPath(const QString& stateDir, const QString& fileName)
{
    // fileName has passed classifyEntryName: one component, no separator.
    return sstates::StateDir(stateDir).filePath(fileName);
}

} // namespace import
