#pragma once
// Music addresses on 127.0.0.1 for the download window's tests: files with a
// right, wrong, missing, negative or huge "Content-Length", bodies shorter or
// longer than announced, answers that stall or never come, error pages, a
// redirect loop, and slow bodies. The maker's blog page is served too, so
// that an error report opened by a trap never leaves this machine.
#include "support/RecordingPlatform.h"
#include "support/TestServer.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

namespace md::test {

// The bytes of a test file of the given length: no two neighbouring 2048-byte
// pieces alike, so that a lost or doubled chunk shows.
inline QByteArray musicBytes(qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 2048 * 7) & 0xff);
    return bytes;
}

class DownloadRoutes {
public:
    static constexpr int kSong = 300 * 1024;

    DownloadRoutes()
    {
        httplib::Server &s = server.server();
        // Every answer closes its connection, so that no server thread waits
        // on an idle connection when the test ends.
        s.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
            res.set_header("Connection", "close");
        });
        const std::string song = musicBytes(kSong).toStdString();
        server.serve("/music/song.mp3", song, "audio/mpeg");
        server.serve("/music/empty.mp3", "", "audio/mpeg");
        server.serve("/category/Melodrift", "<html><body><form></form></body></html>");
        for (int length : {5, 25, 35})
            server.serve("/music/len" + std::to_string(length) + ".mp3", musicBytes(length).toStdString(), "audio/mpeg");

        // Announces the whole song, sends a third of it, then hangs up.
        s.Get("/music/short.mp3", [song](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(song.size(), "audio/mpeg",
                                     [song](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset >= song.size() / 3)
                                             return false;
                                         return sink.write(song.data() + offset, 2048);
                                     });
        });
        // A body sent in pieces, with whatever "Content-Length" text is given.
        auto pieces = [song](std::string length, size_t sent) {
            return [song, length, sent](const httplib::Request &, httplib::Response &res) {
                if (!length.empty())
                    res.set_header("Content-Length", length);
                res.set_chunked_content_provider("audio/mpeg", [song, sent](size_t offset, httplib::DataSink &sink) {
                    if (offset >= sent) {
                        sink.done();
                        return true;
                    }
                    return sink.write(song.data() + offset, std::min<size_t>(4096, sent - offset));
                });
            };
        };
        s.Get("/music/nolength.mp3", pieces("", 10000));
        s.Get("/music/textlength.mp3", pieces("abc", 10000));
        s.Get("/music/hugelength.mp3", pieces("99999999999", 10000));
        s.Get("/music/negative.mp3", pieces("-5", 10000));
        s.Get("/music/fewer.mp3", pieces("20000", 10000));
        s.Get("/music/more.mp3", pieces("10000", 20000));
        s.Get("/music/missing.mp3", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("<html><body>Not Found</body></html>", "text/html");
        });
        s.Get("/music/broken.mp3", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
        });
        s.Get("/music/loop.mp3", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/music/loop.mp3");
        });
        // No answer at all until the test ends.
        s.Get("/music/never.mp3", [this](const httplib::Request &, httplib::Response &res) {
            holdOn();
            res.set_content("", "audio/mpeg");
        });
        // A sixth of the song, then silence on an open connection.
        s.Get("/music/stall.mp3", [this, song](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(song.size(), "audio/mpeg",
                                     [this, song](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset >= song.size() / 6) {
                                             holdOn();
                                             return false;
                                         }
                                         return sink.write(song.data() + offset, 2048);
                                     });
        });
        // The song, 2048 bytes at a time with a pause between pieces.
        s.Get("/music/slow.mp3", [song](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(song.size(), "audio/mpeg",
                                     [song](size_t offset, size_t length, httplib::DataSink &sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                         return sink.write(song.data() + offset, std::min<size_t>(2048, length));
                                     });
        });
        // The headers come late.
        s.Get("/music/latehead.mp3", [this, song](const httplib::Request &, httplib::Response &res) {
            for (int i = 0; i < 50 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content(song, "audio/mpeg");
        });
    }

    ~DownloadRoutes()
    {
        if (m_platform)
            m_platform->onIdle = nullptr;
        released = true;
        server.stop();
    }

    QString url(const char *path) const { return server.url(QString::fromLatin1(path)); }

    TestServer server;
    std::atomic<bool> released{false};
    std::atomic<int> holding{0}; // server threads keeping silent on purpose

    // Moves the fake clock on quickly while the server keeps silent on
    // purpose, so that a time limit ends the wait in a few turns.
    void fastForwardSilence(RecordingPlatform &platform)
    {
        m_platform = &platform;
        platform.onIdle = [this, &platform] {
            if (holding > 0)
                platform.advance(1.0);
        };
    }

private:
    RecordingPlatform *m_platform = nullptr;

    // Holds a server thread until the test ends (at most ten seconds).
    void holdOn()
    {
        ++holding;
        for (int i = 0; i < 1000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        --holding;
    }
};

} // namespace md::test
