/*
 * Turns WAVE clips held in memory into PCM and plays each one on a thread of its own. toPcm reads
 * the clip's format chunk, passes PCM through after a sanity check, and otherwise converts the
 * samples through the audio compression manager in fixed-size pieces. SoundPlayer::play adds a
 * voice and starts its thread, which parses, converts and plays the clip on the wave mapper, then
 * marks the voice done. One mutex guards the voice list, each voice's output handle and the
 * stopping flag. Done voices are joined on the next play, and the destructor resets open outputs
 * before joining every thread.
 */
#include "platform/runtime/win32/win32_sound.h"

#include <mmsystem.h>
#include <msacm.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace veil::platform::win32 {

namespace {

// The chunk's WAVEFORMATEX with its extra bytes, cbSize made to say what is there.
std::vector<char> formatBlock(std::string_view chunk)
{
    // A chunk shorter than WAVEFORMATEX is padded with zeros, so an 18-byte block comes from a
    // 16-byte chunk and gets cbSize 0. A 30-byte chunk keeps all 30 bytes and gets cbSize 12; the
    // value is clamped because cbSize is a WORD.
    std::vector<char> block(std::max(chunk.size(), sizeof(WAVEFORMATEX)), '\0');
    std::memcpy(block.data(), chunk.data(), chunk.size());
    auto* format = reinterpret_cast<WAVEFORMATEX*>(block.data());
    format->cbSize = WORD(std::min<std::size_t>(block.size() - sizeof(WAVEFORMATEX), 0xFFFF));
    return block;
}

struct Stream {
    HACMSTREAM handle = nullptr;
    ~Stream()
    {
        if (handle != nullptr)
            acmStreamClose(handle, 0);
    }
};

} // namespace

