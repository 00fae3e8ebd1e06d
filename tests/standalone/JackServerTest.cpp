// The JACK driver through the "Asio" protocol with a real JACK server on the dummy back-end. The
// first test runs only where the test fixture started that server (TRELMON_JACK_SERVER names it);
// the second starts and stops a server of its own with the programs TRELMON_JACKD and
// TRELMON_JACK_WAIT name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AsioManager.h"
#include "Audio.h"
#include "TestDrivers.h"
#include "TestSupport.h"

// Declared so that spawn can hand each child the test's own environment, which by then holds the
// JACK_DEFAULT_SERVER value set with setenv.
extern char** environ;

namespace trelmon {

namespace {

// Both tests share this counter and nothing resets it, so the second test takes a baseline before
// it waits for more frames.
std::atomic<int> gFrames{0};

// Adds 0.1 to every output sample instead of writing it, and counts the frames. The audio thread
// runs it while the test thread reads gFrames, which is why the counter is atomic.
void render(float**, int, float** outputs, int outputCount, int frames, void*) {
    for (int j = 0; j < outputCount; ++j)
        for (int i = 0; i < frames; ++i) outputs[j][i] += 0.1f;
    gFrames += frames;
}

TEST(JackServer, TheJackDriverPlaysAtTheServersRate) {
    const char* server = std::getenv("TRELMON_JACK_SERVER");
    if (!server) GTEST_SKIP() << "no JACK server started for this test";
    ::setenv("JACK_DEFAULT_SERVER", server, 1);
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("JACK", testsupport::jackDriverPath());

    standalone::Audio audio;
    std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
    // The Asio manager is the only protocol opened, so driver index 0 is the registered JACK
    // driver, listed under the name "Asio JACK".
    protocols.push_back(std::make_unique<standalone::AsioManager>(audio, nullptr));
    audio.openProtocols(std::move(protocols));
    audio.setProcessCallback(&render, nullptr);
    EXPECT_EQ(audio.getDriverName(0), "Asio JACK");
    ASSERT_EQ(audio.selectDriver(0), 0);
    EXPECT_EQ(audio.getSampleRate(), 48000.0f);  // the server's rate, taken over
    EXPECT_EQ(audio.getOutputCount(), 2);
    EXPECT_EQ(audio.getOutputName(0), "playback_1");
    EXPECT_EQ(audio.getInputCount(), 2);
    // Waits for 8 periods of 256 frames, 2048 frames, which is about 43 ms at 48000 Hz. The 10 s
    // deadline keeps a silent driver from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gFrames.load() < 8 * 256 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Selecting -1, "none", stops the driver before the count is checked.
    EXPECT_EQ(audio.selectDriver(-1), 0);
    EXPECT_GE(gFrames.load(), 8 * 256);
}

// A JACK server on the dummy back-end that the test stops and starts again.
class OwnJackServer {
public:
    OwnJackServer(std::string jackd, std::string jackWait, std::string name, std::string log)
        : jackd_(std::move(jackd)), jackWait_(std::move(jackWait)), name_(std::move(name)), log_(std::move(log)) {}
    // Stopping here means a failed ASSERT leaves no jackd process running.
    ~OwnJackServer() { stop(); }
    OwnJackServer(const OwnJackServer&) = delete;
    OwnJackServer& operator=(const OwnJackServer&) = delete;

