/*
 * Each host window registers its messenger, created as its child, with the window registry on
 * construction and removes its id on destruction; closing the window deletes it.
 */
#include "host/host_window.h"

namespace tl::host {

HostWindow::HostWindow(qint64 id, QString argument)
    : id_(id), argument_(std::move(argument)), messenger_(new channels::BinaryMessenger(id, this))
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    channels::MultiWindow::instance().registerWindow(messenger_);
}

HostWindow::~HostWindow()
{
    channels::MultiWindow::instance().unregisterWindow(id_);
}

channels::WindowDefinition HostWindow::definition()
{
    return {.id = id_, .argument = argument_, .window = this, .messenger = messenger_};
}

}  // namespace tl::host
