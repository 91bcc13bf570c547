// teamlume-backend-gateway --data DIR        serve the backend of DIR on a loopback port
// teamlume-backend-gateway --init --data DIR prepare DIR/config.json (fresh secrets) and exit
// teamlume-backend-gateway --print-keys --data DIR  print the public settings
#include "backend/gateway/config.h"
#include "backend/gateway/gateway.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &b, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("data"), QStringLiteral("Data directory"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("init"), QStringLiteral("Create the configuration and exit")});
    p.addOption({QStringLiteral("print-keys"), QStringLiteral("Print the public settings and exit")});
    p.process(app);
    const QString dir = p.value(QStringLiteral("data"));
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (dir.isEmpty()) {
        err << "usage: teamlume-backend-gateway --data DIR [--init|--print-keys]\n";
        return 2;
    }
    QString error;
    if (p.isSet(QStringLiteral("init"))) {
        if (!tl::backend::Config::initialise(dir, &error)) {
            err << error << "\n";
            return 1;
        }
        return 0;
    }
    tl::backend::Config config;
    if (!tl::backend::Config::load(dir, &config, &error)) {
        err << error << "\n";
        return 1;
    }
    if (p.isSet(QStringLiteral("print-keys"))) {
        // The object store's secret key stays in DIR/config.json; only public values are printed.
        out << "anon_key=" << config.anonKey << "\n"
            << "s3_access_key=" << config.s3AccessKey << "\n"
            << "s3_region=" << config.s3Region << "\n";
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Termination signals reach the event loop through a socket pair, the one safe way out of a handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        err << "gateway: socketpair failed\n";
        return 1;
    }
    QSocketNotifier quitNotifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    tl::backend::Gateway gateway(config);
    if (!gateway.start(&error)) {
        err << "gateway: " << error << "\n";
        return 1;
    }
    out << "url=" << gateway.baseUrl() << "\n";
    out.flush();
    return app.exec();
}
