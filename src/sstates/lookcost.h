#pragma once
// How often the state directory is looked at for states written in place,
// which no system's watch reports: by the window's watch and by a game
// started with --play alike.

#include <QtGlobal>

#include <algorithm>
#include <array>

namespace sstates {

// Every half second, so that saves a second apart are each seen, or, where
// a look takes longer than 5 ms, a hundred times that, so that looking costs
// at most one percent of a core. The cost is the cheapest of the last few
// looks that found nothing new: a look that waited for a busy disk or
// processor (the emulator saving, versions being written) says nothing of
// what looking costs, and would space the next looks so far apart that saves
// go unseen.
class LookCost {
  public:
    static constexpr int kLookMs = 500;
    static constexpr int kShare = 100;
    static constexpr int kLongestMs = 60000;
    static constexpr int kCounted = 4;

    // A look that found nothing new took ms.
    void noteQuiet(qint64 ms) { m_costs[m_counted++ % m_costs.size()] = ms; }
    // The wait before the next look; soon while no look has been counted.
    [[nodiscard]] int nextMs() const
    {
        const auto counted = m_costs.begin() + std::min(m_counted, m_costs.size());
        const qint64 cost =
            counted == m_costs.begin() ? 0 : *std::min_element(m_costs.begin(), counted);
        return int(std::clamp<qint64>(cost * kShare, kLookMs, kLongestMs));
    }

  private:
    std::array<qint64, kCounted> m_costs{};
    size_t m_counted = 0;
};

} // namespace sstates
