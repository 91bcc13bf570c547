/*
 * Holds the per-message state behind chat bubbles: file cards (found location, busy flag), voice
 * clips (player and transition timestamps) and polls (live poll, votes and creator). contentFor
 * builds bubble content whose getters read this state at paint time through a QPointer, so most
 * changes need only a repaint. activate routes bubble actions to saving, extracting, opening,
 * playing, seeking or poll sheets. repaint reports ids to redraw, and rowsStale reports poll rows
 * to rebuild, batched by a 16 ms single-shot timer. A 50 ms ticker repaints busy cards and loading
 * clips, and a 16 ms timer drives clip transitions until they settle.
 */
#include "src/features/chat/media/room_bubble_states.h"

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/core/providers/web_services_provider.h"
#include "src/core/services/app_temp_dir.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/folder_archive_service.h"
#include "src/core/services/voice_clip_player.h"
#include "src/core/utils/file_types.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/html_attachment_opener.h"
#include "src/core/widgets/image_loader.h"
#include "src/features/chat/media/file_dialogs.h"
#include "src/features/chat/polls/poll_actions.h"
#include "src/features/chat/providers/message_list.h"
#include "src/features/chat/providers/poll_providers.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/media_card_rules.h"
#include "src/features/chat/widgets/message_bubble_rules.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace tl {

// One clip plays across the app. Activating a different key first pauses the previous holder
// through its stored callback. Activating the same key again only replaces the callback.
void ActiveVoiceClip::activate(const QString& key, std::function<void()> pause)
{
    if (!key_.isEmpty() && key_ != key && pause_)
        pause_();
    key_ = key;
    pause_ = std::move(pause);
}

// Only the current holder can clear the slot, so releasing a clip after another has taken over
// leaves the newer one in place.
void ActiveVoiceClip::release(const QString& key)
{
    if (key_ == key) {
        key_.clear();
        pause_ = {};
    }
}

// Shared by every RoomBubbleStates. Keys join the group id and the message id with '/', so equal
// message ids in two groups do not collide.
const state::Provider<std::shared_ptr<ActiveVoiceClip>> activeVoiceClipProvider {
    [](state::Ref&) { return std::make_shared<ActiveVoiceClip>(); },
    state::ProviderOptions {.name = "activeVoiceClipProvider"}};

struct RoomBubbleStates::Clip {
    std::unique_ptr<VoiceClipPlayer> player;
    VoiceClipView view;
    // The last change of what the button and the bars show, on the states' clock.
    VoiceClipView::Face face = VoiceClipView::Face::Play;
    // Starting kSettled in the past makes a new clip read as already settled, so nothing animates
    // on its first paint.
    qint64 faceAt = -VoiceClipView::kSettled;
    int lit = 0;
    qint64 litAt = -VoiceClipView::kSettled;
};

// The subscriptions live inside the watch, so erasing it from polls_ ends them. votesFor and
// creatorFor stop repeat updates from subscribing again to the same poll or creator.
struct RoomBubbleStates::PollWatch {
    std::optional<state::ProviderSubscription<state::AsyncValue<std::optional<Poll>>>> poll;
    std::optional<state::ProviderSubscription<state::AsyncValue<QList<PollVote>>>> votes;
    std::optional<Poll> current;
    QString votesFor; // the poll id the votes are followed for
    std::optional<state::ProviderSubscription<state::AsyncValue<std::optional<Profile>>>> creator;
    QString creatorFor;
    QList<PollVote> lastVotes;
    bool loaded = false;
};

