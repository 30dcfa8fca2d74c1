// SPDX-License-Identifier: GPL-3.0-or-later
// Results that workers finish in any order, released one by one in their list order.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Holds result i until results 0 ... i-1 have been released. Any thread may put a result;
// releases happen under one lock, so releases made on different threads never overtake each
// other.
template <class T> class InOrder {
public:
    explicit InOrder(size_t count) : m_slots(count) {}

    // Keeps `value` as result `index` and calls release(i, value) for every result now due, in
    // order, on the calling thread while the lock is held.
    template <class Release> void Put(size_t index, T value, Release&& release)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots[index] = std::move(value);
        while (m_next < m_slots.size() && m_slots[m_next]) {
            T due = std::move(*m_slots[m_next]);
            m_slots[m_next].reset();
            release(m_next++, std::move(due));
        }
    }

    size_t Size() const { return m_slots.size(); }

private:
    std::mutex m_mutex;
    std::vector<std::optional<T>> m_slots;
    size_t m_next = 0;  // the first result not released
};
