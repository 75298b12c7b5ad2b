#include "devices/UnitModbusTcp.h"
#include "devices/UnitPLC_XinJe.h"
#include "tests/fakes/ModbusCoilServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int X = TPLC_XinJe::AreaX;

// A loopback port with nothing listening on it.
int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A PLC on loopback that answers its requests from a script, one connection
// at a time: the n-th request (counted over all connections) gets the n-th
// reply after its delay, the last reply answers the rest.
class ScriptedPlc final {
public:
    struct Reply {
        QByteArray bytes;
        int delayMs = 0;
    };
    explicit ScriptedPlc(QByteArray reply) : ScriptedPlc(std::vector<Reply>{{std::move(reply), 0}}) {}
    explicit ScriptedPlc(std::vector<Reply> script) : m_script(std::move(script)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(m_listen, 4);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPlc() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    int requests() const { return m_requests.load(); }

private:
    bool ready(int fd) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 20) > 0;
    }
    void run() {
        while (!m_stop) {
            if (!ready(m_listen)) {
                continue;
            }
            const int fd = ::accept(m_listen, nullptr, nullptr);
            char request[12];
            while (!m_stop && fd >= 0) {
                if (!ready(fd)) {
                    continue;
                }
                if (::recv(fd, request, sizeof(request), MSG_WAITALL) != sizeof(request)) {
                    break; // the station closed the connection
                }
                const Reply& reply = m_script[qMin<size_t>(static_cast<size_t>(m_requests++), m_script.size() - 1)];
                for (int waited = 0; waited < reply.delayMs && !m_stop; waited += 10) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ::send(fd, reply.bytes.constData(), static_cast<size_t>(reply.bytes.size()), MSG_NOSIGNAL);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    std::vector<Reply> m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

class PlcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        plc.setPort(server.port());
    }
    bool connect() { return plc.ConnectPlc(&client, "127.0.0.1", 0); }

    ModbusCoilServer server{X, 16};
    TcpClient client;
    TPLC_XinJe plc;
};

} // namespace

TEST_F(PlcTest, ReadsTheInputsOneConnectionPerTransaction) {
    for (int coil : {0, 2, 9, 11}) { // data bytes 05 0A
        server.setCoil(X + coil, true);
    }
    ASSERT_TRUE(connect());
    EXPECT_EQ(plc.status(), "在线");
    EXPECT_TRUE(plc.connected());
    EXPECT_FALSE(client.connected()); // the test connection is not kept

    ASSERT_TRUE(plc.ReadPlcArea("x", 12));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].toHex(), "00000000000600015000000c");
    EXPECT_EQ(plc.bits(), "101000000101");
    const char* on[] = {"X0", "X2", "X11", "X13"};
    const char* off[] = {"X1", "X3", "X4", "X5", "X6", "X7", "X10", "X12"};
    for (const char* name : on) {
        EXPECT_EQ(plc.GetPlcInput(name), "1") << name;
    }
    for (const char* name : off) {
        EXPECT_EQ(plc.GetPlcInput(name), "0") << name;
    }
    EXPECT_EQ(plc.GetPlcInput("x2"), "1");
    EXPECT_EQ(plc.GetPlcInput("X8"), "0");

    server.setCoil(X + 3, true);
    ASSERT_TRUE(plc.ReadCoils(X, 8));
    EXPECT_EQ(plc.bits(), "10110000");
    EXPECT_EQ(plc.GetPlcInput("x3"), plc.GetPlcInput("X3"));
    EXPECT_EQ(plc.GetPlcInput("X12"), "0"); // beyond the 8 characters read
    EXPECT_EQ(server.connections(), 3);
    EXPECT_FALSE(client.connected());
}

TEST_F(PlcTest, ExceptionReplyIsAFailedTryThreeTimes) {
    ASSERT_TRUE(connect());
    // Area "M" reads from address 0, which the PLC does not serve.
    EXPECT_FALSE(plc.ReadPlcArea("M", 12));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const QByteArray& r : requests) {
        EXPECT_EQ(r.toHex(), "00000000000600010000000c");
    }
    EXPECT_EQ(plc.bits(), "");
    EXPECT_EQ(plc.GetPlcInput("X0"), "0");
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(PlcTest, SilentPlcFailsWithinTheBound) {
    server.setCoil(X, true);
    ASSERT_TRUE(plc.ReadCoils(X, 12) == false); // no test connection yet: nothing is tried
    EXPECT_EQ(server.connections(), 0);
    ASSERT_TRUE(connect());
    ASSERT_TRUE(plc.ReadCoils(X, 12));
    server.setSilent(true);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(plc.ReadCoils(X, 12));
    // Three reads of 600 ms and two pauses of 600 ms; far below any hang.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(plc.bits(), "");
    EXPECT_TRUE(plc.connected()); // the device check reconnects only a cleared flag
}

