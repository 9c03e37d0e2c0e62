// What the run's private sound server plays, recorded from the monitor of
// its default output by the machine's own recorder while the object lives:
// for tests that listen to what the program lets the player hear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wintest {

class SoundRecording {
public:
    // One channel of 16-bit samples, this many a second.
    static constexpr int kRate = 8000;

    // Starts recording; see IsRecording.
    SoundRecording();
    // Stops the recorder and throws the recording away.
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    bool IsRecording() const { return m_pid != 0; }
    // How many samples are recorded so far: a mark of the time now.
    std::size_t Mark() const;
    // Pumps messages until the recording reaches `mark`; whether it did.
    bool WaitUntil(std::size_t mark) const;
    // The loudness of the recording between two marks, window by window of
    // `windowMs`: the root mean square of each, as a share of full scale.
    std::vector<double> Levels(std::size_t from, std::size_t to, int windowMs = 100) const;
    // How loud a tone of `hz` is between two marks, window by window: the
    // amplitude of that frequency alone, as a share of full scale, so that
    // one sound is told from others playing before, after or with it.
    std::vector<double> ToneLevels(std::size_t from, std::size_t to, int hz,
                                   int windowMs = 100) const;
    // The levels of the next `ms` of sound, once recorded.
    std::vector<double> Listen(int ms) const;

    // A number of samples that lasts `ms`.
    static std::size_t Samples(int ms) { return static_cast<std::size_t>(ms) * kRate / 1000; }

private:
    // The recording between two marks, cut into windows of `windowMs`.
    std::vector<std::vector<std::int16_t>> Windows(std::size_t from, std::size_t to,
                                                   int windowMs) const;

    std::string m_file; // the machine's path of the raw recording
    unsigned long m_pid = 0;
};

} // namespace wintest