std::optional<PcmClip> toPcm(const WaveClip& clip)
{
    const std::vector<char> block = formatBlock(clip.format);
    const auto* source = reinterpret_cast<const WAVEFORMATEX*>(block.data());
    // PCM needs no codec; cbSize is zeroed because a PCM format carries no extra bytes, and a zero
    // block align or sample size leaves nothing playable.
    if (source->wFormatTag == WAVE_FORMAT_PCM) {
        PcmClip pcm;
        pcm.format = *source;
        pcm.format.cbSize = 0;
        if (pcm.format.nBlockAlign == 0 || pcm.format.wBitsPerSample == 0)
            return std::nullopt;
        pcm.samples.assign(clip.samples);
        return pcm;
    }
    PcmClip pcm;
    pcm.format.wFormatTag = WAVE_FORMAT_PCM;
    // With the WFORMATTAG flag the system fills in a PCM format it can produce from the source; a
    // failure means no installed codec takes the clip.
    if (acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(source), &pcm.format, sizeof pcm.format,
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
        return std::nullopt;
    // Stream's destructor closes the handle on every return below.
    Stream stream;
    if (acmStreamOpen(&stream.handle, nullptr, const_cast<WAVEFORMATEX*>(source), &pcm.format, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
        return std::nullopt;
    // In pieces: a codec takes what fits its blocks and keeps the rest for the next one.
    constexpr DWORD piece = 16384;
    DWORD outSize = 0;
    // outSize is the largest output of one full source piece, so `out` holds whatever any single
    // conversion gives.
    if (acmStreamSize(stream.handle, piece, &outSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
        outSize == 0)
        return std::nullopt;
    std::vector<BYTE> in(piece);
    std::vector<BYTE> out(outSize);
    std::size_t at = 0;
    bool first = true;
    for (;;) {
        // An empty clip gives n 0 and `last` true, so exactly one conversion runs with the end
        // flag.
        const DWORD n = DWORD(std::min<std::size_t>(piece, clip.samples.size() - at));
        const bool last = at + n == clip.samples.size();
        std::memcpy(in.data(), clip.samples.data() + at, n);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = in.data();
        header.cbSrcLength = n;
        header.pbDst = out.data();
        header.cbDstLength = DWORD(out.size());
        if (acmStreamPrepareHeader(stream.handle, &header, 0) != MMSYSERR_NOERROR)
            return std::nullopt;
        // Block alignment makes the codec take only whole blocks; the bytes it left are copied
        // again on the next pass, because `at` moves only by cbSrcLengthUsed.
        const DWORD flags = (first ? ACM_STREAMCONVERTF_START : 0) |
                            (last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
        const MMRESULT converted = acmStreamConvert(stream.handle, &header, flags);
        header.cbSrcLength = n; // as prepared, whatever the conversion says it used
        acmStreamUnprepareHeader(stream.handle, &header, 0);
        if (converted != MMSYSERR_NOERROR)
            return std::nullopt;
        // Only the bytes the codec wrote count; the rest of `out` is stale.
        pcm.samples.append(reinterpret_cast<const char*>(out.data()), header.cbDstLengthUsed);
        first = false;
        if (last)
            break;
        // A codec that takes nothing more would keep this loop going: the clip ends
        // with what it gave.
        if (header.cbSrcLengthUsed == 0)
            break;
        at += header.cbSrcLengthUsed;
    }
    if (pcm.samples.empty())
        return std::nullopt;
    return pcm;
}

struct SoundPlayer::Impl {
    // Voices live in a std::list so each thread's reference to its own voice stays valid while
    // other voices are added or erased.
    struct Voice {
        std::thread thread;
        std::atomic<bool> done{false};
        HWAVEOUT out = nullptr; // while it plays; guarded by `lock`
    };
    std::mutex lock;
    std::list<Voice> voices;
    bool stopping = false;

    // Runs under `lock`; a done voice's thread has nothing left to do but return, so its join does
    // not wait on playback.
    void prune()
    {
        for (auto it = voices.begin(); it != voices.end();) {
            if (it->done) {
                if (it->thread.joinable())
                    it->thread.join();
                it = voices.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Runs on the voice's thread. The output handle is published under the lock so the destructor
    // can reset it; when stopping is already set, the device is closed without playing.
    void playOn(Voice& voice, const std::string& wav)
    {
        const auto clip = parseWave(wav);
        if (!clip)
            return;
        auto pcm = toPcm(*clip);
        if (!pcm || pcm->samples.empty())
            return;
        HANDLE finished = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (finished == nullptr)
            return;
        HWAVEOUT out = nullptr;
        // CALLBACK_EVENT signals `finished` as buffers complete; the 200 ms wait re-checks
        // WHDR_DONE even if a signal is missed.
        if (waveOutOpen(&out, WAVE_MAPPER, &pcm->format, DWORD_PTR(finished), 0, CALLBACK_EVENT) !=
            MMSYSERR_NOERROR) {
            CloseHandle(finished);
            return;
        }
        {
            std::lock_guard guard(lock);
            if (stopping) {
                waveOutClose(out);
                CloseHandle(finished);
                return;
            }
            voice.out = out;
        }
        WAVEHDR header{};
        header.lpData = pcm->samples.data();
        header.dwBufferLength = DWORD(pcm->samples.size());
        if (waveOutPrepareHeader(out, &header, sizeof header) == MMSYSERR_NOERROR) {
            if (waveOutWrite(out, &header, sizeof header) == MMSYSERR_NOERROR)
                while (!(header.dwFlags & WHDR_DONE))
                    WaitForSingleObject(finished, 200);
            waveOutUnprepareHeader(out, &header, sizeof header);
        }
        {
            std::lock_guard guard(lock);
            voice.out = nullptr;
        }
        waveOutClose(out);
        CloseHandle(finished);
    }
};

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}

SoundPlayer::~SoundPlayer()
{
    {
        std::lock_guard guard(impl_->lock);
        impl_->stopping = true;
        for (auto& voice : impl_->voices)
            if (voice.out != nullptr)
                waveOutReset(voice.out); // its buffer is done at once
    }
    // Joins outside the lock, since each thread takes it to clear its handle before ending.
    for (auto& voice : impl_->voices)
        if (voice.thread.joinable())
            voice.thread.join();
}

void SoundPlayer::play(const std::string& wav)
{
    std::lock_guard guard(impl_->lock);
    impl_->prune();
    if (impl_->stopping)
        return;
    // The voice is listed before its thread starts; if starting the thread throws, it is removed
    // again.
    Impl::Voice& voice = impl_->voices.emplace_back();
    try {
        // Its own copy of the bytes: the caller's may go before the clip ends.
        voice.thread = std::thread([impl = impl_.get(), &voice, bytes = wav] {
            try {
                impl->playOn(voice, bytes);
            } catch (...) {
                // Out of memory while decoding: the clip stays silent.
            }
            // Set last, so prune may join the thread without waiting for playback.
            voice.done = true;
        });
    } catch (...) {
        impl_->voices.pop_back(); // no thread to spare: silence
    }
}

int SoundPlayer::playing() const
{
    std::lock_guard guard(impl_->lock);
    return int(std::count_if(impl_->voices.begin(), impl_->voices.end(),
                             [](const Impl::Voice& v) { return !v.done; }));
}

} // namespace veil::platform::win32
