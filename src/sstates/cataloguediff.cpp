#include "sstates/cataloguediff.h"

#include <algorithm>

namespace sstates {

namespace {

// Entries of one ID in any letter case: the catalogue keeps them together,
// and they are compared as one block.
[[nodiscard]] qsizetype blockEnd(const QStringList& ids, qsizetype begin)
{
    qsizetype end = begin + 1;
    while (end < ids.size() && ids[end].compare(ids[begin], Qt::CaseInsensitive) == 0)
        ++end;
    return end;
}

void append(ListEdits& edits, ListEdit::Kind kind, const QStringList& ids, qsizetype begin,
            qsizetype end)
{
    if (begin == end)
        return;
    if (edits.empty() || edits.back().kind != kind)
        edits.push_back({kind, 0, {}});
    ListEdit& e = edits.back();
    e.count += int(end - begin);
    if (kind == ListEdit::Insert)
        e.ids.append(ids.mid(begin, end - begin));
}

} // namespace

ListEdits diffGameLists(const QStringList& from, const QStringList& to)
{
    // Both lists are in the catalogue's order, in which blocks ascend by
    // their IDs compared without letter case: one merge pass finds what
    // stays. Whatever the order, the steps give exactly `to`.
    ListEdits edits;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < from.size() || j < to.size()) {
        if (j == to.size()) {
            append(edits, ListEdit::Remove, from, i, from.size());
            break;
        }
        if (i == from.size()) {
            append(edits, ListEdit::Insert, to, j, to.size());
            break;
        }
        const qsizetype iEnd = blockEnd(from, i);
        const qsizetype jEnd = blockEnd(to, j);
        const int c = from[i].compare(to[j], Qt::CaseInsensitive);
        if (c < 0) {
            append(edits, ListEdit::Remove, from, i, iEnd);
            i = iEnd;
        } else if (c > 0) {
            append(edits, ListEdit::Insert, to, j, jEnd);
            j = jEnd;
        } else {
            if (std::equal(from.begin() + i, from.begin() + iEnd, to.begin() + j,
                           to.begin() + jEnd)) {
                append(edits, ListEdit::Keep, from, i, iEnd);
            } else {
                append(edits, ListEdit::Remove, from, i, iEnd);
                append(edits, ListEdit::Insert, to, j, jEnd);
            }
            i = iEnd;
            j = jEnd;
        }
    }
    return edits;
}
QStringList withGamesKept(QStringList ids, const QStringList& kept)
{
    const auto before = [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    };
    for (const QString& id : kept) {
        // Not by search alone: the names of one ID in several spellings lie
        // mixed, out of this order.
        if (!ids.contains(id))
            ids.insert(std::lower_bound(ids.begin(), ids.end(), id, before), id);
    }
    return ids;
}

} // namespace sstates
