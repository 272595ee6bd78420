#pragma once

#include <atomic>
#include <thread>

namespace testenv {

// A TCP relay on 127.0.0.1 in front of a MariaDB server, which can cut a connection at the worst
// moment for its client: when asked, the next statement the client executes (a prepared
// statement's COM_STMT_EXECUTE) reaches the server, whose answer is then dropped and the
// connection closed. The server has carried the statement out; the client cannot know it, as
// when the server or the network dies just then. Relays on its own thread until destroyed.
class CutProxy
{
public:
    explicit CutProxy(unsigned targetPort);
    ~CutProxy();
    CutProxy(const CutProxy &) = delete;
    CutProxy &operator=(const CutProxy &) = delete;

    unsigned port() const { return m_port; }
    void cutAfterNextExecute() { m_armed = true; }
    // The connection was cut since.
    bool hasCut() const { return m_cut; }

private:
    void relay();

    unsigned m_target;
    unsigned m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace testenv