    // True once the server answers.
    bool start() {
        // jackd runs without real-time scheduling under the name name_, on the dummy back-end at
        // 48000 Hz with 256-frame periods, 2 capture channels and 2 playback channels.
        pid_ = spawn({jackd_, "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256", "-C", "2", "-P", "2"});
        if (pid_ <= 0) return false;
        // jack_wait waits (-w) up to 10 s (-t) for the server named by -s. Its exit status 0 is
        // the only sign that the server answers.
        const pid_t waiting = spawn({jackWait_, "-s", name_, "-w", "-t", "10"});
        int status = 0;
        // On a false return pid_ still holds jackd's pid, so stop() and the destructor still end
        // it.
        return waiting > 0 && ::waitpid(waiting, &status, 0) == waiting && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Returns once the server has ended.
    void stop() {
        // A no-op when nothing runs, so a stop() followed by the destructor is harmless.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Reset so that start() can be called again after a stop.
        pid_ = -1;
    }

private:
    pid_t spawn(const std::vector<std::string>& arguments) const {
        std::vector<char*> argv;
        // posix_spawn takes char* const[]; the strings stay unchanged and live in arguments for
        // the whole call.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Every child appends its stdout to one log, so the log holds the output of both starts
        // and of jack_wait for the failure message.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // stderr goes to the same log.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        // posix_spawn does not search PATH, so TRELMON_JACKD and TRELMON_JACK_WAIT must be paths.
        // A failure gives -1.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    std::string jackd_;
    std::string jackWait_;
    std::string name_;
    std::string log_;
    pid_t pid_ = -1;
};

// Polls every 2 ms for up to 10 s. It checks once more after the loop, so a condition met right at
// the deadline still counts.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

TEST(JackServer, ADriverThatLostItsServerIsClosedAndOpensAnewOnceTheServerIsBack) {
    const char* jackd = std::getenv("TRELMON_JACKD");
    const char* jackWait = std::getenv("TRELMON_JACK_WAIT");
    if (!jackd || !jackWait) GTEST_SKIP() << "no JACK server programs named for this test";
    testsupport::TempFolder folder("jack-lost");
    // The pid in the name keeps parallel runs from reaching each other's servers.
    const std::string name = "trelmon-lost-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    OwnJackServer server(jackd, jackWait, name, (folder.path() / "jackd.log").string());
    ASSERT_TRUE(server.start()) << testsupport::readFile(folder.path() / "jackd.log");
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::registerAudioDriver("JACK", testsupport::jackDriverPath());

    standalone::Audio audio;
    std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
    auto asio = std::make_unique<standalone::AsioManager>(audio, nullptr);
    // A reference taken before ownership moves into protocols, for the manager-only calls below.
    standalone::AsioManager& manager = *asio;
    protocols.push_back(std::move(asio));
    audio.openProtocols(std::move(protocols));
    std::atomic<int> resetRequests{0};
    // The lambda captures nothing, so it converts to a plain function pointer. The counter reaches
    // it through the user pointer.
    manager.setResetNotifier([](void* user) { ++*static_cast<std::atomic<int>*>(user); }, &resetRequests);
    audio.setProcessCallback(&render, nullptr);
    ASSERT_EQ(audio.selectDriver(0), 0);
    ASSERT_TRUE(waitFor([] { return gFrames.load() >= 4 * 256; }));

    // The server goes away: the reset the driver asks for cannot start it again.
    server.stop();
    ASSERT_TRUE(waitFor([&] { return resetRequests.load() > 0; }));
    // The reset runs, but with no server the driver cannot reopen, so the manager unloads it and
    // no driver is current.
    EXPECT_TRUE(manager.runPendingReset());
    EXPECT_FALSE(manager.isLoaded());
    EXPECT_EQ(audio.currentDriverIndex(), -1);

    // The server is back: "none", then the driver again, which plays.
    ASSERT_TRUE(server.start()) << testsupport::readFile(folder.path() / "jackd.log");
    EXPECT_EQ(audio.selectDriver(-1), 0);
    ASSERT_EQ(audio.selectDriver(0), 0);
    const int before = gFrames.load();
    EXPECT_TRUE(waitFor([before] { return gFrames.load() >= before + 4 * 256; }));
    EXPECT_EQ(audio.selectDriver(-1), 0);
    // Cleared before resetRequests, a local, goes out of scope.
    manager.setResetNotifier(nullptr, nullptr);
}

}  // namespace

}  // namespace trelmon
