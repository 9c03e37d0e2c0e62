// The control's end of the page engine's channel, against plain sockets that
// play well-behaved and hostile engines.
#include "engine-control/channel/engine_channel.h"
#include "engine-control/channel/system_hashes.h"
#include "engine-protocol/channel_proof.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

SOCKET Connect(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void SendText(SOCKET s, const std::string& text) {
    send(s, text.data(), static_cast<int>(text.size()), 0);
}

// Whether the other end closed `s` (within a second), after whatever it
// sent before.
bool ClosedByPeer(SOCKET s) {
    for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval timeout = {1, 0};
        if (select(0, &set, nullptr, nullptr, &timeout) != 1)
            return false;
        char buffer[512];
        if (recv(s, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
}

std::string ReceiveLine(SOCKET s) {
    std::string line;
    char c;
    while (recv(s, &c, 1, 0) == 1 && c != '\n')
        line += c;
    return line;
}

std::string NewChallenge() {
    std::random_device random;
    unsigned char bytes[engine::kChallengeBytes];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return engine::HexText(bytes, sizeof bytes);
}

// Opens the channel on `s` as the engine does: its hello, the control's
// challenge and proof of `token` checked, its own proof, then `after`.
// False when the control did not prove the token.
bool OpenAsEngine(SOCKET s, const std::string& token, unsigned long pid,
                  const std::string& after = {}) {
    // A control that never answers is not waited for.
    const DWORD limit = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    const std::string challenge = NewChallenge();
    SendText(s, "hello " + challenge + " " + std::to_string(pid) + "\n");
    engine::Message answer;
    if (!engine::ParseLine(ReceiveLine(s), answer) || answer.verb != "challenge" ||
        answer.args.size() != 2 ||
        !engine::ProofHolds(SystemHashes::Instance(), engine::Prover::kControl, token, challenge,
                            answer.args[0], answer.args[1]))
        return false;
    SendText(s, "proof " +
                    engine::ProofOf(SystemHashes::Instance(), engine::Prover::kEngine, token,
                                    challenge, answer.args[0]) +
                    "\n" + after);
    return true;
}

std::future<bool> OpenAsEngineMeanwhile(SOCKET s, const std::string& token, unsigned long pid,
                                        const std::string& after = {}) {
    return std::async(std::launch::async, [=] { return OpenAsEngine(s, token, pid, after); });
}

class RecordingClient : public EngineChannel::Client {
public:
    void OnEngineMessages(const std::vector<engine::Message>& messages, bool isClosed) override {
        for (const engine::Message& m : messages) {
            std::string line = m.verb;
            for (const std::string& arg : m.args)
                line += " " + arg;
            verbs.push_back(line);
        }
        closed = closed || isClosed;
    }
    std::vector<std::string> verbs;
    bool closed = false;
};

class EngineChannelTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        std::string error;
        ASSERT_TRUE(channel.Listen(error)) << error;
        ASSERT_NE(channel.Port(), 0);
        ASSERT_EQ(channel.Token().size(), 64u);
    }
    void TearDown() override {
        for (SOCKET s : sockets)
            closesocket(s);
        WSACleanup();
    }
    SOCKET Open() {
        const SOCKET s = Connect(channel.Port());
        sockets.push_back(s);
        return s;
    }
    // Admits `engine`, a connection of Open, that opens the channel as the
    // engine does, with `after` behind its proof.
    void AdmitAs(SOCKET engine, unsigned long pid, const std::string& after = {}) {
        std::future<bool> opened = OpenAsEngineMeanwhile(engine, channel.Token(), pid, after);
        std::string error;
        ASSERT_TRUE(channel.Admit(3000, error)) << error;
        ASSERT_TRUE(opened.get());
    }

    EngineChannel channel;
    std::vector<SOCKET> sockets;
};

TEST_F(EngineChannelTest, AdmitsAnEngineThatProvesTheTokenAndListensNoMore) {
    AdmitAs(Open(), 4242);
    EXPECT_EQ(channel.EngineProcessId(), 4242u);
    EXPECT_EQ(Connect(channel.Port()), INVALID_SOCKET);
}

// Neighbours that reach the port before the engine, each the way a process
// polling for the port would.
struct Impostor {
    const char* name;
    std::string firstLine; // "" closes at once; "-" sends nothing at all
};

const std::string kSomeChallenge(64, 'A');
const Impostor kImpostors[] = {
    {"a wrong proof", "hello " + kSomeChallenge + " 1\nproof " + std::string(64, '0') + "\n"},
    {"the token for a proof", "hello " + kSomeChallenge + " 1\nproof TOKEN\n"},
    {"the token for a challenge, and no proof", "hello TOKEN 1\n"},
    {"a challenge of another shape", "hello " + std::string(63, 'A') + " 1\n"},
    {"no hello first", "committed http://127.0.0.1/\n"},
    {"no process id", "hello " + kSomeChallenge + "\n"},
    {"junk", std::string("\x01\xff GET / HTTP/1.0\r\n\r\n", 21)},
    {"a first line without end", std::string(70000, 'x')},
    {"closed before its hello", ""},
    {"silent", "-"},
};

SOCKET Impersonate(const EngineChannel& channel, const Impostor& impostor) {
    const SOCKET s = Connect(channel.Port());
    std::string line = impostor.firstLine;
    if (const size_t at = line.find("TOKEN"); at != std::string::npos)
        line.replace(at, 5, channel.Token());
    if (line.empty())
        shutdown(s, SD_SEND);
    else if (line != "-")
        SendText(s, line);
    return s;
}

TEST_F(EngineChannelTest, NeighboursThatConnectFirstAreRefusedAndTheEngineStillGetsIn) {
    for (const Impostor& impostor : kImpostors) {
        SCOPED_TRACE(impostor.name);
        EngineChannel fresh;
        std::string error;
        ASSERT_TRUE(fresh.Listen(error)) << error;
        const SOCKET first = Impersonate(fresh, impostor);
        const SOCKET engine = Connect(fresh.Port());
        ASSERT_NE(engine, INVALID_SOCKET);
        std::future<bool> opened = OpenAsEngineMeanwhile(engine, fresh.Token(), 2);
        // Well before a silent neighbour's time is up.
        const ULONGLONG started = GetTickCount64();
        ASSERT_TRUE(fresh.Admit(10000, error)) << error;
        EXPECT_LT(GetTickCount64() - started, EngineChannel::kHelloTimeoutMs);
        EXPECT_TRUE(opened.get());
        EXPECT_EQ(fresh.EngineProcessId(), 2u);
        EXPECT_TRUE(ClosedByPeer(first));
        EXPECT_TRUE(fresh.IsOpen());
        closesocket(first);
        closesocket(engine);
    }
}

TEST_F(EngineChannelTest, WithoutTheEngineEveryNeighbourIsRefusedAndTheAdmissionEnds) {
    std::vector<SOCKET> neighbours;
    for (const Impostor& impostor : kImpostors)
        neighbours.push_back(Impersonate(channel, impostor));
    std::string error;
    EXPECT_FALSE(channel.Admit(EngineChannel::kHelloTimeoutMs + 1000, error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    // The time went to neighbours: no engine died of it.
    EXPECT_TRUE(channel.AdmissionLostToNeighbour());
    EXPECT_FALSE(channel.IsOpen());
    for (const SOCKET s : neighbours) {
        EXPECT_TRUE(ClosedByPeer(s));
        closesocket(s);
    }
    // No longer listening either.
    EXPECT_EQ(Connect(channel.Port()), INVALID_SOCKET);
}

class AdmissionClient : public RecordingClient {
public:
    void OnEngineAdmitted(bool admitted, const std::string& error) override {
        outcomes.push_back(admitted ? "admitted" : "not admitted: " + error);
    }
    std::vector<std::string> outcomes;
};

TEST_F(EngineChannelTest, TheBackgroundAdmissionLeavesTheThreadFreeAndTellsTheClient) {
    AdmissionClient client;
    // A silent neighbour first: the thread must not wait on it.
    const SOCKET silent = Open();
    std::string error;
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(channel.AdmitInBackground(10000, &client, error)) << error;
    EXPECT_LT(GetTickCount64() - started, 500u);
    EXPECT_TRUE(channel.IsAdmitting());
    EXPECT_FALSE(channel.IsOpen());

    const SOCKET engine = Open();
    ASSERT_TRUE(OpenAsEngine(engine, channel.Token(), 9, "committed 1 http://h/a 1\n"));
    ASSERT_TRUE(wintest::PumpUntil([&] { return !client.outcomes.empty(); }));
    EXPECT_EQ(client.outcomes, std::vector<std::string>{"admitted"});
    EXPECT_TRUE(channel.IsOpen());
    EXPECT_FALSE(channel.IsAdmitting());
    EXPECT_EQ(channel.EngineProcessId(), 9u);
    // The line behind the hello, and the ones after, reach the client.
    ASSERT_TRUE(wintest::PumpUntil([&] { return client.verbs.size() >= 1; }));
    SendText(engine, "finished 1 http://h/a\n");
    ASSERT_TRUE(wintest::PumpUntil([&] { return client.verbs.size() >= 2; }));
    EXPECT_EQ(client.verbs,
              (std::vector<std::string>{"committed 1 http://h/a 1", "finished 1 http://h/a"}));
    EXPECT_TRUE(ClosedByPeer(silent));
}

// However many connections a neighbour opens and leaves silent, the port
// goes on accepting, and the engine is in as soon as it has proven the token.
TEST_F(EngineChannelTest, ACrowdOfSilentConnectionsDoesNotKeepTheEngineOut) {
    AdmissionClient client;
    std::string error;
    ASSERT_TRUE(channel.AdmitInBackground(10000, &client, error)) << error;
    std::vector<SOCKET> crowd;
    for (int i = 0; i < 200; ++i)
        crowd.push_back(Open());
    ASSERT_EQ(std::count(crowd.begin(), crowd.end(), INVALID_SOCKET), 0);
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(OpenAsEngine(Open(), channel.Token(), 5));
    ASSERT_TRUE(wintest::PumpUntil([&] { return !client.outcomes.empty(); }));
    EXPECT_EQ(client.outcomes, std::vector<std::string>{"admitted"});
    EXPECT_LT(GetTickCount64() - started, EngineChannel::kHelloTimeoutMs);
    EXPECT_TRUE(std::all_of(crowd.begin(), crowd.end(), ClosedByPeer));
}

TEST_F(EngineChannelTest, TheBackgroundAdmissionThatRunsOutSaysWhy) {
    AdmissionClient client;
    std::string error;
    ASSERT_TRUE(channel.AdmitInBackground(300, &client, error)) << error;
    ASSERT_TRUE(wintest::PumpUntil([&] { return !client.outcomes.empty(); }));
    ASSERT_EQ(client.outcomes.size(), 1u);
    EXPECT_NE(client.outcomes[0].find("not admitted: no engine connected"), std::string::npos)
        << client.outcomes[0];
    EXPECT_FALSE(channel.IsOpen());
}

TEST_F(EngineChannelTest, ClosingDuringTheAdmissionEndsItAtOnce) {
    AdmissionClient client;
    Open(); // a silent neighbour keeps the admission busy
    std::string error;
    ASSERT_TRUE(channel.AdmitInBackground(10000, &client, error)) << error;
    wintest::PumpFor(100);
    const ULONGLONG started = GetTickCount64();
    channel.Close();
    EXPECT_LT(GetTickCount64() - started, 1000u);
    EXPECT_FALSE(channel.IsAdmitting());
    EXPECT_TRUE(ClosedByPeer(sockets.back()));
    // The engine, coming late, finds nobody; the client hears nothing more.
    EXPECT_EQ(Connect(channel.Port()), INVALID_SOCKET);
    wintest::PumpFor(200);
    EXPECT_TRUE(client.outcomes.empty());
}

TEST_F(EngineChannelTest, GivesUpWhenNoEngineConnects) {
    std::string error;
    EXPECT_FALSE(channel.Admit(300, error));
    EXPECT_NE(error.find("no engine connected"), std::string::npos) << error;
    EXPECT_FALSE(channel.AdmissionLostToNeighbour());
}

TEST_F(EngineChannelTest, PassesOnKnownLinesDropsTheRestAndReportsTheClose) {
    const SOCKET engine = Open();
    // Lines right behind the proof must not be lost.
    AdmitAs(engine, 7, "committed 1 http://h/a 1\n");
    std::string error;
    RecordingClient client;
    ASSERT_TRUE(channel.Attach(&client, error)) << error;
    SendText(engine, "quit\nhover 2 http://h/%20b\nhello " + kSomeChallenge + " 1\nproof " +
                         kSomeChallenge +
                         "\nBAD LINE\nhover http://h/\n"
                         "finished 1 http://h/a\n");
    ASSERT_TRUE(wintest::PumpUntil([&] { return client.verbs.size() >= 3; }));
    wintest::PumpFor(200);
    EXPECT_EQ(client.verbs,
              (std::vector<std::string>{"committed 1 http://h/a 1", "hover 2 http://h/ b",
                                        "finished 1 http://h/a"}));

    EXPECT_TRUE(channel.Send("navigate", {"1", "http://h/x y\nquit"}));
    EXPECT_EQ(ReceiveLine(engine), "navigate 1 http://h/x%20y%0Aquit");

    closesocket(engine);
    sockets.clear();
    ASSERT_TRUE(wintest::PumpUntil([&] { return client.closed; }));
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_FALSE(channel.Send("stop"));
}

TEST_F(EngineChannelTest, ALineTooLongCostsThatLineNotTheChannel) {
    const SOCKET engine = Open();
    AdmitAs(engine, 7);
    std::string error;
    RecordingClient client;
    ASSERT_TRUE(channel.Attach(&client, error)) << error;
    const std::string link = "http://h/?" + std::string(engine::kMaxLineLength, 'a');
    // From a thread of its own: more than the socket holds, read only as
    // this thread pumps.
    std::thread sender([&] {
        SendText(engine, "committed 1 http://h/a 1\nhover 1 " + link + "\nfinished 1 http://h/a\n");
    });
    const bool arrived = wintest::PumpUntil([&] { return client.verbs.size() >= 2; });
    sender.join();
    ASSERT_TRUE(arrived);
    wintest::PumpFor(200);
    EXPECT_EQ(client.verbs,
              (std::vector<std::string>{"committed 1 http://h/a 1", "finished 1 http://h/a"}));
    EXPECT_FALSE(client.closed);

    // Nor is one sent that the engine would drop.
    EXPECT_FALSE(channel.Send("navigate", {"1", link}));
    EXPECT_TRUE(channel.IsOpen());
    EXPECT_TRUE(channel.Send("stop", {"1"}));
    EXPECT_EQ(ReceiveLine(engine), "stop 1");
}

// An engine that stops reading: once the socket holds no more, a line that
// cannot go out in time loses the channel, and the client hears of it from
// the message loop as of an engine that went away, not never.
TEST_F(EngineChannelTest, ALineThatCannotGoOutLosesTheChannelAndTheClientHearsOfIt) {
    const SOCKET engine = Open();
    AdmitAs(engine, 7);
    std::string error;
    RecordingClient client;
    ASSERT_TRUE(channel.Attach(&client, error)) << error;

    const std::string script(engine::kMaxTextLength - 16, 'x');
    int sent = 0;
    while (sent < 1000 && channel.Send("script", {"1", script}))
        ++sent;
    EXPECT_LT(sent, 1000) << "the engine's socket never filled";
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_FALSE(client.closed) << "told inside the send";
    EXPECT_TRUE(wintest::PumpUntil([&] { return client.closed; }, 3000));
}

TEST_F(EngineChannelTest, WaitingForAnAnswerKeepsTheLinesBeforeItInOrder) {
    const SOCKET engine = Open();
    AdmitAs(engine, 7);
    std::string error;
    RecordingClient client;
    ASSERT_TRUE(channel.Attach(&client, error)) << error;

    // Nothing answers: the wait ends, and says so.
    EXPECT_FALSE(channel.WaitFor("purged", 300));
    SendText(engine, "committed 1 http://h/a 1\npainted 1\npurged\nfinished 1 http://h/a\n");
    EXPECT_TRUE(channel.WaitFor("purged", 3000));
    // The answer is taken; the rest reaches the client afterwards.
    EXPECT_TRUE(client.verbs.empty());
    ASSERT_TRUE(wintest::PumpUntil([&] { return client.verbs.size() >= 3; }));
    wintest::PumpFor(200);
    EXPECT_EQ(client.verbs, (std::vector<std::string>{"committed 1 http://h/a 1", "painted 1",
                                                      "finished 1 http://h/a"}));

    // The engine going away while it is waited for ends the wait and is
    // reported.
    closesocket(engine);
    sockets.clear();
    EXPECT_FALSE(channel.WaitFor("purged", 3000));
    ASSERT_TRUE(wintest::PumpUntil([&] { return client.closed; }));
}

TEST_F(EngineChannelTest, AMissingProgramIsReportedNotWaitedFor) {
    std::string error;
    EXPECT_FALSE(channel.Start(L"Z:\\nonexistent\\webkit-host", error));
    EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
    error.clear();
    AdmissionClient client;
    EXPECT_FALSE(channel.StartInBackground(L"Z:\\nonexistent\\webkit-host", 10000, &client, error));
    EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
    EXPECT_FALSE(channel.IsAdmitting());
}

TEST_F(EngineChannelTest, AProgramThatFailsToStartOnTheWorkerIsReportedAsNotAdmitted) {
    // There, but no program: the process creation itself fails, on the
    // worker thread, and the client hears it long before the deadline.
    const std::wstring notAProgram = wintest::ExecutableDirectory() + L"\\not-a-program.txt";
    const HANDLE file = CreateFileW(notAProgram.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "text", 4, &written, nullptr);
    CloseHandle(file);
    AdmissionClient client;
    std::string error;
    const ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(channel.StartInBackground(notAProgram, 10000, &client, error)) << error;
    ASSERT_TRUE(wintest::PumpUntil([&] { return !client.outcomes.empty(); }));
    EXPECT_LT(GetTickCount64() - started, 5000u);
    ASSERT_EQ(client.outcomes.size(), 1u);
    EXPECT_NE(client.outcomes[0].find("not admitted: the engine program could not be started"),
              std::string::npos)
        << client.outcomes[0];
    EXPECT_FALSE(channel.IsOpen());
    DeleteFileW(notAProgram.c_str());
}

} // namespace
