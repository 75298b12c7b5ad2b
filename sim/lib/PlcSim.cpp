/*
 * Serves sixteen on/off inputs over Modbus TCP from a single thread that polls the listening
 * socket and the clients together. Tests and operator commands change inputs through setInput()
 * and pulse(), which both go through change(), the place where the coil and discrete-input tables
 * are kept equal and the printer is told. The same thread ends pulses whose time has run out, so
 * pulses need start() to have succeeded. The mutex covers the mapping, the pulses and the printer,
 * while the libmodbus context is used by the server thread alone once it runs.
 */
#include "sim/lib/PlcSim.h"

#include <QStringList>

#include <modbus/modbus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Sim {

PlcSim::PlcSim() = default;

PlcSim::~PlcSim() {
    stop();
}

bool PlcSim::start(quint16 port, const QString& address) {
    // Ends any earlier run first, so start() may be called again to move to another port or
    // address.
    stop();
    m_address = address;
    const auto fail = [this](const QString& why) {
        std::lock_guard lock(m_mutex);
        m_lastError = why;
        return false;
    };
    m_ctx = modbus_new_tcp(address.toLatin1().constData(), port);
    // Both bit tables start at 0x5000 and hold 16 entries, so X0 is address 0x5000 and X17 is
    // 0x500F. No registers are served. Inside the tables the index counts from 0; libmodbus
    // subtracts the start address.
    m_mapping = modbus_mapping_new_start_address(InputBase, InputCount, InputBase, InputCount, 0, 0, 0, 0);
    if (m_ctx == nullptr || m_mapping == nullptr) {
        return fail(QStringLiteral("cannot make the Modbus server: ") + QString::fromLocal8Bit(modbus_strerror(errno)));
    }
    m_listen = modbus_tcp_listen(m_ctx, 8);
    if (m_listen < 0) {
        // The error text is taken before stop(), whose close and free calls may overwrite errno.
        const QString why = QString::fromLocal8Bit(modbus_strerror(errno));
        stop();
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(address).arg(port).arg(why));
    }
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    // With port 0 the system picks the port, so the real number is read back from the socket.
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        m_port = ntohs(addr.sin_port);
    }
    // A request that has begun to arrive is read whole within a second.
    modbus_set_indication_timeout(m_ctx, 1, 0);
    // stop() above has set this flag; it must be cleared before the thread starts or run() would
    // return at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// The thread is joined first because run() uses the socket, the mapping and the context; they are
// released only after it has ended. Each handle is reset after release, so repeated calls do
// nothing more. run() looks at the flag between polls, so an idle server ends within about 50 ms.
void PlcSim::stop() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
    if (m_mapping != nullptr) {
        modbus_mapping_free(m_mapping);
        m_mapping = nullptr;
    }
    if (m_ctx != nullptr) {
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
}

QString PlcSim::lastError() const {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// The digits are read as octal: "x12" gives 10 and "X17" gives 15, while "X20" would be 16 and is
// rejected by the range test.
int PlcSim::inputIndex(const QString& name) {
    const QString n = name.trimmed().toUpper();
    if (!n.startsWith(QLatin1Char('X')) || n.size() < 2 || n.size() > 3) {
        return -1;
    }
    bool ok = false;
    const int index = n.mid(1).toInt(&ok, 8);
    // toInt() also accepts a sign, so "X-1" would pass as index -1 and "X+7" as 7. Requiring octal
    // digits throughout rules both out.
    for (const QChar c : n.mid(1)) {
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('7');
    }
    return ok && index < InputCount ? index : -1;
}

QString PlcSim::inputName(int index) {
    return QStringLiteral("X") + QString::number(index, 8);
}

void PlcSim::setChangePrinter(std::function<void(const QString&)> printer) {
    std::lock_guard lock(m_mutex);
    m_printer = std::move(printer);
}

// The index must already lie in 0 to 15, since it is not tested here. Before start() or after
// stop() there is no mapping and the call does nothing.
void PlcSim::change(int index, bool on) {
    std::function<void(const QString&)> printer;
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_mapping == nullptr) {
            return;
        }
        const uint8_t bit = on ? 1 : 0;
        changed = m_mapping->tab_bits[index] != bit;
        m_mapping->tab_bits[index] = bit;
        m_mapping->tab_input_bits[index] = bit;
        printer = m_printer;
    }
    // The printer runs after the lock is released, so it may call input() or inputsText(), which
    // take the same mutex. Setting an input to the state it already has prints nothing.
    if (changed && printer) {
        printer(inputName(index) + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
    }
}

bool PlcSim::setInput(const QString& name, bool on) {
    const int index = inputIndex(name);
    if (index < 0) {
        return false;
    }
    {
        // Forgets a running pulse first; otherwise its end would later switch off an input set on
        // by hand.
        std::lock_guard lock(m_mutex);
        m_pulses.erase(index);
    }
    change(index, on);
    return true;
}

