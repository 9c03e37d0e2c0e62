// The engine's end of the channel, against a socket that plays the control.
#include "engine-protocol/channel_opening.h"
#include "webkit-host/channel/control_channel.h"
#include "webkit-host/channel/glib_hashes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string kToken(64, 'D');
const GlibHashes kHashes;
// A give-up for a broken channel, not a speed the test expects.
constexpr gint64 kPatienceUs = 10 * G_USEC_PER_SEC;

// A control on a loopback port, reading what the engine sends it.
class FakeControl {
public:
    FakeControl() {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~FakeControl() {
        close(m_socket);
        close(m_listener);
    }
    int Port() const { return m_port; }
    void Accept() {
        m_socket = accept(m_listener, nullptr, nullptr);
        fcntl(m_socket, F_SETFL, O_NONBLOCK);
    }
    void Send(const std::string& text) const {
        ASSERT_EQ(send(m_socket, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // The engine's next line, with the main loop turning meanwhile; empty
    // once the engine closed or nothing came.
    std::string NextLine() {
        const gint64 giveUp = g_get_monotonic_time() + kPatienceUs;
        std::size_t end;
        while ((end = m_read.find('\n')) == std::string::npos) {
            g_main_context_iteration(nullptr, FALSE);
            char buffer[65536];
            const ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
            if (n == 0 || g_get_monotonic_time() > giveUp)
                return {};
            if (n > 0)
                m_read.append(buffer, static_cast<std::size_t>(n));
        }
        std::string line = m_read.substr(0, end);
        m_read.erase(0, end + 1);
        return line;
    }

private:
    int m_listener = -1;
    int m_socket = -1;
    int m_port = 0;
    std::string m_read;
};

struct Held {
    const char* name;
    std::vector<engine::Message> sent;
    std::vector<std::string> after; // the lines after the proof
};

void PrintTo(const Held& held, std::ostream* out) {
    *out << held.name;
}

std::string Report(char fill, std::size_t size = 250000) {
    return std::string(size, fill);
}

class ControlChannelHeldTest : public testing::TestWithParam<Held> {};

// Before the control's proof the engine keeps only the latest line of each
// verb it sends (a report of session cookies stands for every earlier one),
// so however many reports come meanwhile, the control that proves the
// token late gets the latest of each, in the order sent, and is not cut
// off for what it could not have read.
TEST_P(ControlChannelHeldTest, OnlyTheLatestOfEachKindWaitsForTheProof) {
    FakeControl control;
    ControlChannel channel;
    std::string error;
    ASSERT_TRUE(channel.Connect(control.Port(), error)) << error;
    control.Accept();
    bool closed = false;
    channel.Open(
        kToken, [](const engine::Message&) {}, [&closed] { closed = true; });
    for (const engine::Message& message : GetParam().sent)
        channel.Send(message);
    std::string reply;
    engine::ControlOpening opening(kHashes, kToken, std::string(64, 'C'));
    ASSERT_EQ(opening.Take(control.NextLine(), reply), engine::Step::kReply);
    control.Send(reply);
    ASSERT_EQ(opening.Take(control.NextLine(), reply), engine::Step::kProven);
    for (const std::string& expected : GetParam().after) {
        const std::string line = control.NextLine();
        // Compared by their heads and sizes: a line of the reports' size
        // would fill the failure's message.
        EXPECT_EQ(line.substr(0, 40), expected.substr(0, 40));
        EXPECT_EQ(line.size(), expected.size());
    }
    channel.Send("pong");
    EXPECT_EQ(control.NextLine(), "pong");
    EXPECT_FALSE(closed);
}

std::vector<engine::Message> SixReports() {
    std::vector<engine::Message> reports;
    for (const char fill : {'a', 'b', 'c', 'd', 'e', 'f'})
        reports.push_back({"sessioncookies", {Report(fill)}});
    return reports;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ControlChannelHeldTest,
    testing::Values(
        Held{"SixLargeReportsPastTheBound", SixReports(), {"sessioncookies " + Report('f')}},
        Held{"TwoKindsInTheOrderOfTheirLatest",
             {{"sessioncookies", {"a"}}, {"purged", {}}, {"sessioncookies", {"b"}}},
             {"purged", "sessioncookies b"}}),
    [](const testing::TestParamInfo<Held>& info) { return info.param.name; });

} // namespace
