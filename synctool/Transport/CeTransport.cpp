/*
 * Holds the event on which a caller waits for an initialisation's answer, and the recursive,
 * case-folded wildcard match for device file names.
 */
#include "synctool/Transport/CeTransport.h"

#include <QString>
#include <chrono>

void CeInitEvent::Signal(long result)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
        m_result = result;
    }
    m_cond.notify_all();
}

bool CeInitEvent::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag is never cleared, so an answer given before the wait isn't lost and later waits
    // return at once.
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled; });
}

long CeInitEvent::Result() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

namespace {

bool MatchFrom(const QString& p, int pi, const QString& n, int ni)
{
    while (pi < p.size()) {
        const QChar c = p[pi];
        if (c == QLatin1Char('*')) {
            // `*` tries every length, from nothing to the rest of the name, which is why `k` may
            // equal the size.
            for (int k = ni; k <= n.size(); ++k) {
                if (MatchFrom(p, pi + 1, n, k))
                    return true;
            }
            return false;
        }
        if (ni >= n.size())
            return false;
        if (c != QLatin1Char('?') && c != n[ni])
            return false;
        ++pi;
        ++ni;
    }
    return ni == n.size();
}

} // namespace

// "*.*" fails on "readme" for want of a dot, then succeeds as "*".
bool CeNameMatches(const std::string& pattern, const std::string& name)
{
    const QString p = QString::fromUtf8(pattern.data(), static_cast<int>(pattern.size())).toCaseFolded();
    const QString n = QString::fromUtf8(name.data(), static_cast<int>(name.size())).toCaseFolded();
    if (MatchFrom(p, 0, n, 0))
        return true;
    // A trailing ".*" also matches a name without an extension.
    if (p.endsWith(QLatin1String(".*")))
        return MatchFrom(p.left(p.size() - 2), 0, n, 0);
    return false;
}
