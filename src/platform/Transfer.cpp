// Placeholder until the transfer control lands.
#include "platform/Transfer.h"
#include "platform/Failure.h"
namespace md {
struct Transfer::Private {};
Transfer::Transfer(QObject *parent) : QObject(parent), d(new Private) {}
Transfer::~Transfer() = default;
// Every call raises a network Failure at once, so StillExecuting() never becomes true and
// waitWhileExecuting() returns without waiting.
void Transfer::Execute(const QString &, const QString &) { throw Failure::network(QStringLiteral("not built")); }
bool Transfer::StillExecuting() const { return false; }
void Transfer::waitWhileExecuting(bool) {}
// Headers, status code and chunks all come back empty or zero, as before any answer is known.
QString Transfer::GetHeader(const QString &) const { return {}; }
int Transfer::statusCode() const { return 0; }
QByteArray Transfer::GetChunkBytes(qint64) { return {}; }
QString Transfer::GetChunkText(qint64) { return {}; }
void Transfer::Cancel() {}
QString Transfer::lastError() const { return {}; }
// failed() and timedOut() stay false even after Execute has thrown, since no request state is
// recorded.
bool Transfer::failed() const { return false; }
bool Transfer::timedOut() const { return false; }
} // namespace md
