// A painted history of mixed messages, used like a user would: clicks on links, mentions, chips,
// pictures, the avatar, the quote and the edited mark; tooltips; a swipe; the text page.
#include "platform/state/widget_watch.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/list/list_source.h"
#include "src/core/widgets/list/list_view.h"
#include "src/features/chat/widgets/bubble_actions.h"
#include "src/features/chat/widgets/bubble_openers.h"
#include "src/features/chat/widgets/bubble_text_selection.h"
#include "src/features/chat/widgets/linkable_text.h"
#include "src/features/chat/widgets/message_bubble.h"
#include "src/features/chat/widgets/message_text_page.h"
#include "src/features/chat/widgets/swipe_to_reply.h"
#include "src/features/chat/widgets/video_thumbnail.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPainter>
#include <QPlainTextEdit>
#include <QtTest>

using namespace tl;
using namespace Qt::StringLiterals;

namespace {

// Closes each mention in the sample texts; the named mention found later spans the two-word name
// up to this character.
const QString kZwsp(QChar(0x200B));

// Owns the bubbles the list view shows; rowAt() does not check the index.
class Rows : public list::ListSource {
public:
    std::vector<std::unique_ptr<MessageBubble>> rows;
    int rowCount() const override { return int(rows.size()); }
    const list::ListRow& rowAt(int i) const override { return *rows[size_t(i)]; }
};

// Records each URL instead of opening it, so tests see exactly what reached the opener.
class RecordingOpener : public LinkOpener {
public:
    QStringList opened;
    void open(const QUrl& url) override { opened << url.toString(); }
};

// Records the item id of each picture and the URL of each video it is asked to open.
class FakeMedia : public ChatMediaOpener {
public:
    QStringList images, videos;
    void openImage(QWidget*, const ChatMediaRequest& r) override { images << r.itemId; }
    void openVideo(QWidget*, const QString& url, const QString&, qint64) override { videos << url; }
};

// An empty name is stored as no name.
MessageReaction reaction(const QString& user, const QString& key, const QString& name = {})
{
    return {user, key, name.isEmpty() ? std::nullopt : std::optional<QString>(name), std::nullopt};
}

// Metadata of one picture, 1600 × 1200 by default, with its file name and URL built from the
// index.
QJsonObject image(int i, int w = 1600, int h = 1200)
{
    return {{"file_name", u"anh%1.jpg"_s.arg(i)}, {"file_size", 1000}, {"mime_type", "image/jpeg"},
        {"url", u"https://files.invalid/anh%1.jpg"_s.arg(i)}, {"width", w}, {"height", h}};
}

// The mixed history every case works on: one message per look.
QList<std::pair<Message, BubbleFlags>> history()
{
    QList<std::pair<Message, BubbleFlags>> out;
    int n = 0;
    const auto add = [&](const QString& type, const QString& content, QJsonObject meta, BubbleFlags f,
                         std::function<void(Message&)> tweak = {}) {
        Message m;
        // n is incremented while naming, so m<k> is row k and its time is 9:(k+1); for example, m0
        // is at 9:01.
        m.id = u"m%1"_s.arg(n++);
        m.groupId = u"g1"_s;
        // Sender id and display name both follow the own flag.
        m.senderId = f.own ? u"me"_s : u"u-binh"_s;
        m.sender.displayName = f.own ? u"Tôi"_s : u"Bình An"_s;
        m.contentType = Closed<ContentType>::fromText(type);
        m.content = content;
        m.metadata = meta;
        m.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, n));
        if (tweak)
            tweak(m);
        out.append({m, f});
    };
    BubbleFlags other;
    BubbleFlags own {.own = true};
    // Tests address rows by position: 0 system, 1 links and mentions, 2 own edited with reactions,
    // 3 HTML, 4 reply, 5 own forwarded, 6 sticker, 7 buzz, 8 single picture, 9 seven pictures, 10
    // video, 11 emoji, 12 recalled, 13 task line.
    add(u"system"_s, u"Bình An đã tạo nhóm"_s, {}, other);
    add(u"text"_s, u"Xem https://intranet.invalid/a nhé @Bình An%1 và @all%1 nhé"_s.arg(kZwsp), {}, other);
    add(u"text"_s, u"Đã sửa lại nội dung"_s, {}, BubbleFlags {.own = true, .sentMark = true, .editHistory = true},
        [](Message& m) {
            m.edited = true;
            m.reactions = {reaction(u"me"_s, u"heart"_s, u"Tôi"_s), reaction(u"u-binh"_s, u"thumbs_up"_s),
                reaction(u"u-chi"_s, u"heart"_s, u"Chi"_s), reaction(u"u-dung"_s, u"🔥"_s, u"Dũng"_s)};
        });
    // The body mixes a mail link, a javascript link and an image; the tests expect only the mail
    // link to stay active.
    add(u"html"_s,
        u"<b>Đậm</b> <i>nghiêng</i> <span style=\"font-size:20px\">to</span> <a href=\"mailto:an@x.invalid\">thư</a>"
        " <a href=\"javascript:alert(1)\">xấu</a><img src=\"file:///etc/passwd\" onerror=\"x()\">"_s,
        {}, other);
    add(u"text"_s, u"Trả lời đây"_s, {}, other, [](Message& m) {
        m.replyInfo = ReplyInfo {u"m1"_s, u"Xem tài liệu"_s, ContentType::Text, u"Chi"_s};
    });
    add(u"text"_s, u"Chuyển tiếp cho mọi người"_s, {{"forwarded", true}}, own);
    add(u"text"_s, StatusSticker::all().first().previewText(),
        {{"kind", "sticker"}, {"sticker", StatusSticker::all().first().key}}, other);
    add(u"text"_s, u"🔔 Thông báo khẩn cấp"_s, {{"kind", "buzz"}}, other);
    add(u"image"_s, QString(), image(1), other,
        [](Message& m) { m.reactions = {reaction(u"me"_s, u"wow"_s, u"Tôi"_s)}; });
    // Seven pictures in one message form the grid row; each item id is the message id plus _img
    // and the index, as m9_img4 shows.
    QJsonArray seven;
    for (int i = 0; i < 7; ++i)
        seven.append(image(i));
    add(u"image"_s, QString(), {{"files", seven}}, own);
    add(u"video"_s, QString(),
        {{"file_name", "hop.mp4"}, {"file_size", 5000}, {"mime_type", "video/mp4"},
            {"url", "https://files.invalid/hop.mp4"}},
        other);
    add(u"text"_s, u" 👍 "_s, {}, own);
    add(u"text"_s, u"bị thu hồi"_s, {}, own, [](Message& m) { m.recalled = true; });
    add(u"task_action"_s, u"Bình An đã hoàn thành nhiệm vụ"_s, {}, other);
    return out;
}

} // namespace

class TestBubbleHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<state::ProviderContainer> container_;
    list::ListView* view_ = nullptr;
    Rows rows_;
    std::shared_ptr<RecordingOpener> opener_;
    std::shared_ptr<FakeMedia> media_;
    MessageBubbleCallbacks callbacks_;
    QStringList mentions_, lists_;
    int quotes_ = 0, edits_ = 0, avatars_ = 0, clicks_ = 0;
    QList<int> replies_;

    // Builds every piece afresh on each call, so screenshots() can call it again with another
    // theme and width after cleanup().
    void build(Brightness brightness, int windowWidth)
    {
        window_ = std::make_unique<QWidget>();
        container_ = std::make_unique<state::ProviderContainer>();
        opener_ = std::make_shared<RecordingOpener>();
        media_ = std::make_shared<FakeMedia>();
        // The openers are served through the container attached to the window, so bubbles and
        // widgets under it reach the recording ones.
        container_->overrideWith(
            linkOpenerProvider, [o = opener_](state::Ref&) -> std::shared_ptr<LinkOpener> { return o; });
        container_->overrideWith(
            chatMediaOpenerProvider, [m = media_](state::Ref&) -> std::shared_ptr<ChatMediaOpener> { return m; });
        state::attachContainer(window_.get(), container_.get());
        ThemeHost::install(window_.get(), brightness == Brightness::Dark ? ThemeMode::Dark : ThemeMode::Light);
        window_->resize(windowWidth, 1400);
        view_ = new list::ListView(window_.get());
        view_->resize(windowWidth, 1400);
        view_->setStickyEdge(list::Edge::Top);
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = AppTheme::build(brightness);
        env->windowWidth = windowWidth;
        // Wide from 900 px, the same cut that the screenshot names use.
        env->wide = windowWidth >= 900;
        env->currentUserId = u"me"_s;
        // A fixed now keeps time labels stable across runs.
        env->now = QDateTime(QDate(2026, 12, 14), QTime(12, 0));
        rows_.rows.clear();
        for (const auto& [m, f] : history())
            rows_.rows.push_back(std::make_unique<MessageBubble>(m, f, env));
        view_->setSource(&rows_);
        callbacks_.onMention = [this](const QString& name) { mentions_ << name; };
        callbacks_.onReplyQuote = [this] { ++quotes_; };
        callbacks_.onEditHistory = [this] { ++edits_; };
        callbacks_.onAvatar = [this](QPoint) { ++avatars_; };
        callbacks_.onReactionList = [this](const QString& key, const QList<MessageReaction>&) { lists_ << key; };
        // Links and actions go through activateBubbleLink and activateBubbleAction, with callbacks
        // that only record what happened.
        connect(view_, &list::ListView::linkActivated, view_,
            [this](int, const QString& link) { activateBubbleLink(view_, link, callbacks_); });
        connect(view_, &list::ListView::actionActivated, view_, [this](int row, int action) {
            activateBubbleAction(view_, row, *rows_.rows[size_t(row)], action, callbacks_);
        });
        // Row clicks are counted so tests can tell a click on plain text from one on a link or an
        // action.
        connect(view_, &list::ListView::rowClicked, view_, [this](int, Qt::KeyboardModifiers) { ++clicks_; });
        window_->show();
        // Hit tests need a laid-out, exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    MessageBubble& bubble(int row) { return *rows_.rows[size_t(row)]; }

    // A viewport point of `row` where the predicate holds, scanning the row.
    std::optional<QPoint> find(int row, const std::function<bool(QPoint)>& pred)
    {
        // Scrolls the row to the top first so its points are on screen. The predicate gets
        // row-local points, scanned every 2 px, and the result is in viewport coordinates.
        view_->scrollToRow(row, 0);
        QCoreApplication::processEvents();
        const QRect r = view_->rowRect(row);
        for (int y = 0; y < r.height(); y += 2) {
            for (int x = 0; x < r.width(); x += 2) {
                if (pred(QPoint(x, y)))
                    return r.topLeft() + QPoint(x, y);
            }
        }
        return std::nullopt;
    }
    std::optional<QPoint> findLink(int row, const QString& link)
    {
        const int w = view_->viewport()->width();
        return find(row, [&](QPoint p) { return bubble(row).linkAt(p, w) == link; });
    }
    std::optional<QPoint> findAction(int row, BubbleAction kind, int index = 0)
    {
        const int w = view_->viewport()->width();
        // Compares against the encoded action, so the kind and the index must both match.
        return find(row, [&](QPoint p) { return bubble(row).actionAt(p, w) == encodeBubbleAction(kind, index); });
    }
    void click(QPoint at) { QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, at); }
    void moveHeld(QPoint at)
    {
        // Built by hand so that the move carries the held left button, which drag handling reads.
        QMouseEvent move(QEvent::MouseMove, at, view_->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view_->viewport(), &move);
    }
    QImage paintRow(int row)
    {
        // Paints off-screen on white at the viewport width, passing the light theme in the paint
        // context.
        const int w = view_->viewport()->width(), h = bubble(row).heightForWidth(w);
        QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        const AppTheme theme = AppTheme::light();
        bubble(row).paint(p, {theme, theme.lists, w, h, QRect(0, 0, w, h)});
        return canvas;
    }

