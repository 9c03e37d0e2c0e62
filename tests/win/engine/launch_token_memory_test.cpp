// Where the launch token lives once the channel is open: nowhere. The
// control needs it only until the engine has proven it, and the engine only
// until the control has, or until it has handed it to the profile's owner;
// every copy is wiped then. The memory of the program, of its engine and of
// every other process of the run is searched, every writable page of it,
// the way a neighbour who could read it would.
#include "engine-control/channel/engine_channel.h"
#include "tests/win/engine/private_engine_test.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

constexpr DWORD kAdmissionTimeoutMs = 30000;
// What a search of the machine's processes may take on a busy machine.
constexpr unsigned long kSearchTimeoutMs = 120000;

// The token as the search script takes it, in its bytes or, `wide`, in the
// UTF-16 the program hands the system in an environment: no copy of the
// token itself is made here, nor is one on the script's command line.
std::string Hidden(const std::string& token, bool wide = false) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hidden;
    hidden.reserve(4 * token.size());
    const auto add = [&hidden](unsigned char byte) {
        byte ^= 0x5A;
        hidden += kDigits[byte >> 4];
        hidden += kDigits[byte & 0xF];
    };
    for (const char c : token) {
        add(static_cast<unsigned char>(c));
        if (wide)
            add(0);
    }
    return hidden;
}

// Every process of this run's Wine prefix but Wine's server: this program
// (under Wine a process of the machine's), the engines and WebKit's
// processes below them, Wine's own services.
std::set<unsigned long> ProcessesOfThisPrefix() {
    std::string out;
    EXPECT_TRUE(wintest::RunShell(
        "for f in $(grep -lsz WINEPREFIX=$WINEPREFIX /proc/[0-9]*/environ); do "
        "p=${f%/environ}; grep -qs wineserver $p/comm || echo ${p#/proc/}; done; true",
        out, kSearchTimeoutMs));
    std::set<unsigned long> processes;
    std::istringstream pids(out);
    for (unsigned long pid = 0; pids >> pid;)
        processes.insert(pid);
    return processes;
}

// The processes in which the search found secret `index` (its lines are
// "index pid address mapping").
std::set<unsigned long> Holders(const std::string& places, int index) {
    std::set<unsigned long> holders;
    std::istringstream lines(places);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int found = -1;
        unsigned long pid = 0;
        if (fields >> found >> pid && found == index)
            holders.insert(pid);
    }
    return holders;
}

class Admission : public EngineChannel::Client {
public:
    void OnEngineMessages(const std::vector<engine::Message>&, bool) override {}
    void OnEngineAdmitted(bool admitted, const std::string& error) override {
        over = true;
        this->admitted = admitted;
        this->error = error;
    }
    bool over = false;
    bool admitted = false;
    std::string error;
};

class LaunchTokenMemoryTest : public PrivateEngineTest {
protected:
    LaunchTokenMemoryTest() : PrivateEngineTest("tk-token-memory", "launch token memory test") {}

    // Starts an engine for `channel` and waits for its admission, which
    // `admission` (the channel's client from then on) hears of; `hidden`
    // gets the token's forms for the search.
    void Admit(EngineChannel& channel, Admission& admission, std::string& hidden) {
        std::string error;
        ASSERT_TRUE(channel.Listen(error)) << error;
        hidden = Hidden(channel.Token()) + "," + Hidden(channel.Token(), true);
        ASSERT_TRUE(channel.StartInBackground(wintest::ExecutableDirectory() + L"\\webkit-host",
                                              kAdmissionTimeoutMs, &admission, error))
            << error;
        ASSERT_TRUE(wintest::PumpUntil([&] { return admission.over; }, kAdmissionTimeoutMs + 5000));
        ASSERT_TRUE(admission.admitted) << admission.error;
    }

    // Where the secrets are found in the processes `pids`: one line each.
    static std::string Places(const std::string& secrets, const std::set<unsigned long>& pids) {
        std::string command = "python3 " + wintest::MachinePath(wintest::ExecutableDirectory()) +
                              "/find_in_memory.py " + secrets;
        for (const unsigned long pid : pids)
            command += " " + std::to_string(pid);
        std::string places;
        EXPECT_TRUE(wintest::RunShell(command, places, kSearchTimeoutMs));
        return places;
    }
};

// The first channel's engine takes the profile; the second's finds it
// taken and hands its control's port and token to the first, which proves
// the token to that control itself. Neither token is left in the program,
// in the engine that now draws for both, or anywhere else.
TEST_F(LaunchTokenMemoryTest, NoTokenIsLeftInTheProgramOrTheEngineAfterAnAdmissionAndAJoin) {
    Admission firstAdmission, secondAdmission; // outlive the channels
    EngineChannel first;
    EngineChannel second;
    std::string ownerToken, joinerToken;
    ASSERT_NO_FATAL_FAILURE(Admit(first, firstAdmission, ownerToken));
    ASSERT_NO_FATAL_FAILURE(Admit(second, secondAdmission, joinerToken));
    const unsigned long owner = first.EngineProcessId();
    ASSERT_EQ(second.EngineProcessId(), owner);
    // The engine that handed its copy over ends.
    ASSERT_TRUE(wintest::PumpUntil([] { return wintest::EnginesOfThisPrefix().size() == 1; }));

    // What the search must find where it is: a secret of the test's own,
    // in this program, and the profile's folder, which the engine keeps.
    const std::string planted = "planted " + std::to_string(GetTickCount64()) + " secret";
    std::set<unsigned long> searched = ProcessesOfThisPrefix();
    searched.insert(owner);
    // Secrets 0 to 3 are the tokens, in bytes and in UTF-16.
    const std::string places = Places(ownerToken + "," + joinerToken + "," + Hidden(planted) + "," +
                                          Hidden(profile.Root()),
                                      searched);
    EXPECT_FALSE(Holders(places, 4).empty()) << places;
    EXPECT_EQ(Holders(places, 5).count(owner), 1u) << places;
    for (int token = 0; token < 4; ++token)
        EXPECT_TRUE(Holders(places, token).empty()) << token << ":\n" << places;
    first.Close();
    second.Close();
}

} // namespace
