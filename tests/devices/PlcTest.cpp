#include "devices/UnitModbusTcp.h"
#include "devices/UnitPLC_XinJe.h"
#include "tests/fakes/ModbusCoilServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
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