private slots:
    void init()
    {
        mentions_.clear();
        lists_.clear();
        quotes_ = edits_ = avatars_ = clicks_ = 0;
        replies_.clear();
        build(Brightness::Light, 1000);
    }
    void cleanup()
    {
        // The view is a child of the window and dies with it; the window goes before the container
        // it is attached to.
        view_ = nullptr;
        window_.reset();
        container_.reset();
    }

    // A thread's comment shows its picture as a small tile, but its name and caption keep a text's
    // width: they would otherwise wrap word by word under a 96 px tile.
    void tileCaptionTakesTextWidth()
    {
        // A lone bubble outside the list, with thumbnail tiles turned on.
        auto env = std::make_shared<BubbleEnvironment>();
        env->theme = AppTheme::light();
        env->windowWidth = 1000;
        env->wide = true;
        env->currentUserId = u"me"_s;
        Message m;
        m.id = u"c1"_s;
        m.senderId = u"u-binh"_s;
        m.sender.displayName = u"Vũ Thị Phương"_s;
        m.contentType = ContentType::Image;
        m.metadata = image(1);
        m.metadata.insert(u"caption"_s, u"Sơ đồ phòng họp tầng 2"_s);
        m.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        const MessageBubble tile(m, BubbleFlags {.firstOfRun = true, .groupNames = true, .thumbTiles = true}, env);
        const QRect piece = tile.pieceRect(700);
        // The piece must be more than 60 px wider than the tile.
        QVERIFY2(piece.width() > bubble::kThumbTile + 60, qPrintable(QString::number(piece.width())));
        // One line of name, one of caption: as tall as the same bubble with a one-word caption.
        m.metadata.insert(u"caption"_s, u"Sơ"_s);
        const MessageBubble shortCaption(
            m, BubbleFlags {.firstOfRun = true, .groupNames = true, .thumbTiles = true}, env);
        // Equal height with a one-word caption shows that the long caption did not wrap onto more
        // lines.
        QCOMPARE(tile.heightForWidth(700), shortCaption.heightForWidth(700));
    }

    void linksOpenOnlyWebAndMail()
    {
        const auto web = findLink(1, u"https://intranet.invalid/a"_s);
        QVERIFY(web);
        click(*web);
        QCOMPARE(opener_->opened, QStringList {u"https://intranet.invalid/a"_s});

        const auto mail = findLink(3, u"mailto:an@x.invalid"_s);
        QVERIFY(mail);
        click(*mail);
        // The mail link opens as the second URL.
        QCOMPARE(opener_->opened.size(), 2);
        // The javascript link was dropped by the allow-list: its text is plain.
        const int w = view_->viewport()->width();
        // No point of row 3 answers with a javascript link.
        QVERIFY(!find(3, [&](QPoint p) { return bubble(3).linkAt(p, w).contains(u"javascript"_s); }));
        // Links of other schemes never reach the system, however they arrive.
        for (const QString& bad :
            {u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"ftp://x.invalid/a"_s, u"http://"_s, u"::"_s})
            activateBubbleLink(view_, bad, callbacks_);
        QCOMPARE(opener_->opened.size(), 2);
    }

    void mentionsCallTheHandlerButNeverForAll()
    {
        const auto named = findLink(1, mentionLink(u"Bình An"_s));
        QVERIFY(named);
        click(*named);
        QCOMPARE(mentions_, QStringList {u"Bình An"_s});
        // "@all" is drawn as a mention but answers no link: a click on it is a plain row click.
        const int w = view_->viewport()->width();
        // +1 puts the position inside the "@all" text rather than on its first edge.
        const int at = int(bubble(1).plainText().indexOf(u"@all"_s)) + 1;
        const auto all = find(1, [&](QPoint p) { return bubble(1).textPositionAt(p, w) == at; });
        QVERIFY(all);
        click(*all);
        QCOMPARE(mentions_.size(), 1);
        // The click reaches the row click handler instead.
        QCOMPARE(clicks_, 1);
    }

    void chipsOpenTheReactionList()
    {
        const auto heart = findAction(2, BubbleAction::Reaction, 0);
        QVERIFY(heart);
        click(*heart);
        // Index 2 is the fire chip. The four reactions group by key in first-seen order, heart,
        // thumbs_up, fire, and both hearts share chip 0.
        const auto fire = findAction(2, BubbleAction::Reaction, 2);
        QVERIFY(fire);
        click(*fire);
        // On media the chips sit in the floating pill.
        const auto wow = findAction(8, BubbleAction::Reaction, 0);
        QVERIFY(wow);
        click(*wow);
        QCOMPARE(lists_, (QStringList {u"heart"_s, u"🔥"_s, u"wow"_s}));
        // The heart tooltip names both users who reacted with a heart.
        QCOMPARE(bubble(2).chipTooltip(0), u"❤️  Tôi, Chi"_s);
    }

    void tooltipsOnlyWhenWide()
    {
        ReactionTooltips tips(view_, [this](int row) { return &bubble(row); });
        const auto heart = findAction(2, BubbleAction::Reaction, 0);
        QVERIFY(heart);
        QTest::mouseMove(view_->viewport(), *heart);
        QTRY_COMPARE_WITH_TIMEOUT(tips.shownText(), u"❤️  Tôi, Chi"_s, 2000);
        // Moving away first makes the next move a new hover.
        QTest::mouseMove(view_->viewport(), QPoint(2, 2));
        tips.setWide(false);
        QTest::mouseMove(view_->viewport(), *heart);
        // After 600 ms in narrow mode nothing is shown.
        QTest::qWait(600);
        QVERIFY(tips.shownText().isEmpty());
    }

    void mediaOpensThroughTheViewers()
    {
        const auto single = findAction(8, BubbleAction::Image, 0);
        QVERIFY(single);
        click(*single);
        const auto fifth = findAction(9, BubbleAction::Image, 4);
        QVERIFY(fifth);
        click(*fifth);
        // A single picture opens under its message id; a grid picture opens under the message id
        // with its index, m9_img4 for the fifth.
        QCOMPARE(media_->images, (QStringList {u"m8"_s, u"m9_img4"_s}));
        const auto video = findAction(10, BubbleAction::Video);
        QVERIFY(video);
        click(*video);
        QCOMPARE(media_->videos, QStringList {u"https://files.invalid/hop.mp4"_s});
    }

    void avatarQuoteAndEditedMark()
    {
        const auto avatar = findAction(1, BubbleAction::Avatar);
        QVERIFY(avatar);
        click(*avatar);
        QCOMPARE(avatars_, 1);
        const auto quote = findAction(4, BubbleAction::Quote);
        QVERIFY(quote);
        click(*quote);
        QCOMPARE(quotes_, 1);
        const auto edited = findAction(2, BubbleAction::EditedMark);
        QVERIFY(edited);
        click(*edited);
        QCOMPARE(edits_, 1);
        // Own messages have no avatar slot; the recalled one shows no edited mark or footer chips.
        QVERIFY(bubble(2).avatarRect(view_->viewport()->width()).isEmpty());
        QVERIFY(!findAction(12, BubbleAction::EditedMark));
    }

    void swipeRepliesOnce()
    {
        SwipeToReply swipe(
            view_, [this](int row) { return &bubble(row); }, [this](int row) { replies_ << row; });
        // Drags from the bubble's centre in 6 px steps, then sends the exact end point, so the
        // final distance is dx even when 6 does not divide it.
        const auto drag = [&](int row, int dx) {
            view_->scrollToRow(row, 0);
            QCoreApplication::processEvents();
            const QRect piece
                = bubble(row).pieceRect(view_->viewport()->width()).translated(view_->rowRect(row).topLeft());
            const QPoint start = piece.center();
            QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, start);
            for (int x = 0; std::abs(x) <= std::abs(dx); x += dx > 0 ? 6 : -6) {
                QMouseEvent move(QEvent::MouseMove, start + QPoint(x, 0),
                    view_->viewport()->mapToGlobal(start + QPoint(x, 0)), Qt::NoButton, Qt::LeftButton, {});
                QCoreApplication::sendEvent(view_->viewport(), &move);
            }
            QMouseEvent move(QEvent::MouseMove, start + QPoint(dx, 0),
                view_->viewport()->mapToGlobal(start + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(view_->viewport(), &move);
            QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, start + QPoint(dx, 0));
        };
        drag(4, 60); // another member's message, to the right, past the arming distance
        QCOMPARE(replies_, QList<int> {4});
        // Only the successful swipe armed.
        QCOMPARE(swipe.armings(), 1);
        // The bubble springs back after the release.
        QTRY_COMPARE(bubble(4).swipeOffset(), 0.0);
        drag(4, 48); // not far enough
        QCOMPARE(replies_.size(), 1);
        QTRY_COMPARE(bubble(4).swipeOffset(), 0.0);
        drag(5, 80); // an own message does not move to the right
        QCOMPARE(replies_.size(), 1);
        drag(5, -90); // but to the left, held at 72
        QCOMPARE(replies_, (QList<int> {4, 5}));
        QTRY_COMPARE(bubble(5).swipeOffset(), 0.0);
        QCOMPARE(clicks_, 0); // no swipe counted as a click
        drag(0, 90); // a system line cannot be answered
        QCOMPARE(replies_.size(), 2);
    }

    void pointerSelectsTextInsideOneBubble()
    {
        // The swipe listens first, as it would on a touch layout: a drag over text is no swipe.
        SwipeToReply swipe(
            view_, [this](int row) { return &bubble(row); }, [this](int row) { replies_ << row; });
        // Maps a message id to its current row; rowsRebuilt() uses it to find the selection again.
        BubbleTextSelection selection(
            view_, [this](int row) { return &bubble(row); },
            [this](const QString& id) {
                for (int i = 0; i < rows_.rowCount(); ++i)
                    if (bubble(i).message().id == id)
                        return i;
                return -1;
            });
        const int w = view_->viewport()->width();
        const QString text = bubble(1).plainText();
        const auto at
            = [&](int pos) { return find(1, [&](QPoint p) { return bubble(1).textPositionAt(p, w) == pos; }); };
        // Position 0 is the press point; the position inside the link is the drag and release
        // point.
        const auto start = at(0);
        const auto onLink = at(int(text.indexOf(u"invalid"_s)));
        QVERIFY(start && onLink);
        // Painting without a selection, for comparison later.
        const QImage plain = paintRow(1);

        // Press on the text, drag across the link, out below the bubble and back; release on the link.
        QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, *start);
        moveHeld(*onLink);
        // Dragging onto another row keeps the selection inside row 1 and stretches it to the end
        // of its text.
        moveHeld(view_->rowRect(3).center());
        QCOMPARE(selection.selectedText(), text); // held to its own bubble, to the end
        moveHeld(*onLink);
        QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, *onLink);
        // Coming back to the link shrinks the selection to a prefix that ends inside the link.
        const QString chosen = selection.selectedText();
        QVERIFY2(chosen.startsWith(u"Xem https://intranet."_s) && text.startsWith(chosen), qPrintable(chosen));
        QVERIFY(opener_->opened.isEmpty()); // the drag was no click on the link
        QCOMPARE(clicks_, 0);
        QVERIFY(replies_.isEmpty());
        QVERIFY(paintRow(1) != plain); // painted in the selection colour

        // Ctrl+C copies it from the list.
        QGuiApplication::clipboard()->clear();
        // Copying goes through the list view's key handling.
        QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), chosen);

        // A rebuilt row of the same text keeps it; an edited text drops it.
        auto same = history()[1];
        // The same message and flags are rebuilt, and the selection survives because the text
        // matches.
        rows_.rows[1] = std::make_unique<MessageBubble>(same.first, same.second, bubble(0).environment());
        selection.rowsRebuilt();
        QCOMPARE(selection.selectedText(), chosen);
        QVERIFY(bubble(1).hasTextSelection());

        // A click elsewhere clears it; a click on the link still opens the link.
        click(view_->rowRect(0).center());
        QVERIFY(!selection.hasSelection());
        QVERIFY(!bubble(1).hasTextSelection());
        QVERIFY(paintRow(1) == plain);
        click(*onLink);
        QCOMPARE(opener_->opened, QStringList {u"https://intranet.invalid/a"_s});

        // Ctrl+press belongs to the message multi-selection: no text is selected.
        QTest::mousePress(view_->viewport(), Qt::LeftButton, Qt::ControlModifier, *start);
        moveHeld(*onLink);
        QTest::mouseRelease(view_->viewport(), Qt::LeftButton, Qt::ControlModifier, *onLink);
        QVERIFY(!selection.hasSelection());

        // Selected again, then the message is edited under it.
        QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, *start);
        moveHeld(*onLink);
        QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, *onLink);
        QVERIFY(selection.hasSelection());
        // Changing the content and rebuilding drops the selection, after which copy() reports that
        // nothing was copied.
        same.first.content = u"Nội dung khác hẳn"_s;
        rows_.rows[1] = std::make_unique<MessageBubble>(same.first, same.second, bubble(0).environment());
        selection.rowsRebuilt();
        QVERIFY(!selection.hasSelection());
        QVERIFY(!selection.copy());
    }

    // A drag held past the top edge scrolls the list and keeps selecting towards the text's
    // start; the release stops it. A press near the edge that does not head for it stays put.
    void dragSelectionScrollsAtTheEdge()
    {
        // A short viewport leaves rows above row 5, so there is still distance to scroll toward
        // the top.
        view_->resize(view_->width(), 220);
        BubbleTextSelection selection(
            view_, [this](int row) { return &bubble(row); }, [](const QString&) { return -1; });
        const int w = view_->viewport()->width();
        const QString text = bubble(5).plainText();
        // Starts on the last character so that the selection grows toward the start.
        const auto start = find(5, [&](QPoint p) { return bubble(5).textPositionAt(p, w) == text.size() - 1; });
        QVERIFY(start);
        const qint64 before = view_->distanceToEdge(list::Edge::Top);
        QVERIFY(before > 0);
        QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, *start);
        moveHeld(*start + QPoint(0, 8)); // down, near the top: no scroll
        QVERIFY(!selection.isAutoScrolling());
        // A point 30 px above the viewport starts the auto-scroll.
        moveHeld(QPoint(start->x(), -30));
        QVERIFY(selection.isAutoScrolling());
        QTRY_VERIFY(view_->distanceToEdge(list::Edge::Top) < before);
        // The selection comes to cover everything from the first character to the pressed one.
        QTRY_VERIFY(selection.selectedText().size() >= text.size() - 1);
        QVERIFY(text.startsWith(selection.selectedText()));
        QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, QPoint(start->x(), -30));
        QVERIFY(!selection.isAutoScrolling());
        // After the release the scroll position no longer changes.
        const qint64 stopped = view_->distanceToEdge(list::Edge::Top);
        QTest::qWait(50);
        QCOMPARE(view_->distanceToEdge(list::Edge::Top), stopped);
    }

    // HTML bodies and captions select like text: the document's own positions, the caption's text.
    void htmlAndCaptionsSelect()
    {
        BubbleTextSelection selection(
            view_, [this](int row) { return &bubble(row); }, [](const QString&) { return -1; });
        const int w = view_->viewport()->width();
        // textCursorAt gives a document position, or a negative value off the text; the first hit
        // starts the drag.
        const auto start = find(3, [&](QPoint p) { return bubble(3).textCursorAt(p, w, false) >= 0; });
        QVERIFY(start);
        const QImage plain = paintRow(3);
        QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, *start);
        moveHeld(*start + QPoint(10, 0));
        moveHeld(view_->rowRect(5).center());
        // Released on row 5, the selection runs from the press point to the end of the HTML body.
        QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, view_->rowRect(5).center());
        const QString all = bubble(3).plainText();
        const QString chosen = selection.selectedText();
        // The chosen text is a suffix of the plain text, missing at most one leading character.
        QVERIFY2(all.endsWith(chosen) && chosen.size() >= all.size() - 1, qPrintable(chosen));
        QVERIFY(paintRow(3) != plain);
        QVERIFY(opener_->opened.isEmpty());

        Message m = history()[8].first;
        m.metadata.insert(u"caption"_s, u" Chú thích ảnh "_s);
        MessageBubble captioned(m, {}, bubble(0).environment());
        QVERIFY(captioned.hasSelectableText());
        // Lays the bubble out first, because setTextSelection takes positions in the laid-out
        // caption.
        captioned.heightForWidth(w);
        captioned.setTextSelection(4, 0);
        // Positions 0 to 4, given in reverse order, select the first word and its space; the
        // caption's leading space is not part of the selectable text.
        QCOMPARE(captioned.selectedText(), u"Chú "_s);
        // Pictures without a caption, stickers and recalled messages have nothing to select.
        for (const int row : {6, 7, 8, 9, 12})
            QVERIFY2(!bubble(row).hasSelectableText(), qPrintable(QString::number(row)));
    }

    // The sticker and buzz cards, the grid's waiting tiles and the selection take their colours
    // from the theme's message style: a style with one odd colour shows it.
    void paintsFromTheMessageStyle()
    {
        const QColor odd = QColor::fromRgb(0xFF, 0x00, 0xFE);
        // Text is blended with its background: a clearly magenta pixel is enough.
        const auto hasOdd = [&](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Both red and blue must exceed green by more than 80; each row's first paint
                    // shows that its normal colours never do.
                    if (c.red() - c.green() > 80 && c.blue() - c.green() > 80)
                        return true;
                }
            return false;
        };
        // A copy of the shared environment, so the other rows keep the normal theme.
        auto env = std::make_shared<BubbleEnvironment>(*bubble(0).environment());
        env->theme.lists.message.cardText = odd;
        env->theme.lists.message.gridTile = odd;
        env->theme.lists.message.textSelection = odd;
        const auto rows = history();
        // Each row is painted with the normal style first, then rebuilt with the odd style; row 1
        // also gets a selection so that its selection colour is drawn.
        for (const int row : {6, 7, 9, 1}) {
            QVERIFY2(!hasOdd(paintRow(row)), qPrintable(QString::number(row)));
            rows_.rows[size_t(row)] = std::make_unique<MessageBubble>(rows[row].first, rows[row].second, env);
            if (row == 1)
                bubble(row).setTextSelection(0, 4);
            // The paint context still carries the light theme, so the odd colour can only come
            // from the bubble's environment.
            QVERIFY2(hasOdd(paintRow(row)), qPrintable(QString::number(row)));
        }
    }

    void linkableTextWidget()
    {
        QStringList tapped;
        auto* text = new LinkableText({.text = u"Gặp @An%1 tại https://intranet.invalid/p và @ALL%1"_s.arg(kZwsp),
                                          .onMentionTap = [&](const QString& n) { tapped << n; }},
            window_.get());
        text->setFixedWidth(600);
        // Sized from heightForWidth so every segment lies inside the widget for the point scan.
        text->setFixedHeight(text->heightForWidth(600));
        text->show();
        // The text is parsed once, on construction.
        QCOMPARE(text->parseCount(), 1);
        const auto point = [&](const QString& link) -> std::optional<QPoint> {
            for (int y = 0; y < text->height(); y += 2)
                for (int x = 0; x < text->width(); x += 2)
                    if (text->linkAt({x, y}) == link)
                        return QPoint(x, y);
            return std::nullopt;
        };
        const auto an = point(mentionLink(u"An"_s));
        QVERIFY(an);
        QTest::mouseClick(text, Qt::LeftButton, {}, *an);
        QCOMPARE(tapped, QStringList {u"An"_s});
        const auto web = point(u"https://intranet.invalid/p"_s);
        QVERIFY(web);
        QTest::mouseClick(text, Qt::LeftButton, {}, *web);
        QCOMPARE(opener_->opened, QStringList {u"https://intranet.invalid/p"_s});
        QVERIFY(!point(mentionLink(u"ALL"_s))); // everybody: highlighted, never a link

        // A new handler or style keeps the segments; dropping the handler parses again.
        auto config = text->config();
        config.onMentionTap = [&](const QString&) {};
        config.style = AppTheme::light().text.bodySmall;
        text->setConfig(config);
        // Swapping one handler for another and changing the style keep the parsed segments.
        QCOMPARE(text->parseCount(), 1);
        config.onMentionTap = {};
        text->setConfig(config);
        // Removing the handler parses again, and mentions stop being links.
        QCOMPARE(text->parseCount(), 2);
        QVERIFY(!point(mentionLink(u"An"_s)));
        // mentionText builds a LinkableText with linkMenu turned on.
        QVERIFY(mentionText(u"x"_s, AppTheme::light().text.bodyMedium, window_.get())->config().linkMenu);
    }

    void videoThumbnailWidget()
    {
        auto* fixed = new VideoThumbnail(u"https://files.invalid/v.mp4"_s, u"v.mp4"_s, 10, 320, window_.get());
        // A 320 px width gives a 320 × 180 frame; the free-sized one keeps that ratio, 360 for
        // 640.
        QCOMPARE(fixed->size(), QSize(320, 180));
        fixed->show();
        // A click at the centre hands the URL to the media opener served by the window's
        // container.
        QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(160, 90));
        QCOMPARE(media_->videos, QStringList {u"https://files.invalid/v.mp4"_s});
        QVERIFY(media_->images.isEmpty()); // a video never opens the media window
        VideoThumbnail free(u"https://files.invalid/w.mp4"_s, u"w.mp4"_s, 10);
        QVERIFY(free.hasHeightForWidth());
        QCOMPARE(free.heightForWidth(640), 360);
    }

    void textPageCopiesAll()
    {
        MessageTextPage page(u"Dòng một\nDòng hai"_s, window_.get());
        page.show();
        QCOMPARE(page.body()->toPlainText(), u"Dòng một\nDòng hai"_s);
        QVERIFY(page.body()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(page.copyButton()->toolTip(), u"Sao chép tất cả"_s);
        QTest::mouseClick(page.copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Dòng một\nDòng hai"_s);
    }

    void badInputNeverBreaks()
    {
        const auto env = std::make_shared<BubbleEnvironment>();
        // 25000 repeats of a short word make a long body, whose height must exceed 1000 px.
        const QString huge = QString(u"chữ "_s).repeated(25000);
        QString nested;
        // 3000 levels of nested tags.
        for (int i = 0; i < 3000; ++i)
            nested += u"<div><span>"_s;
        // Metadata of the wrong types, empty or bad file lists, missing fields, and unknown
        // content types and kinds.
        const QList<std::pair<QString, QJsonObject>> cases = {
            {u"text"_s, {{"kind", 42}, {"forwarded", "true"}, {"sticker", QJsonArray {1}}}},
            {u"image"_s, {{"url", "file:///etc/passwd"}, {"width", "wide"}}},
            {u"image"_s, {{"files", QJsonArray {1, "x"}}}},
            {u"image"_s, {{"files", QJsonArray {}}}},
            {u"video"_s, {}},
            {u"file"_s, {}},
            {u"unheard_of"_s, {{"kind", "from_the_future"}}},
        };
        for (const auto& [type, meta] : cases) {
            Message m;
            m.id = u"x"_s;
            m.contentType = Closed<ContentType>::fromText(type);
            m.metadata = meta;
            m.content = u"nội dung"_s;
            // Default environment and no flags: the bubble must still measure to a positive height
            // and paint without failing.
            MessageBubble b(m, {}, env);
            QVERIFY(b.heightForWidth(600) > 0);
            QImage canvas(600, 600, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&canvas);
            const AppTheme theme = AppTheme::light();
            b.paint(p, {theme, theme.lists, 600, b.heightForWidth(600), QRect(0, 0, 600, 600)});
        }
        Message text;
        text.content = huge;
        QVERIFY(MessageBubble(text, {}, env).heightForWidth(600) > 1000);
        Message html;
        html.contentType = ContentType::Html;
        html.content = nested + u"sâu"_s;
        QVERIFY(MessageBubble(html, {}, env).heightForWidth(600) > 0);
    }

    void screenshots()
    {
        // Output goes to a screenshots folder under TEAMLUME_BUILD_DIR, or under the temporary
        // directory when that is unset.
        const QString dir = qEnvironmentVariable("TEAMLUME_BUILD_DIR", QDir::tempPath()) + u"/screenshots"_s;
        QDir().mkpath(dir);
        for (const auto brightness : {Brightness::Light, Brightness::Dark}) {
            for (const int width : {1000, 420}) {
                // init() has already built once, so cleanup() runs first and the old window is
                // gone before the next build.
                cleanup();
                build(brightness, width);
                // A selected link in a text and a selected word of the HTML body.
                bubble(1).setTextSelection(4, 30);
                bubble(3).setTextSelection(0, 4);
                view_->scrollToRow(0, 0);
                QCoreApplication::processEvents();
                // Files are named by theme and by width, with the wide cut at 900 px as in
                // build().
                const QString name = u"%1/bubbles-%2-%3.png"_s.arg(dir,
                    brightness == Brightness::Dark ? u"dark"_s : u"light"_s, width >= 900 ? u"wide"_s : u"narrow"_s);
                QVERIFY(view_->grab().save(name));
            }
        }
    }
};

QTEST_MAIN(TestBubbleHistory)
#include "test_bubble_history.moc"