namespace {
// A file's name as one safe path segment.
QString safeName(const FileMetadata& file)
{
    return safeFileName(file.fileName, u"file"_s);
}

QString downloadsDir()
{
    // May be empty when the platform has no downloads location. Callers check for that before
    // joining paths.
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The network file cache: the cached copy of `url`, downloaded first when it is not there yet.
QCoro::Task<QString> cachedFile(std::shared_ptr<FileDownloadService> service, QString url, QString name)
{
    // A file already in the cache is returned without downloading. Otherwise the path that
    // download() gives back is returned.
    const QString cached = service->localPathFor(url, name);
    if (QFileInfo(cached).isFile())
        co_return cached;
    co_return co_await service->download(url, name);
}
} // namespace

RoomBubbleStates::RoomBubbleStates(state::ProviderContainer& container, QString groupId, QWidget* owner)
    : QObject(owner)
    , container_(&container)
    , groupId_(std::move(groupId))
    , owner_(owner)
{
    // A missing user id becomes empty. creatorLine checks createdBy for emptiness first, so the
    // empty id never matches a creator.
    userId_ = container.read(currentUserIdProvider).value_or(QString());
    // Fires once, 16 ms after the first pollChanged, and emits every id collected meanwhile as one
    // rowsStale.
    frame_.setSingleShot(true);
    frame_.setInterval(16);
    connect(&frame_, &QTimer::timeout, this, [this] {
        const QStringList ids(stale_.begin(), stale_.end());
        stale_.clear();
        if (!ids.isEmpty())
            emit rowsStale(ids);
    });
    // Runs only while something spins (see updateTicker), repainting busy file cards and loading
    // clips 20 times a second.
    ticker_.setInterval(50);
    connect(&ticker_, &QTimer::timeout, this, [this] {
        QStringList busy;
        for (auto it = files_.cbegin(); it != files_.cend(); ++it)
            if (it->busy)
                busy.append(it.key());
        for (auto it = clips_.cbegin(); it != clips_.cend(); ++it)
            if ((*it)->view.loading)
                busy.append(it.key());
        if (!busy.isEmpty())
            emit repaint(busy);
    });
    // Started by clipChanged and stopped by animateClips once no transition is still running.
    clipFrames_.setInterval(16);
    connect(&clipFrames_, &QTimer::timeout, this, &RoomBubbleStates::animateClips);
    // A monotonic clock for all face and bar timestamps.
    clock_.start();
}

RoomBubbleStates::~RoomBubbleStates()
{
    // Releases each clip's app-wide slot when container_ is set, then disposes every player either
    // way.
    if (container_) {
        auto active = container_->read(activeVoiceClipProvider);
        for (auto it = clips_.begin(); it != clips_.end(); ++it)
            active->release(groupId_ + u'/' + it.key());
    }
    for (auto& clip : clips_) {
        if (clip->player)
            clip->player->dispose();
    }
}

std::unique_ptr<BubbleContent> RoomBubbleStates::contentFor(const Message& message, bool own, const AppTheme& theme)
{
    // The getters capture this guard and the id, not the state, so a bubble reads fresh state on
    // each paint and gets a default once this object is gone.
    QPointer<const RoomBubbleStates> guard(this);
    const QString id = message.id;
    if (message.contentType == ContentType::Poll) {
        // The first sight of a poll starts watching it. Until data arrives the snapshot is empty.
        if (!polls_.contains(id))
            watchPoll(id);
        PollSnapshot snap = pollSnapshot(id).value_or(PollSnapshot {});
        return std::make_unique<PollCardContent>(
            message, std::move(snap), userId_, theme, QDateTime(), owner_ ? ImageLoader::of(owner_) : nullptr);
    }
    const auto file = bubble::fileOf(message);
    // Messages that carry no file get no special content.
    if (!file)
        return nullptr;
    if (bubble::bodyOf(message) == bubble::Body::Audio) {
        return std::make_unique<VoiceClipContent>(id, file->durationMs.value_or(0), own, theme,
            [guard, id] { return guard ? guard->voiceView(id) : VoiceClipView {}; });
    }
    // The contains() test also catches a new id whose URL is empty, because value() returns an
    // empty string for a missing key.
    if (fileUrls_.value(id) != file->url || !fileUrls_.contains(id)) {
        // A card of another address starts over and looks again.
        fileUrls_.insert(id, file->url);
        files_.insert(id, FileCardState {});
        lookUpFile(id, *file);
    }
    return std::make_unique<FileCardContent>(
        *file, [guard, id] { return guard ? guard->fileState(id) : FileCardState {}; });
}

void RoomBubbleStates::keepOnly(const MessageList& list)
{
    QSet<QString> ids;
    for (qsizetype i = 0; i < list.size(); ++i)
        ids.insert(list.at(i).id);
    // Erasing a watch ends its subscriptions. A dropped clip also gives up its app-wide slot and
    // its player.
    for (auto it = polls_.begin(); it != polls_.end();) {
        if (ids.contains(it.key()))
            ++it;
        else
            it = polls_.erase(it);
    }
    for (auto it = clips_.begin(); it != clips_.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        if (container_)
            container_->read(activeVoiceClipProvider)->release(groupId_ + u'/' + it.key());
        if (it.value()->player)
            it.value()->player->dispose();
        it = clips_.erase(it);
    }
}

// ---- File cards -------------------------------------------------------------------------------

void RoomBubbleStates::lookUpFile(const QString& messageId, const FileMetadata& file)
{
    // A card without an address is never looked up and keeps its default state.
    if (file.url.isEmpty())
        return;
    // Queued with the name it would be saved under and whether it is a folder zip.
    lookups_.append({messageId, file.url, safeName(file), FileCardContent::isFolderZip(file)});
    // Already scheduled or running: the running loop picks up this entry on its next pass.
    if (lookingUp_)
        return;
    // Started on the next turn, so the cards of one rebuild of the rows go together.
    lookingUp_ = true;
    QTimer::singleShot(0, this, [this] { runLookups(); });
}

QCoro::Task<> RoomBubbleStates::runLookups()
{
    // The cards drawn meanwhile are looked up together by one worker: the index of saved places is
    // read once per batch and every stat runs there, so scrolling past many cards never waits on
    // the disk. The answers arrive with one repaint.
    QPointer<RoomBubbleStates> self(this);
    // Loops until the queue is empty, because cards can be queued while a batch runs on the
    // worker.
    while (self && !lookups_.isEmpty() && container_) {
        auto service = container_->read(fileDownloadServiceProvider);
        // With no download service the loop stops. lookingUp_ is still reset below, so later cards
        // try again.
        if (!service)
            break;
        // Takes the whole queue and leaves it empty for cards added meanwhile.
        const QList<FileLookup> batch = std::exchange(lookups_, {});
        using Found = QList<FileCardState>;
        QFuture<Found> work = QtConcurrent::run([service, batch] {
            const QHash<QString, QString> saved = service->readSavedPaths();
            const QString downloads = downloadsDir();
            Found found;
            for (const FileLookup& f : batch) {
                FileCardState s;
                const QString place = saved.value(f.url);
                // A folder zip counts only a remembered place that is still a directory. A plain
                // file tries its remembered place, then the network cache, then a file of the same
                // name in downloads, and takes the first that exists.
                if (f.folder) {
                    if (!place.isEmpty() && QFileInfo(place).isDir())
                        s.savedDir = place;
                } else if (!place.isEmpty() && QFileInfo(place).isFile()) {
                    s.localPath = place;
                } else if (const QString cached = service->localPathFor(f.url, f.name); QFileInfo(cached).isFile()) {
                    s.localPath = cached;
                } else if (!downloads.isEmpty() && QFileInfo(QDir(downloads).filePath(f.name)).isFile()) {
                    s.localPath = QDir(downloads).filePath(f.name);
                }
                // downloaded simply mirrors whether a local path was found.
                s.downloaded = s.localPath.has_value();
                found.append(s);
            }
            return found;
        });
        const Found found = co_await work;
        // This object may have been destroyed while the worker ran.
        if (!self)
            co_return;
        QStringList changed;
        // Answers pair with the batch by index.
        for (qsizetype i = 0; i < batch.size() && i < found.size(); ++i) {
            const FileLookup& f = batch[i];
            // A card looked up again for another address, or saved meanwhile, keeps what it has.
            if (fileUrls_.value(f.messageId) != f.url || !(found[i].savedDir || found[i].localPath))
                continue;
            FileCardState& s = files_[f.messageId];
            // A card that is busy saving, or already known as saved, keeps its own state over a
            // lookup that may be older.
            if (s.busy || s.downloaded || s.savedDir)
                continue;
            s.savedDir = found[i].savedDir;
            s.localPath = found[i].localPath;
            s.downloaded = found[i].downloaded;
            changed.append(f.messageId);
        }
        if (!changed.isEmpty())
            emit repaint(changed);
    }
    // Reset only after the loop, so a lookUpFile call during a batch queues its entry without
    // scheduling a second runner.
    if (self)
        lookingUp_ = false;
}

QCoro::Task<> RoomBubbleStates::saveFile(QString messageId, FileMetadata file)
{
    // Ignored while the card is busy, so a double click starts a single save.
    if (!container_ || files_.value(messageId).busy)
        co_return;
    auto service = container_->read(fileDownloadServiceProvider);
    auto dialogs = container_->read(fileDialogsProvider);
    const FileCardState now = files_.value(messageId);
    // Already on disk: the file is shown in its folder instead of being saved again.
    if (now.downloaded && now.localPath) {
        co_await service->revealInFolder(*now.localPath);
        co_return;
    }
    const QString name = safeName(file);
    const FileDialogs::Answer answer = dialogs->saveFile(owner_, u"Lưu tệp về máy"_s, name);
    // Unavailable goes on: the file is then saved into downloads (or the temp folder) under a
    // unique name instead of a chosen path.
    if (answer.outcome == FileDialogs::Outcome::Cancelled)
        co_return;
    QPointer<RoomBubbleStates> self(this);
    QPointer<QWidget> owner(owner_);
    // Marked busy before the first await, so the ticker spins and a second click stops at the top.
    files_[messageId].busy = true;
    updateTicker();
    emit repaint({messageId});
    bool ok = false;
    QString dest;
    try {
        const QString cached = co_await cachedFile(service, file.url, name);
        if (answer.outcome == FileDialogs::Outcome::Chosen) {
            dest = answer.path;
        } else {
            QString base = downloadsDir();
            if (base.isEmpty())
                base = QDir::tempPath();
            // The folder is created if it is missing. uniqueDest picks the path inside it.
            QDir().mkpath(base);
            dest = media::uniqueDest(base, name);
        }
        QFuture<bool> copied = QtConcurrent::run([cached, dest] {
            // QFile::copy does not overwrite, so an existing target is removed first. It is kept
            // when it is the cached file itself, so the source is never deleted.
            if (QFileInfo::exists(dest) && QFileInfo(cached).canonicalFilePath() != QFileInfo(dest).canonicalFilePath())
                QFile::remove(dest);
            return QFile::copy(cached, dest);
        });
        // A failed copy goes through the same error path as a failed download.
        if (!co_await copied)
            throw std::runtime_error("copy failed");
        // Remembered so that a later lookup finds the card already saved.
        co_await service->rememberSavedPath(file.url, dest);
        ok = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] save file:" << e.what();
    }
    // Both this object and the owner are held by QPointer, because either may be destroyed during
    // the awaits above.
    if (!self)
        co_return;
    FileCardState& s = self->files_[messageId];
    s.busy = false;
    if (ok) {
        s.downloaded = true;
        s.localPath = dest;
        showAppSuccess(owner, u"Đã lưu: "_s + QDir::toNativeSeparators(dest));
    } else {
        showAppError(owner, u"Tải xuống thất bại"_s);
    }
    self->updateTicker();
    emit self->repaint({messageId});
}

