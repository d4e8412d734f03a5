#pragma once
// Turning a shown game list into another by steps, so that a view keeps
// what the player was looking at.

#include <QString>
#include <QStringList>

#include <vector>

namespace sstates {

// One step of turning a shown game list into another, applied in order from
// the top: keep `count` entries, remove `count` entries, or insert `ids`.
struct ListEdit {
    enum Kind { Keep, Remove, Insert };
    Kind kind = Keep;
    int count = 0; // for Insert, ids.size()
    QStringList ids;
    [[nodiscard]] bool operator==(const ListEdit& o) const
    {
        return kind == o.kind && count == o.count && ids == o.ids;
    }
};
using ListEdits = std::vector<ListEdit>;

// The steps from one catalogue to another: entries both keep stay, so a view
// keeps its selection and scroll position. Games of one ID in several
// spellings are replaced together when any of them changes.
[[nodiscard]] ListEdits diffGameLists(const QStringList& from, const QStringList& to);

// The games listed, with each of `kept` that is not among them put in where
// the listing's order has it (letter case ignored, then exact).
[[nodiscard]] QStringList withGamesKept(QStringList ids, const QStringList& kept);

} // namespace sstates
