// The document mode asked of the platform's browser control: the newest the
// installed control offers, for the running executable's own name, and
// nothing else under the user's settings of other programs.
#include "browser/document_mode.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct VersionCase {
    // Empty in the rows where the other version string alone must decide the mode.
    const char* serviceVersion;
    const char* version;
    DWORD mode;
};

TEST(DocumentMode, TheNewestStandardsModeOfTheInstalledControl) {
    // The second string keeps a leading 9 for controls newer than 9, and the real version is then
    // its second part: "9.11.9600.16428" means 11 and gives 11001, while "9.0.8112.16421" is 9
    // itself and gives 9999.
    const VersionCase kCases[] = {
        {"11.0.9600.18376", "9.11.9600.18376", 11001},
        {"", "9.11.9600.16428", 11001},
        {"10.0.9200.16384", "9.10.9200.16384", 10001},
        {"", "9.10.9200.16384", 10001},
        {"", "9.0.8112.16421", 9999},
        {"", "8.0.7601.17514", 8888},
        {"", "7.0.6000.16386", 7000},
        // Nothing to go by: the newest there is.
        {"", "", 11001},
    };
    for (const VersionCase& c : kCases)
        EXPECT_EQ(NewestDocumentMode(c.serviceVersion, c.version), c.mode)
            << c.serviceVersion << " / " << c.version;
}

// Every value under the key, by name.
std::map<std::wstring, DWORD> DocumentModes() {
    std::map<std::wstring, DWORD> modes;
    HKEY key = nullptr;
    // A missing key gives an empty map rather than a failure, so this can be polled before
    // anything has been written.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDocumentModeKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return modes;
    for (DWORD i = 0;; ++i) {
        wchar_t name[260] = {};
        // RegEnumValueW overwrites both lengths with what it stored, so they have to be set back
        // to the full buffer sizes on each round.
        DWORD nameLength = 260;
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr,
                          reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
            break;
        modes[name] = value;
    }
    RegCloseKey(key);
    return modes;
}

// Returns void because ASSERT_EQ needs it; a failed assertion leaves only this helper, not the
// calling test.
void SetDocumentMode(const wchar_t* name, DWORD mode) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDocumentModeKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
    RegCloseKey(key);
}

// Works on the real key of the current user. Its whole tree is deleted before and after each test,
// so each one starts from exactly the two values written in SetUp.
class DocumentModeSetting : public testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kDocumentModeKey);
        // Another program's own choice, and a stale one of this program's.
        SetDocumentMode(L"other.exe", 7000);
        // Has to be the file name of the running test program, since the first test expects this
        // very value to be replaced.
        SetDocumentMode(L"browser_tests.exe", 8000);
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kDocumentModeKey); }
};

TEST_F(DocumentModeSetting, IsWrittenForThisExecutableAloneAsTheInstalledControlOffers) {
    ASSERT_TRUE(UseNewestDocumentMode());
    // The prefix's control is of version 11.
    const std::map<std::wstring, DWORD> expected = {{L"other.exe", 7000},
                                                    {L"browser_tests.exe", 11001}};
    EXPECT_EQ(DocumentModes(), expected);
}

// The setting is written by the started copy, not by this process, so the value for
// browser_tests.exe must still be 8000 at the end.
TEST_F(DocumentModeSetting, FollowsTheProgramUnderAnotherName) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"Renamed Launcher.exe";
    ASSERT_TRUE(CopyFileW((wintest::ExecutableDirectory() + L"\\TavemoKelvarn.exe").c_str(),
                          copy.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(copy.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // Kept in a variable instead of asserted at once, so that the process is still closed and the
    // copy deleted when the wait runs out.
    const bool written = wintest::PumpUntil(
        [] { return DocumentModes().count(L"Renamed Launcher.exe") == 1; }, 30000);
    HWND launcher = nullptr;
    wintest::PumpUntil([&] { return (launcher = FindWindowA("#32770", "TavemoKelvarn")); }, 30000);
    wintest::CloseProgram(process.hProcess, launcher, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Comes after the program has been closed, because Windows won't delete the file of a running
    // executable.
    DeleteFileW(copy.c_str());

    EXPECT_TRUE(written);
    const std::map<std::wstring, DWORD> expected = {
        {L"other.exe", 7000}, {L"browser_tests.exe", 8000}, {L"Renamed Launcher.exe", 11001}};
    EXPECT_EQ(DocumentModes(), expected);
}

} // namespace
