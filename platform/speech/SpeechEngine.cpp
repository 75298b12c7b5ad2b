/*
 * Turns text into 16 bit mono samples with espeak-ng and plays them through ALSA. Espeak is the
 * one synthesiser of the process, and callers take turns at it under its lock. Each EspeakEngine
 * owns an open audio device, a queue and a worker thread: callers push utterances, the worker
 * synthesises and plays them in order, and a promise in each utterance carries the outcome back.
 * The queue and the playing and quit flags are guarded by m_lock, while m_stop is atomic because
 * synthesis and playback look at it without the lock.
 */
#include "platform/speech/SpeechEngine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace Speech {
namespace {

QString statusText(espeak_ng_STATUS status) {
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Where the synthesis callback puts the samples of one utterance.
struct Sink {
    std::vector<std::int16_t>* samples = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

// Called by espeak-ng while synthesize() runs, several times for a longer text, so the samples are
// appended. The sink travels as user data in the events. Returning 1 ends the synthesis early, 0
// lets it go on.
int onSamples(short* wav, int count, espeak_EVENT* events) {
    auto* sink = events ? static_cast<Sink*>(events->user_data) : nullptr;
    if (!sink) {
        return 0;
    }
    if (wav && count > 0) {
        sink->samples->insert(sink->samples->end(), wav, wav + count);
    }
    return sink->stop && sink->stop->load() ? 1 : 0;
}

// libespeak-ng keeps one synthesiser per process: it is set up once, in retrieval mode (the
// samples come back to the caller), and every use goes through this lock. Playback is ours.
class Espeak final {
public:
    // Set up on first use. A failed set-up is not tried again: its error stays in m_error and is
    // returned by each later synthesize().
    static Espeak& instance() {
        static Espeak e;
        return e;
    }

    int sampleRate() const { return m_sampleRate; }
    const QString& error() const { return m_error; }

    Pcm synthesize(const QString& text, const std::atomic<bool>* stop) {
        Pcm pcm;
        pcm.sampleRate = m_sampleRate;
        if (!m_error.isEmpty()) {
            pcm.error = m_error;
            return pcm;
        }
        const QByteArray utf8 = text.toUtf8();
        Sink sink{&pcm.samples, stop};
        std::lock_guard<std::mutex> guard(m_lock);
        // The size includes the terminating zero byte of the text.
        const espeak_ng_STATUS status = espeak_ng_Synthesize(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0,
                                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &sink);
        // A stop asked for through the callback is not an error; the samples made so far stay in
        // the result.
        if (status != ENS_OK && status != ENS_SPEECH_STOPPED) {
            pcm.error = statusText(status);
        }
        return pcm;
    }

private:
    Espeak() {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        if (status != ENS_OK) {
            m_error = QStringLiteral("espeak-ng: ") + statusText(status);
            espeak_ng_ClearErrorContext(&context);
            return;
        }
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status != ENS_OK) {
            m_error = QStringLiteral("espeak-ng output: ") + statusText(status);
            return;
        }
        espeak_SetSynthCallback(onSamples);
        // The Mandarin voice is looked for under two names; only when both are missing does the
        // set-up fail.
        status = espeak_ng_SetVoiceByName("cmn");
        if (status != ENS_OK) {
            status = espeak_ng_SetVoiceByName("zh");
        }
        if (status != ENS_OK) {
            m_error = QStringLiteral("espeak-ng has no Mandarin voice: ") + statusText(status);
            return;
        }
        m_sampleRate = espeak_ng_GetSampleRate();
    }

    std::mutex m_lock;
    int m_sampleRate = 0;
    QString m_error;
};

// Replaces ALSA's own handler, which prints to standard error. Failures still reach the caller as
// return codes.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

QString alsaText(int err) {
    return QString::fromLocal8Bit(snd_strerror(err));
}

// Speaks on a thread of its own: each utterance is synthesised to memory, then played
// in short pieces so that a purge stops it within a piece.
class EspeakEngine final : public SpeechEngine {
public:
    // Opens the default audio device; null pcm with an error text when it cannot be reached.
    static Creation create(const QString& device) {
        Espeak& espeak = Espeak::instance();
        if (!espeak.error().isEmpty()) {
            return {nullptr, espeak.error()};
        }
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(quietAlsa); });
        snd_pcm_t* pcm = nullptr;
        // Opened without blocking, so a device that is in use answers at once instead of holding
        // up the caller.
        int err = snd_pcm_open(&pcm, device.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            return {nullptr, QStringLiteral("no audio device: ") + alsaText(err)};
        }
        // Back to blocking mode: the worker's writes must wait for room in the buffer, which paces
        // the playback.
        err = snd_pcm_nonblock(pcm, 0);
        if (err >= 0) {
            // One channel at the synthesiser's rate, with resampling allowed where the hardware
            // has another rate, and a latency of 100000 microseconds, a tenth of a second.
            err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                     static_cast<unsigned>(espeak.sampleRate()), 1, 100000);
        }
        if (err < 0) {
            snd_pcm_close(pcm);
            return {nullptr, QStringLiteral("audio device refused the format: ") + alsaText(err)};
        }
        return {std::make_unique<EspeakEngine>(pcm, espeak.sampleRate()), {}};
    }

    // The order matters. m_quit is set under the lock, so the worker cannot take another utterance
    // and clear m_stop after it is set here. The device is closed only after the join, as the
    // worker uses it until then.
    ~EspeakEngine() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_quit = true;
            dropQueueLocked();
        }
        m_stop = true;
        m_wake.notify_all();
        m_worker.join();
        snd_pcm_close(m_pcm);
    }

    // Blocks through the utterances queued before this one too. A purge() meanwhile ends the wait
    // with success.
    SpeechResult speak(const QString& text) override {
        std::future<SpeechResult> done = enqueue(text);
        return done.get();
    }

    // Success means only that the text is queued. The future is thrown away, so a later synthesis
    // or audio error is not reported.
    SpeechResult speakAsync(const QString& text) override {
        enqueue(text);
        return SpeechResult::success();
    }

    void purge() override {
        std::lock_guard<std::mutex> guard(m_lock);
        dropQueueLocked();
        // run() clears m_stop in the same locked step that sets m_playing, so the stop hits the
        // utterance being played and is not carried over to the next.
        if (m_playing) {
            m_stop = true;
        }
    }

    bool isSpeaking() const override {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_playing || !m_queue.empty();
    }

    EspeakEngine(snd_pcm_t* pcm, int sampleRate) : m_pcm(pcm), m_sampleRate(sampleRate) {
        // Started in the body, when the other members are initialised, because run() uses them at
        // once.
        m_worker = std::thread([this] { run(); });
    }

