/*
 * Fires callbacks once their period has run out. OSTimer's thread sleeps until the earliest due
 * time and hands elapsed ids to TimerCtrl::Timeout, which turns an id into callbacks: the common
 * tick counts down those without a timer of their own, while a higher id names one slot. Timeout
 * picks the callbacks under the list lock and fires them after releasing it, so a callback may
 * itself add or remove timers. The list lock may be held while OSTimer's lock is taken, but not
 * the other way round.
 */
#include "QVFCreatorApp/Platform/TimerCtrl.h"

#include <chrono>

#include "QVFCreatorApp/Platform/PlatformTrace.h"

namespace gui {

namespace {

uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Stands in slot 0 so that no callback gets timer id 10000 + 0.
class ReservedSlot : public TimerCallback {
public:
    ReservedSlot() : TimerCallback(0, false) {}
    void Fire() override {}
};
TimerCallback* Marker()
{
    // One marker serves every controller. It is not fired, because the slot loops start at 1 and
    // id 10000 means the common tick.
    static ReservedSlot marker;
    return &marker;
}

std::mutex g_instanceMutex;
TimerCtrl* g_instance = nullptr;

} // namespace

// ---- OSTimer --------------------------------------------------------------------------------

OSTimer::~OSTimer()
{
    Destroy();
}

bool OSTimer::Initialize(TimerCtrl* ctrl, bool run)
{
    if (ctrl == nullptr) {
        Tracer::Trace(TRACE_TIMERS, 2, "OSTimer::Initialize: ERROR: pTimerCtrl is NULL!\n");
        return false;
    }
    m_ctrl = ctrl;
    if (run) {
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            Tracer::Trace(TRACE_TIMERS, 2, "OSTimer::Initialize: ERROR: Cannot create OSTimer window!\n");
            return false;
        }
    }
    return true;
}

void OSTimer::SetTimer(uint32_t id, uint32_t periodMs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers[id] = Entry{periodMs, NowMs() + periodMs};
    }
    // Wakes Loop to work out its sleep again; otherwise a timer due before the end of the current
    // wait would come late.
    m_wake.notify_all();
}

void OSTimer::KillTimer(uint32_t id)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers.erase(id);
    }
    m_wake.notify_all();
}

bool OSTimer::HasTimer(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timers.count(id) != 0;
}

uint32_t OSTimer::GetPeriod(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second.period;
}

void OSTimer::Destroy()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_timers.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void OSTimer::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_timers.empty()) {
            m_wake.wait(lock);
            continue;
        }
        uint64_t next = UINT64_MAX;
        for (const auto& [id, e] : m_timers)
            next = std::min(next, e.due);
        const uint64_t now = NowMs();
        if (next > now) {
            m_wake.wait_for(lock, std::chrono::milliseconds(next - now));
            continue;
        }
        std::vector<uint32_t> due;
        for (auto& [id, e] : m_timers) {
            if (e.due <= now) {
                due.push_back(id);
                // Counted from now, not from the old due time, so missed periods are dropped: a 50
                // ms timer due at 1000 but served at 1130 fires once and is next due at 1180.
                // Period 0 counts as 1 ms, which keeps the loop from spinning.
                e.due = now + (e.period ? e.period : 1);
            }
        }
        // The controller is called without the timer lock: a callback may set or kill timers.
        lock.unlock();
        for (uint32_t id : due)
            m_ctrl->Timeout(id);
        lock.lock();
    }
}

// ---- TimerCtrl ------------------------------------------------------------------------------

TimerCtrl::TimerCtrl(bool run)
{
    m_callbacks.push_back(Marker());
    if (m_osTimer.Initialize(this, run))
        m_osTimer.SetTimer(kCommonTickId, kCommonTickMs);
}

TimerCtrl::~TimerCtrl()
{
    m_osTimer.KillTimer(kCommonTickId);
    // Joins the timer thread while all members still exist; m_callbackLock is declared after
    // m_osTimer and would otherwise be gone before the thread had stopped.
    m_osTimer.Destroy();
}

TimerCtrl* TimerCtrl::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == nullptr)
        g_instance = new TimerCtrl(true);
    return g_instance;
}

void TimerCtrl::Destroy()
{
    TimerCtrl* ctrl = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        ctrl = g_instance;
        g_instance = nullptr;
    }
    // Deleted outside the instance lock: the destructor waits for the timer thread, and a callback
    // calling Instance() there would block on that lock for good.
    delete ctrl;
}

int TimerCtrl::FindSlot(const TimerCallback* callback) const
{
    std::lock_guard<std::mutex> lock(m_listLock);
    for (size_t i = 1; i < m_callbacks.size(); ++i)
        if (m_callbacks[i] == callback)
            return static_cast<int>(i);
    return -1;
}

