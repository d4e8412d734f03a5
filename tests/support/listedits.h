#pragma once
// What a view makes of the catalogue watch's steps: the list it ends with.

#include "sstates/catalogue.h"

#include <QStringList>

namespace listedits {

// The list a view ends with when it applies the steps to `from` in order;
// the one entry "steps out of range" when a step reaches past the list.
// `kept`, when given, counts the entries kept.
inline QStringList applied(const QStringList& from, const sstates::ListEdits& edits,
                           int* kept = nullptr)
{
    const QStringList outOfRange{QStringLiteral("steps out of range")};
    QStringList list = from;
    qsizetype at = 0;
    if (kept)
        *kept = 0;
    for (const sstates::ListEdit& e : edits) {
        if (e.count < 0 || (e.kind == sstates::ListEdit::Insert && e.count != e.ids.size()) ||
            (e.kind != sstates::ListEdit::Insert && at + e.count > list.size()))
            return outOfRange;
        switch (e.kind) {
        case sstates::ListEdit::Keep:
            at += e.count;
            if (kept)
                *kept += e.count;
            break;
        case sstates::ListEdit::Remove:
            list.remove(at, e.count);
            break;
        case sstates::ListEdit::Insert:
            for (const QString& id : e.ids)
                list.insert(at++, id);
            break;
        }
    }
    return list;
}

} // namespace listedits
