#include "sound_recording.h"

#include "process_table.h"
#include "win_test_support.h"
#include "x_pointer.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

namespace wintest {

namespace {

// No recording outlives this, whatever becomes of the test.
constexpr int kLongestRecordingS = 900;
// The recorder's own buffering, small so that a mark is close to now.
constexpr int kRecorderLatencyMs = 20;
constexpr int kStartTimeoutMs = 5000;
// Slack for a recording to catch up with the time it is waited for.
constexpr int kCatchUpMs = 5000;

// The path is narrowed character by character, so it has to be ASCII. Binary mode keeps sample
// bytes that look like line ends or an end-of-file mark from being changed or ending the read.
std::ifstream Open(const std::string& machinePath) {
    const std::wstring path = DrivePath(machinePath);
    return std::ifstream(std::string(path.begin(), path.end()), std::ios::binary);
}

} // namespace

SoundRecording::SoundRecording() {
    m_file = ScratchPath("sound") + ".raw";
    const std::string pidFile = m_file + ".pid";
    // The server is the one the run's environment names; its default source
    // is the monitor of the null sink everything plays to.
    const std::string command =
        "timeout " + std::to_string(kLongestRecordingS) +
        " parec --device=@DEFAULT_MONITOR@ --raw --format=s16le --channels=1 --rate=" +
        std::to_string(kRate) + " --latency-msec=" + std::to_string(kRecorderLatencyMs) + " > " +
        m_file + " & echo $! > " + pidFile;
    if (RunNativeShell(command) != 0)
        return;
    unsigned long pid = 0;
    Open(pidFile) >> pid;
    DeleteFileW(DrivePath(pidFile).c_str());
    if (!pid)
        return;
    m_pid = pid;
    // A recorder that could not reach the server ends at once.
    if (!PumpUntil([&] { return Mark() > 0 || !IsProcessAlive(pid); }, kStartTimeoutMs) ||
        Mark() == 0)
        m_pid = 0;
}

SoundRecording::~SoundRecording() {
    if (m_pid) {
        SignalProcess(m_pid, "TERM");
        PumpUntil([&] { return !IsProcessAlive(m_pid); });
    }
    DeleteFileW(DrivePath(m_file).c_str());
}

// A trailing half sample is rounded away. The low half of the size is enough: 900 seconds at 8000
// samples of 2 bytes are 14,400,000 bytes.
std::size_t SoundRecording::Mark() const {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(DrivePath(m_file).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return static_cast<std::size_t>(data.nFileSizeLow) / sizeof(std::int16_t);
}

bool SoundRecording::WaitUntil(std::size_t mark) const {
    const std::size_t from = Mark();
    // The comparison keeps the unsigned difference from wrapping when the mark has already passed.
    // A mark 4000 samples ahead gives 500 ms, plus the slack.
    const int waitMs = static_cast<int>(mark > from ? (mark - from) * 1000 / kRate : 0);
    return PumpUntil([&] { return Mark() >= mark; }, waitMs + kCatchUpMs);
}

std::vector<std::vector<std::int16_t>> SoundRecording::Windows(std::size_t from, std::size_t to,
                                                               int windowMs) const {
    std::vector<std::vector<std::int16_t>> windows;
    const std::size_t window = Samples(windowMs);
    std::ifstream file = Open(m_file);
    file.seekg(static_cast<std::streamoff>(from * sizeof(std::int16_t)));
    std::vector<std::int16_t> samples(window);
    // Only whole windows count: at 100 ms a window is 800 samples, so a span of 2000 gives two and
    // leaves out the last 400. `windowMs` must be positive, or `at` would not advance.
    for (std::size_t at = from; at + window <= to; at += window) {
        // A recording that ends before `to` gives fewer windows, not windows filled up with
        // silence.
        if (!file.read(reinterpret_cast<char*>(samples.data()),
                       static_cast<std::streamsize>(window * sizeof(std::int16_t))))
            break;
        windows.push_back(samples);
    }
    return windows;
}

std::vector<double> SoundRecording::Levels(std::size_t from, std::size_t to, int windowMs) const {
    std::vector<double> levels;
    for (const std::vector<std::int16_t>& samples : Windows(from, to, windowMs)) {
        double sum = 0;
        for (const std::int16_t sample : samples)
            sum += static_cast<double>(sample) * sample;
        // Samples that alternate between 16384 and -16384 give 0.5; a sine of that peak gives
        // about 0.35.
        levels.push_back(std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0);
    }
    return levels;
}

std::vector<double> SoundRecording::ToneLevels(std::size_t from, std::size_t to, int hz,
                                               int windowMs) const {
    // The one frequency's part of each window (Goertzel's recurrence).
    std::vector<double> levels;
    // A tone is read exactly when whole cycles of it fit the window, which at 100 ms means
    // multiples of 10 Hz.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
    for (const std::vector<std::int16_t>& samples : Windows(from, to, windowMs)) {
        double previous = 0, beforeThat = 0;
        for (const std::int16_t sample : samples) {
            const double next = sample / 32768.0 + coefficient * previous - beforeThat;
            beforeThat = previous;
            previous = next;
        }
        const double power =
            previous * previous + beforeThat * beforeThat - coefficient * previous * beforeThat;
        // A sine of amplitude A over N samples gives a magnitude of A * N / 2, hence the factor 2
        // / N: for 0.5 over 800 samples, 2 * 200 / 800. Rounding can take the power of a silent
        // window just below zero, where the root would be NaN.
        levels.push_back(2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size()));
    }
    return levels;
}

std::vector<double> SoundRecording::Listen(int ms) const {
    const std::size_t from = Mark();
    const std::size_t to = from + Samples(ms);
    // A recording that falls behind gives no levels at all rather than the part that arrived, so
    // callers should expect an empty result.
    if (!WaitUntil(to))
        return {};
    return Levels(from, to);
}

} // namespace wintest
