#pragma once
// The hidden browser against a real HTTP server on 127.0.0.1: loading a
// page and waiting for it, and the fixture pages it is served.
#include "network/WebBrowser.h"
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace md::test {

// Loads an address and waits (generously) until the browser is done.
inline void load(WebBrowser &browser, const QString &address, int ms = 20000)
{
    browser.Navigate(address);
    ASSERT_TRUE(RecordingPlatform::waitFor([&] { return !browser.Busy(); }, ms)) << address.toStdString();
}

// A page from the browser's fixtures, as the server sends it.
inline std::string page(const QString &name)
{
    return fixture(QStringLiteral("browser/") + name).toStdString();
}

} // namespace md::test
