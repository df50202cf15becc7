// Timer service of the GUI compiler: callbacks fired after a period, once or periodically.
//
// Callbacks with a period of 200 ms or more share the common tick (timer id 10000, every
// 250 ms): each tick takes 250 ms off their remaining time and fires those at or below 0.
// Shorter periods get a timer of their own, id 10000 + their slot. Slot 0 is reserved.
// OSTimer delivers the timer ids: a thread of its own stands in for the hidden timer window.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace gui {

class TimerCtrl;

// Base of everything the timer service fires.
class TimerCallback {
public:
    TimerCallback(uint32_t periodMs, bool periodic) : m_period(periodMs), m_periodic(periodic ? 1 : 0) {}
    virtual ~TimerCallback() = default;
    virtual void Fire() = 0;

    uint32_t m_period;       // milliseconds
    uint32_t m_periodic;     // 1: restarts after firing
    uint32_t m_timerId = 0;  // own timer id, 0 when the common tick serves it
    int32_t m_remaining = 0; // milliseconds left (common tick)
};

// The timer source: calls TimerCtrl::Timeout(id) when a set timer elapses.
class OSTimer {
public:
    OSTimer() = default;
    ~OSTimer();
    OSTimer(const OSTimer&) = delete;
    OSTimer& operator=(const OSTimer&) = delete;

    // Starts the timer thread for the controller (none when run is false: the owner then
    // calls Timeout itself). False, with a trace, for a null controller.
    bool Initialize(TimerCtrl* ctrl, bool run);
    void SetTimer(uint32_t id, uint32_t periodMs);
    void KillTimer(uint32_t id);
    bool HasTimer(uint32_t id) const;
    uint32_t GetPeriod(uint32_t id) const; // 0 when not set
    void Destroy();

private:
    void Loop();
    struct Entry {
        uint32_t period;
        uint64_t due; // ms of the steady clock
    };
    TimerCtrl* m_ctrl = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<uint32_t, Entry> m_timers;
    bool m_stop = false;
    std::thread m_thread;
};

class TimerCtrl {
public:
    static constexpr uint32_t kCommonTickId = 10000;
    static constexpr uint32_t kCommonTickMs = 250;
    static constexpr uint32_t kOwnTimerBelowMs = 200;

    // run: whether a timer thread delivers the ticks (tests drive Timeout by hand).
    explicit TimerCtrl(bool run = true);
    ~TimerCtrl();
    TimerCtrl(const TimerCtrl&) = delete;
    TimerCtrl& operator=(const TimerCtrl&) = delete;

    // The process-wide controller, created on first request; Destroy deletes it.
    static TimerCtrl* Instance();
    static void Destroy();

    bool AddTimer(TimerCallback* callback);
    bool RemoveTimer(TimerCallback* callback);
    void Timeout(uint32_t timerId);

    // Slot of a listed callback, or -1.
    int FindSlot(const TimerCallback* callback) const;
    const OSTimer& GetOSTimer() const { return m_osTimer; }

private:
    void FireOne(TimerCallback* callback);

    std::vector<TimerCallback*> m_callbacks; // slot 0 holds the reserved marker
    mutable std::mutex m_listLock;
    OSTimer m_osTimer;
    std::recursive_mutex m_callbackLock;
    TimerCallback* m_firing = nullptr;
    std::thread::id m_firingThread;
};

} // namespace gui