private:
    struct Utterance {
        QString text;
        std::promise<SpeechResult> done;
    };

    std::future<SpeechResult> enqueue(const QString& text) {
        Utterance u;
        u.text = text;
        std::future<SpeechResult> done = u.done.get_future();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(std::move(u));
        }
        m_wake.notify_one();
        return done;
    }

    // Queued utterances that are dropped count as spoken: the caller asked for them to go.
    void dropQueueLocked() {
        // Call with m_lock held. The utterance being played has already left the queue, so its
        // promise is not set twice.
        for (Utterance& u : m_queue) {
            u.done.set_value(SpeechResult::success());
        }
        m_queue.clear();
    }

    void run() {
        for (;;) {
            Utterance u;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
                if (m_quit) {
                    return;
                }
                u = std::move(m_queue.front());
                m_queue.pop_front();
                m_playing = true;
                m_stop = false;
            }
            SpeechResult result = play(u.text);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_playing = false;
            }
            // Set after m_playing is cleared, so a caller returning from speak() finds
            // isSpeaking() false unless more is queued.
            u.done.set_value(std::move(result));
        }
    }

    SpeechResult play(const QString& text) {
        const Pcm pcm = Espeak::instance().synthesize(text, &m_stop);
        if (!pcm.error.isEmpty()) {
            return SpeechResult::failure(pcm.error);
        }
        // At a rate of 22050 a piece is 1102 frames, so 3000 samples go out as 1102, 1102 and 796.
        // With one channel a frame is one sample.
        const snd_pcm_uframes_t piece = static_cast<snd_pcm_uframes_t>(m_sampleRate / 20); // 50 ms
        std::size_t at = 0;
        while (at < pcm.samples.size()) {
            if (m_stop) {
                // Dropping discards what is still buffered and silences the device at once; it
                // must then be prepared again before the next utterance can be written.
                snd_pcm_drop(m_pcm);
                snd_pcm_prepare(m_pcm);
                return SpeechResult::success();
            }
            const auto frames = std::min<snd_pcm_uframes_t>(piece, pcm.samples.size() - at);
            snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, pcm.samples.data() + at, frames);
            if (written < 0) {
                // Recovers from an underrun or a suspend and then returns 0, so the position stays
                // and the same piece is written again.
                written = snd_pcm_recover(m_pcm, static_cast<int>(written), 1);
            }
            if (written < 0) {
                snd_pcm_prepare(m_pcm);
                return SpeechResult::failure(QStringLiteral("audio output: ") + alsaText(static_cast<int>(written)));
            }
            // A write may take fewer frames than offered; the rest goes out in the next round.
            at += static_cast<std::size_t>(written);
        }
        // Waits until the buffered tail has been heard, so that speak() does not return before the
        // last sound.
        snd_pcm_drain(m_pcm);
        snd_pcm_prepare(m_pcm);
        return SpeechResult::success();
    }

    snd_pcm_t* m_pcm = nullptr;
    const int m_sampleRate;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Utterance> m_queue;
    bool m_playing = false;
    bool m_quit = false;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

std::mutex g_factoryLock;
Factory g_factory;

} // namespace

Creation createEspeakEngine(const QString& alsaDevice) {
    try {
        return EspeakEngine::create(alsaDevice);
    } catch (const std::exception& e) {
        return {nullptr, QString::fromStdString(e.what())};
    }
}

Creation createEngine() {
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        // Copied out, so the factory runs without the lock held.
        factory = g_factory;
    }
    Creation c = factory ? factory() : createEspeakEngine();
    if (!c.engine && c.error.isEmpty()) {
        c.error = QStringLiteral("no speech engine");
    }
    return c;
}

void setFactoryForTests(Factory factory) {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

Pcm synthesize(const QString& text) {
    // A stop flag that stays false, so the text is synthesised to its end.
    const std::atomic<bool> never{false};
    return Espeak::instance().synthesize(text, &never);
}

} // namespace Speech
