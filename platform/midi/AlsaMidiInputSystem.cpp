// The ALSA sequencer as the system's MIDI inputs. One sequencer client with one input port; every
// opened device is a subscription from its source port to ours. A reader thread takes the
// sequencer's events, turns them back into MIDI bytes and hands each short message to the
// callback of the device it came from.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MidiInputSystem.h"

namespace trelmon::midisys {

int shortMessageLength(unsigned char status) {
    if (status < 0x80 || status == 0xF0 || status == 0xF7) return 0;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

namespace {

class AlsaMidiInputSystem : public MidiInputSystem {
public:
    AlsaMidiInputSystem();
    ~AlsaMidiInputSystem() override;

    int deviceCount() override { return static_cast<int>(sources_.size()); }
    std::string deviceName(int index) override;
    int open(int index, ShortMessageCallback callback, void* instance) override;
    int start(int index) override;
    int stop(int index) override;
    int close(int index) override;
    std::string unavailableReason() override { return unavailable_; }

private:
    struct Source {
        int client = 0;
        int port = 0;
        std::string name;
        std::atomic<ShortMessageCallback> callback{nullptr};
        std::atomic<void*> instance{nullptr};
        std::atomic<bool> started{false};
        bool open = false;
    };

    void enumerateSources();
    void readEvents();
    void dispatch(const snd_seq_event_t& event);
    Source* find(int index);

    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
    snd_midi_event_t* decoder_ = nullptr;
    std::vector<std::unique_ptr<Source>> sources_;
    std::mutex mutex_;        // open, close and the reader's start
    std::mutex dispatching_;  // held by the reader while it calls a callback
    std::thread reader_;
    int wakeFd_ = -1;
    std::string unavailable_;
};

// ALSA's own report of a failed open (a line naming its source file) stays unprinted: the
// program says in its own words that it has no MIDI input. The handler is the library's, for
// the moment of the open, which the program makes at start-up before its audio and MIDI threads
// run.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

AlsaMidiInputSystem::AlsaMidiInputSystem() {
    snd_lib_error_set_handler(&quietAlsaError);
    const int opened = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    snd_lib_error_set_handler(nullptr);
    if (opened < 0) {
        seq_ = nullptr;
        unavailable_ = std::string("the ALSA sequencer cannot be opened (") + snd_strerror(opened) + ")";
        return;
    }
    snd_seq_set_client_name(seq_, "Trelmon V");
    port_ = snd_seq_create_simple_port(seq_, "MIDI in", SND_SEQ_PORT_CAP_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0 || snd_midi_event_new(64, &decoder_) < 0) {
        unavailable_ = "the ALSA sequencer gives no input port";
        if (decoder_) snd_midi_event_free(decoder_);
        decoder_ = nullptr;
        snd_seq_close(seq_);
        seq_ = nullptr;
        return;
    }
    // Every message with its own status byte: each is handed on by itself.
    snd_midi_event_no_status(decoder_, 1);
    enumerateSources();
}

AlsaMidiInputSystem::~AlsaMidiInputSystem() {
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(wakeFd_, &one, sizeof one) < 0) std::perror("MIDI input: waking the reader");
        reader_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (decoder_) snd_midi_event_free(decoder_);
    if (seq_) snd_seq_close(seq_);
}

void AlsaMidiInputSystem::enumerateSources() {
    const int self = snd_seq_client_id(seq_);
    snd_seq_client_info_t* clientInfo;
    snd_seq_port_info_t* portInfo;
    snd_seq_client_info_alloca(&clientInfo);
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq_, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        if (client == self || client == SND_SEQ_CLIENT_SYSTEM) continue;
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq_, portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            const unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
            auto source = std::make_unique<Source>();
            source->client = client;
            source->port = snd_seq_port_info_get_port(portInfo);
            const char* name = snd_seq_port_info_get_name(portInfo);
            source->name = std::string(name ? name : "").substr(0, 31);
            sources_.push_back(std::move(source));
        }
    }
}

AlsaMidiInputSystem::Source* AlsaMidiInputSystem::find(int index) {
    return index >= 0 && index < deviceCount() ? sources_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::string AlsaMidiInputSystem::deviceName(int index) {
    const Source* source = find(index);
    return source ? source->name : std::string();
}

int AlsaMidiInputSystem::open(int index, ShortMessageCallback callback, void* instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    Source* source = find(index);
    if (!source || !seq_) return kBadDevice;
    if (!callback) return kOpenFailed;
    if (!reader_.joinable()) {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) return kOpenFailed;
        reader_ = std::thread([this] { readEvents(); });
    }
    source->instance.store(instance);
    source->callback.store(callback);
    if (!source->open && snd_seq_connect_from(seq_, port_, source->client, source->port) < 0) return kOpenFailed;
    source->open = true;
    return kOk;
}

int AlsaMidiInputSystem::start(int index) {
    Source* source = find(index);
    if (!source || !source->open) return kNotOpen;
    source->started.store(true);
    return kOk;
}

int AlsaMidiInputSystem::stop(int index) {
    Source* source = find(index);
    if (!source || !source->open) return kNotOpen;
    source->started.store(false);
    return kOk;
}

int AlsaMidiInputSystem::close(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    Source* source = find(index);
    if (!source || !source->open) return kNotOpen;
    source->started.store(false);
    snd_seq_disconnect_from(seq_, port_, source->client, source->port);
    source->open = false;
    // A callback already running finishes before its instance may go away.
    std::lock_guard<std::mutex> wait(dispatching_);
    source->callback.store(nullptr);
    return kOk;
}

void AlsaMidiInputSystem::readEvents() {
    const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
    fds[static_cast<std::size_t>(count)] = pollfd{wakeFd_, POLLIN, 0};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[static_cast<std::size_t>(count)].revents & POLLIN) return;
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(seq_, &event) >= 0) {
            if (event) dispatch(*event);
        }
    }
}

void AlsaMidiInputSystem::dispatch(const snd_seq_event_t& event) {
    for (auto& source : sources_) {
        if (source->client != event.source.client || source->port != event.source.port) continue;
        std::lock_guard<std::mutex> lock(dispatching_);
        if (!source->started.load()) return;
        ShortMessageCallback callback = source->callback.load();
        void* instance = source->instance.load();
        unsigned char bytes[16];
        const long length = snd_midi_event_decode(decoder_, bytes, sizeof bytes, &event);
        // One sequencer event can stand for several messages (a 14-bit controller is two).
        for (long at = 0; at < length;) {
            const int size = shortMessageLength(bytes[at]);
            if (size == 0 || at + size > length) break;
            int message = bytes[at];
            if (size > 1) message |= bytes[at + 1] << 8;
            if (size > 2) message |= bytes[at + 2] << 16;
            if (callback) callback(instance, message);
            at += size;
        }
        return;
    }
}

}  // namespace

MidiInputSystem& systemMidi() {
    static AlsaMidiInputSystem system;
    return system;
}

}  // namespace trelmon::midisys
