/*
 * Plays in-memory WAVE clips through Qt Multimedia. play parses the clip. Formats that pcmFormat
 * can describe go straight to a QAudioSink reading a QBuffer of the samples; anything else goes to
 * a QMediaPlayer reading the buffer and name that mediaSourceOf picks. Each sink or player deletes
 * itself later once it ends or fails. Impl holds QPointers to them, which turn null at that point,
 * so prune drops them and playing counts what is left. Without Qt Multimedia, play does nothing.
 */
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

// The returned view owns nothing: it refers to the clip's samples or to `wav`, so it must not
// outlive either.
MediaSource mediaSourceOf(const WaveClip& clip, std::string_view wav)
{
    // Only this tag gets the bare samples named as an MP3; every other tag sends the whole file,
    // named as a WAVE.
    if (clip.formatTag == 0x55)
        return {clip.samples, "clip.mp3"};
    return {wav, "clip.wav"};
}

struct SoundPlayer::Impl {
    // Every clip's player lives until it ends; the owner of all of them is this list.
    std::vector<QPointer<QObject>> players;
    // A QPointer turns null once its object is deleted, here by the deleteLater calls that play
    // wires up when a clip ends.
    void prune()
    {
        std::erase_if(players, [](const QPointer<QObject>& p) { return p.isNull(); });
    }
};

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}

// Deleting a sink or player also deletes its QBuffer and QAudioOutput, which play creates as its
// children.
SoundPlayer::~SoundPlayer()
{
    for (const QPointer<QObject>& player : impl_->players)
        delete player.data();
}

int SoundPlayer::playing() const
{
    // deleteLater only takes effect when the event loop handles deferred deletions, so a clip that
    // has just ended can still be counted.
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
    // Tag 1 maps 8, 16 and 32 bits to unsigned 8-bit, signed 16-bit and signed 32-bit integers,
    // and tag 3 with 32 bits maps to float. Any other pair yields nullopt, which sends the clip to
    // the media player.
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
    // A clip that does not parse is dropped without a sound.
    const auto clip = parseWave(wav);
    if (!clip)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return; // no sound card: silence
    if (const auto format = pcmFormat(*clip)) {
        auto* sink = new QAudioSink(device, *format);
        // Parented to the sink, so the buffer is freed along with it.
        auto* buffer = new QBuffer(sink);
        buffer->setData(clip->samples.data(), qsizetype(clip->samples.size()));
        buffer->open(QIODevice::ReadOnly);
        // Idle means the buffer has run dry. The sink is stopped and then deleted later, because
        // deleting it inside its own signal is not allowed.
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
            if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                sink->stop();
                sink->deleteLater();
            }
        });
        // Registered before start so that the destructor can still reach the sink if it never
        // ends.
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
                         // An unreadable clip frees its player just as the end of playback does;
                         // errorOccurred below covers any other failure.
                         if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                             player->deleteLater();
                     });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player] { player->deleteLater(); });
    impl_->players.emplace_back(player);
    // The extension in the URL name is what tells the player which kind of stream the buffer
    // holds.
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