QCoro::Task<> RoomBubbleStates::extractFolder(QString messageId, FileMetadata file)
{
    if (!container_ || files_.value(messageId).busy)
        co_return;
    auto service = container_->read(fileDownloadServiceProvider);
    auto archives = container_->read(folderArchiveServiceProvider);
    auto dialogs = container_->read(fileDialogsProvider);
    const FileCardState now = files_.value(messageId);
    // An extracted folder that still exists is opened again instead of being extracted anew.
    if (now.savedDir && QFileInfo(*now.savedDir).isDir()) {
        co_await service->openFolder(*now.savedDir);
        co_return;
    }
    const FileDialogs::Answer answer = dialogs->pickFolder(owner_, u"Chọn nơi lưu thư mục"_s);
    // Unlike saveFile, every outcome other than Chosen, Unavailable included, ends here.
    if (answer.outcome != FileDialogs::Outcome::Chosen)
        co_return;
    QPointer<RoomBubbleStates> self(this);
    QPointer<QWidget> owner(owner_);
    files_[messageId].busy = true;
    updateTicker();
    emit repaint({messageId});
    std::optional<QString> folder;
    const QString name = safeName(file);
    try {
        const QString cached = co_await cachedFile(service, file.url, name);
        // Extracts into the chosen parent, under a folder named from the zip's name. The returned
        // path is what gets remembered and opened.
        const QString made = co_await archives->extractZip(answer.path, media::folderNameOf(name), cached);
        co_await service->rememberSavedPath(file.url, made);
        folder = made;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] extract folder:" << e.what();
    }
    if (!self)
        co_return;
    FileCardState& s = self->files_[messageId];
    s.busy = false;
    if (folder) {
        s.savedDir = folder;
        showAppSuccess(owner, u"Đã giải nén: "_s + QDir::toNativeSeparators(*folder));
        // The folder opens after the toast. self is checked again below because this await can
        // outlive the object.
        co_await service->openFolder(*folder);
    } else {
        showAppError(owner, u"Tải và giải nén thư mục thất bại"_s);
    }
    if (!self)
        co_return;
    self->updateTicker();
    emit self->repaint({messageId});
}

