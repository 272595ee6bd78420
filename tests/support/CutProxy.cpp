/*
 * Relays TCP connections from the loopback port it opens to the target port, on one thread that
 * polls every socket at once. The constructor opens the listening socket and a wake pipe and
 * starts relay(); the destructor writes to the pipe and joins that thread. Each accepted client
 * gets its own server connection in a Pair, and every byte the client sends passes through that
 * pair's CommandScanner on its way. Arming turns the first execute command seen, on any
 * connection, into a cut of that connection at the server's next answer.
 */
#include "CutProxy.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testenv {
namespace {

// Compared with the first payload byte of each command the scanner reports.
constexpr unsigned char kStmtExecute = 0x17;

// Finds where the client's commands begin in its byte stream: each packet has a 3-byte length
// and a sequence number, and a command's first packet (sequence 0) starts with its code.
class CommandScanner
{
public:
    template <typename OnCommand>
    void scan(const unsigned char *data, size_t size, OnCommand onCommand)
    {
        size_t i = 0;
        while (i < size) {
            if (m_payloadLeft == 0) {
                m_header[m_headerHave++] = data[i++];
                if (m_headerHave < 4)
                    continue;
                m_headerHave = 0;
                // Little-endian 3-byte length: header bytes 05 00 00 00 give a 5-byte payload with
                // sequence 0, so the next byte is reported as a command.
                m_payloadLeft = size_t(m_header[0]) | size_t(m_header[1]) << 8 | size_t(m_header[2]) << 16;
                m_atStart = m_header[3] == 0;
                continue;
            }
            // Only the first byte of a sequence-0 packet is reported; the rest of the payload is
            // skipped unread, in one step or across several chunks.
            if (m_atStart) {
                onCommand(data[i]);
                m_atStart = false;
            }
            const size_t take = std::min(size - i, m_payloadLeft);
            i += take;
            m_payloadLeft -= take;
        }
    }

private:
    // The header bytes and the payload count persist between calls, so a header or payload split
    // across recv() chunks resumes where the last chunk stopped.
    unsigned char m_header[4] = {};
    int m_headerHave = 0;
    size_t m_payloadLeft = 0;
    bool m_atStart = false;
};

struct Pair
{
    int client = -1;
    int server = -1;
    CommandScanner commands;
    bool cutOnAnswer = false;
};

// Loops over partial sends; MSG_NOSIGNAL makes a send to a closed peer return an error instead of
// raising SIGPIPE. False on an error or a zero-byte send.
bool sendAll(int fd, const unsigned char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

int connectTo(unsigned port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

CutProxy::CutProxy(unsigned targetPort) : m_target(targetPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding port 0 lets the kernel choose a free port, which getsockname reads back into address
    // for m_port.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe(m_wake) != 0)
        throw std::runtime_error("cannot open the relay's port");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { relay(); });
}

CutProxy::~CutProxy()
{
    const char stop = 0;
    // Any byte on the pipe makes relay()'s poll report fds[0], which ends its loop; the thread is
    // joined before the descriptors it polls are closed.
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void CutProxy::relay()
{
    std::vector<Pair> pairs;
    const auto drop = [](Pair &p) {
        ::close(p.client);
        ::close(p.server);
        p.client = p.server = -1;
    };
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, is retried with a fresh descriptor
        // list.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                const int server = connectTo(m_target);
                if (server < 0)
                    ::close(client);
                else
                    pairs.push_back({client, server, {}, false});
            }
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair &p = pairs[i];
            // Entries 0 and 1 are the wake pipe and the listener, then pair i's client and server
            // at 2+2i and 3+2i, in the order pushed above.
            const short fromClient = fds[2 + 2 * i].revents, fromServer = fds[3 + 2 * i].revents;
            if (fromClient) {
                const ssize_t n = ::recv(p.client, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    drop(p);
                    continue;
                }
                p.commands.scan(buffer.data(), size_t(n), [&](unsigned char command) {
                    // exchange(false) disarms in the same step, so one arming cuts at most one
                    // statement.
                    if (command == kStmtExecute && m_armed.exchange(false))
                        p.cutOnAnswer = true;
                });
                if (!sendAll(p.server, buffer.data(), n)) {
                    drop(p);
                    continue;
                }
            }
            if (fromServer) {
                const ssize_t n = ::recv(p.server, buffer.data(), buffer.size(), 0);
                // Once cutOnAnswer is set, the server's bytes are read and thrown away and both
                // sockets closed; m_cut is set only for such a cut, not for an ordinary close.
                if (n <= 0 || p.cutOnAnswer) {
                    // The server has answered: the statement is done, and its client never hears so.
                    if (p.cutOnAnswer)
                        m_cut = true;
                    drop(p);
                    continue;
                }
                if (!sendAll(p.client, buffer.data(), n))
                    drop(p);
            }
        }
        // Dropped pairs are removed only after the loop, so the indices into fds stay aligned
        // while it runs.
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
    }
    for (Pair &p : pairs)
        drop(p);
}

} // namespace testenv