bool PlcSim::input(const QString& name) const {
    const int index = inputIndex(name);
    std::lock_guard lock(m_mutex);
    return index >= 0 && m_mapping != nullptr && m_mapping->tab_bits[index] != 0;
}

bool PlcSim::pulse(const QString& name, int milliseconds) {
    const int index = inputIndex(name);
    if (index < 0) {
        return false;
    }
    change(index, true);
    std::lock_guard lock(m_mutex);
    // A second pulse on the same input replaces the end time instead of adding to it. Negative
    // times count as 0, which ends the pulse on a following pass of the server loop.
    m_pulses[index] = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    return true;
}

QString PlcSim::inputsText() const {
    QStringList parts;
    std::lock_guard lock(m_mutex);
    // Twelve inputs, index 0 to 11, which in octal names is X0 to X13.
    for (int i = 0; i < 12; ++i) {
        const bool on = m_mapping != nullptr && m_mapping->tab_bits[i] != 0;
        parts << inputName(i) + (on ? QStringLiteral("=1") : QStringLiteral("=0"));
    }
    return parts.join(QLatin1Char(' '));
}

QString PlcSim::commandHelp() {
    return QStringLiteral("on <X..> | off <X..> | pulse <X..> <ms> | state");
}

void PlcSim::command(const QString& line, QString* reply) {
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = w.value(0).toLower();
    QString said;
    if (w.isEmpty()) {
        // nothing to do
    } else if (verb == QLatin1String("state") && w.size() == 1) {
        said = inputsText();
    } else if ((verb == QLatin1String("on") || verb == QLatin1String("off")) && w.size() == 2) {
        if (!setInput(w[1], verb == QLatin1String("on"))) {
            said = QStringLiteral("no such input: ") + w[1] + QStringLiteral(" (X0 … X7, X10 … X17)");
        }
    } else if (verb == QLatin1String("pulse") && w.size() == 3) {
        bool ok = false;
        const int ms = w[2].toInt(&ok);
        if (!ok || ms < 0) {
            said = QStringLiteral("not a time in milliseconds: ") + w[2];
        } else if (!pulse(w[1], ms)) {
            said = QStringLiteral("no such input: ") + w[1] + QStringLiteral(" (X0 … X7, X10 … X17)");
        }
    } else {
        said = QStringLiteral("not a command: ") + line + QStringLiteral(" (") + commandHelp() + QLatin1Char(')');
    }
    if (reply != nullptr) {
        *reply = said;
    }
}

void PlcSim::run() {
    std::vector<int> clients;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!m_stop) {
        // The list is rebuilt on each pass, with the listening socket at index 0 and the clients
        // after it.
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (int c : clients) {
            fds.push_back({c, POLLIN, 0});
        }
        // The 50 ms limit wakes the loop without traffic, so pulses end and m_stop is noticed. A
        // pulse may therefore last somewhat longer than asked.
        const int ready = ::poll(fds.data(), fds.size(), 50);

        // Pulses that have run out.
        std::vector<int> ended;
        {
            std::lock_guard lock(m_mutex);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_pulses.begin(); it != m_pulses.end();) {
                if (it->second <= now) {
                    ended.push_back(it->first);
                    it = m_pulses.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Ended pulses are switched off only after the lock is released, because change() takes
        // the same mutex.
        for (int index : ended) {
            change(index, false);
        }
        if (ready <= 0) {
            continue;
        }
        // A client accepted now is not in fds yet; it is first polled on the next pass.
        if ((fds[0].revents & POLLIN) != 0) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c >= 0) {
                clients.push_back(c);
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            // Any event counts, not just readable data, so a hang-up or socket error also reaches
            // modbus_receive() and is cleaned up below.
            if (fds[i].revents == 0) {
                continue;
            }
            const int fd = fds[i].fd;
            // One context serves all clients in turn: it is pointed at the client's socket before
            // receiving, and the reply goes out on that same socket.
            modbus_set_socket(m_ctx, fd);
            const int rc = modbus_receive(m_ctx, query);
            if (rc > 0) {
                // Held while replying so that change() cannot alter the tables halfway through an
                // answer.
                std::lock_guard lock(m_mutex);
                modbus_reply(m_ctx, query, rc, m_mapping);
                ++m_requests;
            } else if (rc < 0) {
                // Closed by the client (the station opens a connection per read) or broken.
                ::close(fd);
                // Erasing here is harmless to the loop, which walks the separate fds list.
                clients.erase(std::find(clients.begin(), clients.end(), fd));
            }
        }
    }
    for (int c : clients) {
        ::close(c);
    }
}

} // namespace Sim
