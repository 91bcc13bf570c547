// Planted offences for the check's own test; never built.
QCoro::Task<> planted(QString id)
{
    co_await retry([id]() -> QCoro::Task<> { co_return; });
    co_await showSheet(
        context,
        [id](Route* route) { return new QWidget; },
        options);
    // co_await inside a comment is ignored: co_await f([id] { });
    const auto named = [id]() -> QCoro::Task<> { co_return; };
    co_await retry(named);
}
