#pragma once
// A network manager whose request was given up before its answer's headers
// were in may have its network thread tied up for minutes: Qt reads a huge
// header block to the end, whatever happens to the request, and every later
// request of that manager waits behind it. Such a manager is handed over
// here and a fresh one takes its place. Deleting it waits (up to 5 s) for its
// thread, so that happens on a thread of its own, never on the UI thread.
class QNetworkAccessManager;
class QObject;

namespace md {

// Retires `manager` and returns the fresh one, owned by `owner`, that takes
// its place.
QNetworkAccessManager *replaceNetworkManager(QNetworkAccessManager *manager, QObject *owner);

} // namespace md
