#include "src/app/corvane_app.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/state/widget_watch.h"
#include "src/app/splash.h"
#include "src/core/providers/auth_controller.h"
#include "src/core/providers/text_scale.h"
#include "src/core/theme/app_theme.h"
#include "src/core/theme/theme_host.h"
#include "src/core/widgets/app_dialog.h"
#include "src/core/widgets/app_messenger.h"
#include "src/core/widgets/app_toast.h"
#include "src/core/widgets/kit_buttons.h"
#include "src/core/widgets/themed_label.h"
#include "src/core/widgets/user_avatar.h"
#include "src/features/auth/login_page.h"

namespace tl {
namespace {

// Stands in for the routed app until the route table exists: who is signed in, and sign-out.
class SignedInPage : public QWidget {
public:
    SignedInPage(state::ProviderContainer& container, QWidget* parent)
        : QWidget(parent)
        , container_(container)
    {
        setObjectName(QStringLiteral("SignedInPage"));
        setAutoFillBackground(true);
        auto* column = new QVBoxLayout(this);
        column->addStretch(1);
        avatar_ = new UserAvatar({.radius = 36}, this);
        column->addWidget(avatar_, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        name_ = new ThemedLabel(QString(), TextSlot::TitleLarge, this);
        name_->setAlignment(Qt::AlignCenter);
        column->addWidget(name_);
        auto* signOut = outlinedButton(QStringLiteral("Đăng xuất"), this);
        signOut->setObjectName(QStringLiteral("signOut"));
        column->addSpacing(16);
        column->addWidget(signOut, 0, Qt::AlignHCenter);
        column->addStretch(1);
        connect(signOut, &QPushButton::clicked, this, [this] { confirmSignOut(); });
        state::watch(this, container_, currentProfileProvider, [this](const std::optional<Profile>& profile) {
            const QString name = profile ? profile->displayName : QString();
            name_->setText(name);
            avatar_->setFields({.avatarUrl = profile ? profile->avatarUrl.value_or(QString()) : QString(),
                .displayName = name,
                .radius = 36});
        });
    }

private:
    QCoro::Task<> confirmSignOut()
    {
        QPointer<SignedInPage> self(this);
        const bool yes = co_await showAppConfirm(this, QStringLiteral("Đăng xuất"),
            QStringLiteral("Bạn có chắc muốn đăng xuất?"), QStringLiteral("Đăng xuất"));
        if (!yes || !self)
            co_return;
        try {
            co_await container_.notifier(authControllerProvider)->signOut();
        } catch (const std::exception& e) {
            if (self)
                showAppError(self, QString::fromUtf8(e.what()));
        }
    }

    state::ProviderContainer& container_;
    UserAvatar* avatar_ = nullptr;
    ThemedLabel* name_ = nullptr;
};

} // namespace

CorvaneApp::CorvaneApp(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("CorvaneApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The text size reaches every page through the window's theme: the splash, the sign-in page
    // and every routed page with its overlays rescale at once.
    state::watch(this, container_, textScaleProvider, [this](const double& scale) {
        textScale_ = scale;
        applyTextScale();
    });
    state::watch(this, container_, authControllerProvider, [this](const AuthState& auth) {
        if (auth.isLoading)
            showPage(Shown::Splash);
        else if (!auth.session)
            showPage(Shown::Login);
        else
            showPage(Shown::Routed);
    });
}

CorvaneApp::~CorvaneApp() = default;

void CorvaneApp::applyTextScale()
{
    if (ThemeHost* host = ThemeHost::of(this))
        host->setTextScale(textScale_);
}

bool CorvaneApp::event(QEvent* event)
{
    // Built before it joined its window: the scale applies once a themed window holds it.
    if (event->type() == QEvent::ParentChange)
        applyTextScale();
    return QWidget::event(event);
}

void CorvaneApp::showPage(Shown which)
{
    if (which == shown_)
        return;
    shown_ = which;
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    QWidget* page = nullptr;
    switch (which) {
    case Shown::Splash:
        page = new Splash(this);
        break;
    case Shown::Login:
        page = new LoginPage(container_, this);
        break;
    case Shown::Routed: {
        const RoutedAppBuilder build = container_.read(routedAppBuilderProvider);
        page = build ? build(container_, this) : new SignedInPage(container_, this);
        // The routed app hosts the short message bars; the splash and sign-in page have none.
        AppMessenger::install(page);
        break;
    }
    case Shown::None:
        break;
    }
    page_ = page;
    if (QWidget* top = window(); top && top != this)
        top->setWindowTitle(which == Shown::Splash ? QString() : QStringLiteral("TeamLume"));
    if (page) {
        layout()->addWidget(page);
        page->show();
    }
    emit shownChanged(which);
}

} // namespace tl