QCoro::Task<> RoomBubbleStates::openFile(FileMetadata file)
{
    // Only http(s) and mailto addresses reach the system; an empty one does nothing.
    if (!owner_ || file.url.trimmed().isEmpty())
        co_return;
    // An HTML attachment opens in the app only from an http or https address. Any other scheme
    // does nothing.
    if (isHtmlAttachment(file.fileName, file.mimeType)) {
        const QUrl url(file.url.trimmed(), QUrl::TolerantMode);
        if (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
            co_await openHtmlAttachment(owner_, safeName(file), file.url);
        co_return;
    }
    // Any other file goes to openMessageLink.
    openMessageLink(owner_, file.url);
}

// ---- Voice clips ------------------------------------------------------------------------------

VoiceClipView RoomBubbleStates::voiceView(const QString& messageId) const
{
    // Returns the stored view plus the elapsed time since its face and bar changes, computed at
    // call time so each paint moves the transition on.
    const auto clip = clips_.value(messageId);
    if (!clip)
        return {};
    VoiceClipView v = clip->view;
    const qint64 now = clock_.elapsed();
    v.sinceFaceMs = now - clip->faceAt;
    v.sinceLitMs = now - clip->litAt;
    return v;
}

void RoomBubbleStates::clipChanged(const QString& messageId, Clip& clip)
{
    const qint64 now = clock_.elapsed();
    // Compares the derived face and lit-bar count with the cached ones. A change stores the old
    // value as previous and stamps the time, which starts that transition.
    if (const VoiceClipView::Face face = clip.view.face(); face != clip.face) {
        clip.view.previousFace = clip.face;
        clip.face = face;
        clip.faceAt = now;
    }
    if (const int lit = media::litBars(media::progress(clip.view.positionMs, clip.view.durationMs)); lit != clip.lit) {
        clip.view.previousLit = clip.lit;
        clip.lit = lit;
        clip.litAt = now;
    }
    // The frame timer starts only when the updated view is animating.
    if (voiceView(messageId).isAnimating() && !clipFrames_.isActive())
        clipFrames_.start();
    emit repaint({messageId});
}

void RoomBubbleStates::animateClips()
{
    QStringList moving;
    for (auto it = clips_.cbegin(); it != clips_.cend(); ++it) {
        // One frame past the end, so the last paint shows where the change ends.
        const qint64 now = clock_.elapsed();
        // A clip keeps the timer running until kFaceMs + 16 ms after its last face change, or
        // kBarMs + 16 ms after its last bar change.
        if (now - (*it)->faceAt < VoiceClipView::kFaceMs + 16 || now - (*it)->litAt < VoiceClipView::kBarMs + 16)
            moving.append(it.key());
    }
    // When nothing is moving, the timer stops until clipChanged starts it again.
    if (moving.isEmpty())
        clipFrames_.stop();
    else
        emit repaint(moving);
}

VoiceClipPlayer* RoomBubbleStates::player(const QString& messageId) const
{
    const auto clip = clips_.value(messageId);
    return clip ? clip->player.get() : nullptr;
}

QCoro::Task<> RoomBubbleStates::toggleClip(QString messageId, FileMetadata file)
{
    if (file.url.isEmpty() || !container_)
        co_return;
    // The clip is created on first touch, taking its duration from the file's metadata when that
    // is positive.
    auto& slot = clips_[messageId];
    if (!slot) {
        slot = std::make_shared<Clip>();
        if (file.durationMs && *file.durationMs > 0)
            slot->view.durationMs = *file.durationMs;
    }
    std::shared_ptr<Clip> clip = slot;
    // A clip that is already playing is only paused here.
    if (clip->view.playing) {
        clip->player->pause();
        co_return;
    }
    const QString key = groupId_ + u'/' + messageId;
    auto active = container_->read(activeVoiceClipProvider);
    std::weak_ptr<Clip> weak = clip;
    // Claims the app-wide slot. The pause callback holds a weak pointer, so a clip dropped by
    // keepOnly is not kept alive.
    active->activate(key, [weak] {
        if (auto c = weak.lock(); c && c->player)
            c->player->pause();
    });
    // The loading state shows while the file is fetched, and the ticker keeps repainting it.
    clip->view.loading = true;
    updateTicker();
    clipChanged(messageId, *clip);
    // The player and its connections are made once per clip. The handlers hold a weak pointer, so
    // they do nothing after the clip is dropped.
    if (!clip->player) {
        clip->player = std::make_unique<VoiceClipPlayer>();
        VoiceClipPlayer* p = clip->player.get();
        connect(p, &VoiceClipPlayer::playingChanged, this, [this, weak, messageId](bool playing) {
            if (auto c = weak.lock()) {
                c->view.playing = playing;
                clipChanged(messageId, *c);
            }
        });
        connect(p, &VoiceClipPlayer::positionChanged, this, [this, weak, messageId](qint64 ms) {
            if (auto c = weak.lock()) {
                c->view.positionMs = ms;
                clipChanged(messageId, *c);
            }
        });
        connect(p, &VoiceClipPlayer::durationChanged, this, [this, weak, messageId](qint64 ms) {
            if (auto c = weak.lock(); c && ms > 0) {
                c->view.durationMs = ms;
                clipChanged(messageId, *c);
            }
        });
        // Completion releases the slot and rewinds the clip to 0.
        connect(p, &VoiceClipPlayer::completed, this, [this, weak, key, active, messageId] {
            active->release(key);
            if (auto c = weak.lock()) {
                c->view.playing = false;
                c->view.positionMs = 0;
                clipChanged(messageId, *c);
            }
        });
    }
    QPointer<RoomBubbleStates> self(this);
    QPointer<QWidget> owner(owner_);
    auto service = container_->read(fileDownloadServiceProvider);
    bool played = false;
    try {
        const QString name = safeFileName(file.fileName, u"voice"_s);
        const QString cached = co_await cachedFile(service, file.url, name);
        // The object or the player may have gone during the download.
        if (!self || !clip->player)
            co_return;
        co_await clip->player->playFile(cached);
        played = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[chat] voice clip from cache:" << e.what();
    }
    // If the cached copy could not be played, playback falls back to streaming from the address.
    if (!played && self && clip->player) {
        try {
            co_await clip->player->playUrl(QUrl(file.url));
            played = true;
        } catch (const std::exception& e) {
            qDebug().noquote() << "[chat] voice clip:" << e.what();
        }
    }
    if (!self)
        co_return;
    if (!played)
        showAppError(owner, u"Không phát được tin nhắn thoại"_s);
    // Loading ends whichever way playback went.
    clip->view.loading = false;
    self->updateTicker();
    self->clipChanged(messageId, *clip);
}

void RoomBubbleStates::seekClip(const QString& messageId, double fraction)
{
    const auto clip = clips_.value(messageId);
    if (!clip || !clip->player || clip->view.durationMs <= 0)
        return;
    // For example, a fraction of 0.25 on an 8000 ms clip seeks to 2000 ms. Fractions outside 0…1
    // are clamped. A paused clip resumes after the seek.
    clip->player->seek(qint64(double(clip->view.durationMs) * std::clamp(fraction, 0.0, 1.0)));
    if (!clip->view.playing)
        clip->player->resume();
}

// ---- Polls ------------------------------------------------------------------------------------

std::optional<PollSnapshot> RoomBubbleStates::pollSnapshot(const QString& messageId) const
{
    // Empty until watchPoll runs. The creator line stays empty until the creator's profile has
    // loaded.
    const auto watch = polls_.value(messageId);
    if (!watch)
        return std::nullopt;
    PollSnapshot s;
    s.poll = watch->current;
    s.votes = watch->lastVotes;
    if (watch->current)
        s.creatorLine = creatorLine(*watch->current);
    return s;
}

void RoomBubbleStates::followCreator(const QString& messageId, const Poll& poll)
{
    const auto watch = polls_.value(messageId);
    // Skips when the creator is unchanged, so a poll update does not subscribe again.
    if (!watch || !container_ || poll.createdBy.isEmpty() || watch->creatorFor == poll.createdBy)
        return;
    // Followed while the poll is: the row is rebuilt when the profile arrives.
    watch->creatorFor = poll.createdBy;
    watch->creator.emplace(container_->listen(
        profileByIdProvider(poll.createdBy), [this, messageId](const auto&, const auto&) { pollChanged(messageId); }));
}

QString RoomBubbleStates::creatorLine(const Poll& poll) const
{
    // Empty while the profile loads or when it has no display name. The signed-in user's own poll
    // reads "Bạn đã tạo".
    if (poll.createdBy.isEmpty() || !container_)
        return {};
    const auto profile = container_->read(profileByIdProvider(poll.createdBy));
    if (!profile.hasValue())
        return {};
    const auto& p = profile.value();
    if (!p || p->displayName.trimmed().isEmpty())
        return {};
    return poll.createdBy == userId_ ? u"Bạn đã tạo"_s : u"Tạo bởi "_s + p->displayName.trimmed();
}

void RoomBubbleStates::watchPoll(const QString& messageId)
{
    if (!container_)
        return;
    auto watch = std::make_shared<PollWatch>();
    // Stored in polls_ before listening, because watchVotes and followCreator look the watch up by
    // message id.
    polls_.insert(messageId, watch);
    std::weak_ptr<PollWatch> weak = watch;
    watch->poll.emplace(container_->listen(
        pollByMessageIdProvider(messageId),
        [this, weak, messageId](const auto&, const state::AsyncValue<std::optional<Poll>>& value) {
            auto w = weak.lock();
            // Loading or error values are ignored, and the last poll shown stays.
            if (!w || !value.hasValue())
                return;
            w->current = value.value();
            w->loaded = true;
            // Votes follow the poll id, and a different id subscribes again.
            if (w->current && w->votesFor != w->current->id)
                watchVotes(messageId, w->current->id);
            if (w->current)
                followCreator(messageId, *w->current);
            pollChanged(messageId);
        },
        true));
}

void RoomBubbleStates::watchVotes(const QString& messageId, const QString& pollId)
{
    auto w = polls_.value(messageId);
    if (!w || !container_)
        return;
    w->votesFor = pollId;
    // Old votes are dropped so that a new poll never shows the previous poll's counts.
    w->lastVotes.clear();
    std::weak_ptr<PollWatch> weak = w;
    w->votes.emplace(container_->listen(
        pollVotesProvider(pollId),
        [this, weak, messageId](const auto&, const state::AsyncValue<QList<PollVote>>& value) {
            auto w = weak.lock();
            if (!w || !value.hasValue())
                return;
            w->lastVotes = value.value();
            pollChanged(messageId);
        },
        true));
}

void RoomBubbleStates::pollChanged(const QString& messageId)
{
    // A burst of votes rebuilds the row once per frame.
    stale_.insert(messageId);
    // The set removes duplicates: many changes to one message within a frame emit that message
    // once.
    if (!frame_.isActive())
        frame_.start();
}

void RoomBubbleStates::updateTicker()
{
    // The ticker runs while any card is busy or any clip is loading, and stops as soon as none is.
    bool spinning = false;
    for (const FileCardState& s : std::as_const(files_))
        spinning = spinning || s.busy;
    for (const auto& c : std::as_const(clips_))
        spinning = spinning || c->view.loading;
    if (spinning && !ticker_.isActive())
        ticker_.start();
    else if (!spinning)
        ticker_.stop();
}

// ---- Actions ----------------------------------------------------------------------------------

void RoomBubbleStates::activate(const Message& message, int action)
{
    if (message.contentType == ContentType::Poll) {
        const auto snap = pollSnapshot(message.id);
        if (!snap || !snap->poll || !owner_)
            return;
        // The tally is used only for its total, which the owner menu receives.
        const poll::Tally t = poll::tally(*snap->poll, snap->votes, userId_);
        switch (action) {
        case PollCardContent::Vote:
            // Voting is offered only before the poll expires.
            if (!snap->poll->isExpired())
                polls::openVoteSheet(owner_, groupId_, *snap->poll, snap->votes, userId_);
            return;
        case PollCardContent::Details:
            polls::showPollVotersSheet(owner_, userId_, *snap->poll, snap->votes);
            return;
        case PollCardContent::Menu:
            polls::showOwnerMenu(owner_, groupId_, *snap->poll, t.total);
            return;
        default:
            return;
        }
    }
    const auto file = bubble::fileOf(message);
    if (!file)
        return;
    if (bubble::bodyOf(message) == bubble::Body::Audio) {
        // Actions at or above kSeek encode a seek position, which seekFractionOf decodes back into
        // a fraction.
        if (action == VoiceClipContent::Toggle)
            toggleClip(message.id, *file);
        else if (action >= VoiceClipContent::kSeek)
            seekClip(message.id, VoiceClipContent::seekFractionOf(action));
        return;
    }
    const bool folder = FileCardContent::isFolderZip(*file);
    // A folder zip extracts from either the button or the body. Other files save from the button
    // and open from the body.
    if (action == FileCardContent::Button || (action == FileCardContent::Body && folder)) {
        if (folder)
            extractFolder(message.id, *file);
        else
            saveFile(message.id, *file);
    } else if (action == FileCardContent::Body) {
        openFile(*file);
    }
}

} // namespace tl