// Replies to a read of 12 coils whose length, byte count or unit does not fit
// the request are failed tries; their filler bytes never become inputs.
TEST(Plc, RepliesThatDoNotFitTheRequestAreFailedTries) {
    const struct {
        const char* what;
        const char* reply; // hexadecimal
        bool read;
    } cases[] = {
        {"fitting reply", "000000000005000102050a", true},
        {"length word 0xFFFF", "00000000ffff000102050a", false},
        {"byte count 255", "0000000000050001ff050a", false},
        {"byte count 1 for 12 coils", "000000000005000101050a", false},
        {"shorter frame, its length word and byte count agreeing", "00000000000400010105", false},
        {"length word of a shorter frame", "000000000004000102050a", false},
        {"another unit", "000000000005070102050a", false},
        {"another transaction", "000100000005000102050a", false},
    };
    for (const auto& c : cases) {
        ScriptedPlc peer(QByteArray::fromHex(c.reply));
        TcpClient client;
        TPLC_XinJe plc;
        plc.setPort(peer.port());
        ASSERT_TRUE(plc.ConnectPlc(&client, "127.0.0.1", 0)) << c.what;
        EXPECT_EQ(plc.ReadPlcArea("X", 12), c.read) << c.what;
        EXPECT_EQ(plc.bits(), c.read ? "101000000101" : "") << c.what;
        EXPECT_EQ(peer.requests(), c.read ? 1 : 3) << c.what;
    }
}

// The first try's reply comes after the read time-out, while the station
// pauses before the next try; every request has transaction id 0, so only
// the connection tells the replies apart: the retry takes the answer to its
// own request, not the late one.
TEST(Plc, RetryDoesNotTakeTheLateReplyOfTheTryBefore) {
    const int late = TPLC_XinJe::ReadTimeoutMs + TPLC_XinJe::RetryPauseMs / 2;
    ScriptedPlc peer({{QByteArray::fromHex("000000000005000102050a"), late}, // X0 X2 X11 X13
                      {QByteArray::fromHex("000000000005000102020c"), 0}});  // X1 X12 X13
    TcpClient client;
    TPLC_XinJe plc;
    plc.setPort(peer.port());
    ASSERT_TRUE(plc.ConnectPlc(&client, "127.0.0.1", 0));
    ASSERT_TRUE(plc.ReadPlcArea("X", 12));
    EXPECT_EQ(plc.bits(), "010000000011");
    EXPECT_EQ(peer.requests(), 2);
}

TEST(Plc, RefusedPortIsOfflineWithTheReason) {
    TcpClient client;
    TPLC_XinJe plc;
    plc.setPort(refusedPort());
    EXPECT_FALSE(plc.ConnectPlc(&client, "127.0.0.1", 0));
    EXPECT_TRUE(plc.status().startsWith("脱机"));
    EXPECT_TRUE(plc.status().contains("refused")) << plc.status().toStdString();
    EXPECT_FALSE(plc.connected());
    EXPECT_EQ(plc.host(), "");
    EXPECT_FALSE(plc.ReadPlcArea("X", 12));
}

TEST(ModbusBytes, WordsBitsAndAreas) {
    QByteArray buffer(4, '\0');
    UnitModbusTcp::PutWordBE(buffer, 1, 0x500C);
    EXPECT_EQ(buffer.toHex(), "00500c00");
    const struct {
        unsigned char byte;
        int start, count;
        const char* text;
    } bits[] = {
        {0x05, 0, 8, "10100000"}, {0x0A, 0, 8, "01010000"}, {0xC0, 6, 8, "11"}, {0xFF, 0, 3, "111"}, {0xFF, 8, 8, ""}};
    for (const auto& b : bits) {
        EXPECT_EQ(UnitModbusTcp::ByteToBitString(b.byte, b.start, b.count), b.text);
    }
    EXPECT_EQ(TPLC_XinJe::AreaAddress("x"), 0x5000);
    EXPECT_EQ(TPLC_XinJe::AreaAddress("Y"), 0x6000);
    EXPECT_EQ(TPLC_XinJe::AreaAddress("M"), 0);
}
