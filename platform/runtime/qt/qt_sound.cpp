#include "platform/runtime/qt/qt_sound.h"

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QPointer>

#ifdef VEIL_HAVE_QT_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMediaPlayer>
#endif

#include <vector>

namespace veil::platform::qt {

namespace {

std::uint32_t le32(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

int le16(std::string_view bytes, std::size_t at)
{
    return int(std::uint8_t(bytes[at])) | int(std::uint8_t(bytes[at + 1])) << 8;
}

} // namespace

MediaSource mediaSourceOf(const WaveClip& clip, std::string_view wav)
{
    if (clip.formatTag == 0x55)
        return {clip.samples, "clip.mp3"};
    return {wav, "clip.wav"};
}

std::optional<WaveClip> parseWave(std::string_view bytes)
{
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::nullopt;
    WaveClip clip;
    bool haveFormat = false;
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint64_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t there = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || there < 16)
                return std::nullopt;
            clip.formatTag = le16(bytes, body);
            clip.channels = le16(bytes, body + 2);
            clip.sampleRate = int(le32(bytes, body + 4) & 0x7fffffff);
            clip.bitsPerSample = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || clip.channels <= 0 || clip.sampleRate <= 0)
                return std::nullopt;
            // A clip cut short plays what it has.
            clip.samples = bytes.substr(body, std::size_t(std::min<std::uint64_t>(size, there)));
            return clip;
        }
        // Chunks are padded to an even length.
        const std::uint64_t next = std::uint64_t(body) + size + (size & 1);
        if (next > bytes.size())
            return std::nullopt;
        at = std::size_t(next);
    }
    return std::nullopt;
}

struct SoundPlayer::Impl {
    // Every clip's player lives until it ends; the owner of all of them is this list.
    std::vector<QPointer<QObject>> players;
    void prune()
    {
        std::erase_if(players, [](const QPointer<QObject>& p) { return p.isNull(); });
    }
};

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}

SoundPlayer::~SoundPlayer()
{
    for (const QPointer<QObject>& player : impl_->players)
        delete player.data();
}

int SoundPlayer::playing() const
{
    impl_->prune();
    return int(impl_->players.size());
}

#ifdef VEIL_HAVE_QT_MULTIMEDIA

namespace {

std::optional<QAudioFormat> pcmFormat(const WaveClip& clip)
{
    QAudioFormat format;
    format.setChannelCount(clip.channels);
    format.setSampleRate(clip.sampleRate);
    if (clip.formatTag == 1 && clip.bitsPerSample == 8)
        format.setSampleFormat(QAudioFormat::UInt8);
    else if (clip.formatTag == 1 && clip.bitsPerSample == 16)
        format.setSampleFormat(QAudioFormat::Int16);
    else if (clip.formatTag == 1 && clip.bitsPerSample == 32)
        format.setSampleFormat(QAudioFormat::Int32);
    else if (clip.formatTag == 3 && clip.bitsPerSample == 32)
        format.setSampleFormat(QAudioFormat::Float);
    else
        return std::nullopt;
    return format;
}

} // namespace

void SoundPlayer::play(const std::string& wav)
{
    impl_->prune();
    const auto clip = parseWave(wav);
    if (!clip)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return; // no sound card: silence
    if (const auto format = pcmFormat(*clip)) {
        auto* sink = new QAudioSink(device, *format);
        auto* buffer = new QBuffer(sink);
        buffer->setData(clip->samples.data(), qsizetype(clip->samples.size()));
        buffer->open(QIODevice::ReadOnly);
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
            if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                sink->stop();
                sink->deleteLater();
            }
        });
        impl_->players.emplace_back(sink);
        sink->start(buffer);
        return;
    }
    // Compressed samples: the media player decodes the whole clip as a file.
    auto* player = new QMediaPlayer();
    auto* output = new QAudioOutput(device, player);
    auto* buffer = new QBuffer(player);
    const MediaSource source = mediaSourceOf(*clip, wav);
    buffer->setData(source.bytes.data(), qsizetype(source.bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    player->setAudioOutput(output);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [player](QMediaPlayer::MediaStatus s) {
                         if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                             player->deleteLater();
                     });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player] { player->deleteLater(); });
    impl_->players.emplace_back(player);
    player->setSourceDevice(buffer, QUrl(QString::fromLatin1(source.name)));
    player->play();
}

#else

void SoundPlayer::play(const std::string&)
{
    // Built without Qt Multimedia: the programs stay silent.
}

#endif

} // namespace veil::platform::qt