bool TimerCtrl::AddTimer(TimerCallback* callback)
{
    if (callback == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_listLock);
    size_t slot = 0;
    // Runs to the end even after a free slot is found, since the same callback may be listed
    // further on.
    for (size_t i = 1; i < m_callbacks.size(); ++i) {
        if (m_callbacks[i] == callback)
            return false;
        if (m_callbacks[i] == nullptr && slot == 0)
            slot = i;
    }
    if (slot == 0) {
        slot = m_callbacks.size();
        m_callbacks.push_back(callback);
    } else {
        m_callbacks[slot] = callback;
    }
    if (callback->m_period < kOwnTimerBelowMs) {
        // The slot is at least 1, so slot 3 gets id 10003 and the common id is never reused.
        callback->m_timerId = kCommonTickId + static_cast<uint32_t>(slot);
        m_osTimer.SetTimer(callback->m_timerId, callback->m_period);
    } else {
        callback->m_timerId = 0;
        callback->m_remaining = static_cast<int32_t>(callback->m_period);
    }
    return true;
}

void TimerCtrl::FireOne(TimerCallback* callback)
{
    // Held for the whole of Fire, so that RemoveTimer on another thread can wait for the callback
    // by taking this lock.
    std::lock_guard<std::recursive_mutex> fire(m_callbackLock);
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        m_firing = callback;
        m_firingThread = std::this_thread::get_id();
    }
    callback->Fire();
    std::lock_guard<std::mutex> lock(m_listLock);
    m_firing = nullptr;
}

void TimerCtrl::Timeout(uint32_t timerId)
{
    std::vector<TimerCallback*> toFire;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        if (timerId == kCommonTickId) {
            for (size_t i = 1; i < m_callbacks.size(); ++i) {
                TimerCallback* cb = m_callbacks[i];
                if (cb == nullptr || cb->m_timerId != 0)
                    continue;
                // Periods are rounded up to whole ticks: 600 goes to 350, 100 and -150, and fires
                // on the third tick. A periodic callback then restarts from 600; the overshoot is
                // not carried over.
                cb->m_remaining -= static_cast<int32_t>(kCommonTickMs);
                if (cb->m_remaining > 0)
                    continue;
                if (cb->m_periodic)
                    cb->m_remaining = static_cast<int32_t>(cb->m_period);
                else
                    m_callbacks[i] = nullptr;
                toFire.push_back(cb);
            }
        } else if (timerId > kCommonTickId) {
            const size_t slot = timerId - kCommonTickId;
            TimerCallback* cb = slot < m_callbacks.size() ? m_callbacks[slot] : nullptr;
            if (cb == nullptr) {
                Tracer::Trace(TRACE_TIMERS, 10, "TimerCtrl::Timeout: TimerTick %d unmatched.\n",
                              static_cast<int>(timerId));
            } else {
                // A one-shot leaves the list before it fires, so its Fire may pass it to AddTimer
                // again, which refuses a callback that is still listed.
                if (!cb->m_periodic) {
                    m_callbacks[slot] = nullptr;
                    m_osTimer.KillTimer(timerId);
                }
                Tracer::Trace(TRACE_TIMERS, 10, "TimerCtrl::Timeout: TimerTick %d.\n", static_cast<int>(timerId));
                toFire.push_back(cb);
            }
        } else {
            Tracer::Trace(TRACE_TIMERS, 4, "TimerCtrl::Timeout: TimerTick WARNING: Impossible Timer ID %d!!\n",
                          static_cast<int>(timerId));
        }
    }
    for (TimerCallback* cb : toFire)
        FireOne(cb);
}

bool TimerCtrl::RemoveTimer(TimerCallback* callback)
{
    std::unique_lock<std::mutex> lock(m_listLock);
    // A callback removing itself must not wait for its own return. For another thread the list
    // lock is released first, because FireOne needs it to finish, and the slot is looked up only
    // afterwards, as the list may have changed meanwhile.
    if (m_firing == callback && m_firingThread != std::this_thread::get_id()) {
        // Wait for the running callback to return (a one-shot is already off the list).
        lock.unlock();
        {
            std::lock_guard<std::recursive_mutex> wait(m_callbackLock);
        }
        lock.lock();
    }
    size_t slot = 0;
    for (size_t i = 1; i < m_callbacks.size(); ++i)
        if (m_callbacks[i] == callback)
            slot = i;
    if (slot == 0)
        return false;
    Tracer::Trace(TRACE_TIMERS, 10, "TimerCtrl::RemoveTimer: Timer ID is %d.\n",
                  static_cast<int>(kCommonTickId + slot));
    m_callbacks[slot] = nullptr;
    if (callback->m_timerId != 0) {
        m_osTimer.KillTimer(callback->m_timerId);
        callback->m_timerId = 0;
    }
    return true;
}

} // namespace gui
