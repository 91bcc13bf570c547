// The composer's per-keystroke costs: typing into a 5,000-character text with live styling on
// the real composer (goal ≤ 2 ms per keystroke, layout and repaint included), and the mention
// filter over 2,000 members (goal ≤ 1 ms per keystroke).

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "platform/state/provider_container.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/people_providers.h"
#include "src/features/chat/providers/all_groups_notifier.h"
#include "src/features/chat/views/composer/chat_composer.h"
#include "src/features/chat/views/composer/composer_input.h"
#include "src/features/chat/views/composer/mention_suggestions.h"

using namespace tl;

namespace {

constexpr int kMembers = 2000;

QList<Profile> members()
{
    static const QStringList family {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Vũ", "Đặng", "Bùi"};
    static const QStringList middle {"Văn", "Thị", "Minh", "Đức", "Thu", "Quốc"};
    static const QStringList given {"An", "Bình", "Cường", "Dũng", "Hoa", "Lan", "Mai", "Tuấn", "Hương", "Sơn"};
    QList<Profile> out;
    for (int i = 0; i < kMembers; ++i) {
        Profile p;
        p.id = QStringLiteral("u%1").arg(i);
        p.displayName
            = QStringLiteral("%1 %2 %3 %4")
                  .arg(family[i % family.size()], middle[(i / 8) % middle.size()], given[(i / 48) % given.size()])
                  .arg(i);
        out.append(p);
    }
    return out;
}

// What a member types after "@", one keystroke at a time.
const QStringList kQueries {"", "n", "ng", "ngu", "nguy", "nguyen", "nguyen v", "nguyen van", "tr", "tran thi",
    "le minh h", "tat", "all", "pham duc s", "x"};

void mentionFilter(benchmark::State& state)
{
    MentionIndex index;
    index.setMembers(members(), QStringLiteral("u0"));
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.filter(kQueries[k % kQueries.size()]));
        ++k;
    }
}
BENCHMARK(mentionFilter)->Unit(benchmark::kMicrosecond);

// A composer in a window with the room's members and a fake room; nothing is sent.
struct Room {
    state::ProviderContainer container;
    QWidget window;
    ChatComposer* composer = nullptr;

    Room()
    {
        const QList<Profile> people = members();
        container.overrideWith(currentUserIdProvider, [](state::Ref&) { return std::optional<QString>("u0"); });
        container.overrideWith(
            groupByIdProvider, [](state::Ref&, const QString&) { return std::optional<GroupWithPreview>(); });
        container.overrideWith(groupMembersProvider,
            [people](state::Ref&, const QString&) -> QCoro::Task<QList<Profile>> { co_return people; });
        new QVBoxLayout(&window);
        composer = new ChatComposer(container, QStringLiteral("g1"), std::nullopt, &window);
        window.layout()->addWidget(composer);
        window.resize(900, 400);
        window.show();
        composer->focusInput();
        QCoreApplication::processEvents();
    }
    void key(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(composer->input(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(composer->input(), &release);
        QCoreApplication::processEvents(); // layout and repaint of the field
    }
};

// ~5,000 characters of lines with every marker, mentions and pairs that span lines.
QString styledText()
{
    QString text;
    for (int i = 0; text.size() < 5000; ++i)
        text += QStringLiteral("Dòng %1: **đậm** và *nghiêng*, __gạch dưới__ ~~gạch ngang~~ @Nguyễn Văn An%2 "
                               "<span style=\"font-size: 18px;\">to</span> **mở\n")
                    .arg(i)
                    .arg(QChar(0x200B));
    return text.left(5000);
}

void typingWithLiveStyling(benchmark::State& state)
{
    Room room;
    ComposerInput* input = room.composer->input();
    input->setText(styledText(), int(state.range(0)));
    QCoreApplication::processEvents();
    int k = 0;
    for (auto _ : state) {
        // A letter, then Backspace: the text stays at its size.
        if (k % 2 == 0)
            room.key(Qt::Key_A, QStringLiteral("a"));
        else
            room.key(Qt::Key_Backspace, QString());
        ++k;
    }
    state.counters["chars"] = double(input->text().size());
}
// The caret near the start (every later block shifts) and at the end.
BENCHMARK(typingWithLiveStyling)->Arg(40)->Arg(-1)->Unit(benchmark::kMicrosecond);

// "@" then the member's name, one key at a time, with the list showing the candidates.
void mentionKeystroke(benchmark::State& state)
{
    Room room;
    room.composer->setRoomType(GroupType::Normal);
    room.key(Qt::Key_At, QStringLiteral("@"));
    for (int i = 0; i < 1000 && !room.composer->mentionList()->membersLoaded(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QString name = QStringLiteral("nguyen van");
    int k = 0;
    for (auto _ : state) {
        const int at = k % (2 * name.size());
        if (at < name.size())
            room.key(Qt::Key_A, name.mid(at, 1));
        else
            room.key(Qt::Key_Backspace, QString());
        ++k;
    }
}
BENCHMARK(mentionKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
