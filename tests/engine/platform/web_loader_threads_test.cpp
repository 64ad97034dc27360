/*
 * Runs the loader against a real local server, or files in a temporary folder, and checks how a
 * load ends: with a body, an error, a timeout or a dispose. Each test starts a load in the
 * constructor and then blocks in waitFor, which is bounded so that a load that hangs fails the
 * test instead of stopping the run. Silent routes supply loads that cannot finish by themselves.
 * Results are read after the wait, except where the test is about a load still pending.
 */
#include "engine/platform/web_loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/engine/platform/local_http_server.h"
#include "tests/support/test_support.h"

namespace {

using engine::WebLoader;
using testing_support::LocalHttpServer;

std::string bodyText(const WebLoader& l) {
    return std::string(l.bytes().begin(), l.bytes().end());
}

TEST(WebLoader, ServedBodiesArriveAndFailuresSayWhy) {
    LocalHttpServer server;
    server.serve("/hello.txt", "hello, loader");
    // The three leading bytes are the UTF-8 byte order mark, which text() must leave out.
    server.serve("/bom.txt", "\xEF\xBB\xBFwith mark");
    server.serve("/missing", "gone", 404);
    server.route("/escape", {302, "", "Location: file:///etc/hostname\r\n", false});
    server.route("/moved", {301, "", "Location: /hello.txt\r\n", false});

    struct Case {
        std::string url;
        std::string text;   // expected text on success
        // "rotocol" lacks its first letter so that it matches whether or not the message writes it
        // as a capital.
        std::string error;  // expected part of the error, empty for success
        // A refused redirect keeps the 302 that was received, while an address refused before any
        // exchange has the code 0.
        long code;
    } cases[] = {
        {server.url("/hello.txt"), "hello, loader", "", 200},
        {server.url("/bom.txt"), "with mark", "", 200},
        {server.url("/moved"), "hello, loader", "", 200},
        {server.url("/missing"), "", "HTTP status 404", 404},
        // A server may not redirect the loader onto the local disk.
        {server.url("/escape"), "", "rotocol", 302},
        {"gopher://127.0.0.1:" + std::to_string(server.port()) + "/", "", "rotocol", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WebLoader loader(c.url);
        // ASSERT, because the checks below mean something just for a finished load.
        ASSERT_TRUE(loader.waitFor(10));
        EXPECT_TRUE(loader.isDone());
        EXPECT_EQ(loader.responseCode(), c.code);
        if (c.error.empty()) {
            EXPECT_EQ(loader.error(), "");
            EXPECT_EQ(loader.text(), c.text);
        } else {
            EXPECT_NE(loader.error().find(c.error), std::string::npos) << loader.error();
        }
    }
    EXPECT_EQ(bodyText(WebLoader(server.url("/missing"))), "");  // nothing before it is done
}

TEST(WebLoader, RefusedConnectionsFail) {
    int port;
    {
        LocalHttpServer gone;
        // The port is kept while the server's destructor closes the socket, which leaves an
        // address that refuses connections.
        port = gone.port();
    }  // nothing listens there any more
    WebLoader loader("http://127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_TRUE(loader.waitFor(10));
    EXPECT_FALSE(loader.error().empty());
    EXPECT_TRUE(loader.bytes().empty());
}

TEST(WebLoader, FileAddresses) {
    std::string dir = testing_support::makeTempDir();
    // The temporary stream is destroyed at the end of this statement, so the text is in the file
    // before the load starts.
    std::ofstream(dir + "/a.txt") << "local text";
    WebLoader found("file://" + dir + "/a.txt");
    ASSERT_TRUE(found.waitFor(10));
    EXPECT_EQ(found.error(), "");
    EXPECT_EQ(found.text(), "local text");
    WebLoader missing("file://" + dir + "/nothing.txt");
    ASSERT_TRUE(missing.waitFor(10));
    EXPECT_FALSE(missing.error().empty());
    std::filesystem::remove_all(dir);
}

TEST(WebLoader, BodiesAboveTheLimitFail) {
    LocalHttpServer server;
    server.serve("/big", std::string(1000, 'x'));
    // The body of 1000 bytes is ten times the limit, and the limit itself must appear in the
    // message.
    WebLoader loader(server.url("/big"), {.timeoutSeconds = 0, .maxBytes = 100});
    ASSERT_TRUE(loader.waitFor(10));
    EXPECT_NE(loader.error().find("larger than 100 bytes"), std::string::npos) << loader.error();
}

TEST(WebLoader, PendingLoadsDoNotBlockAndDisposeAbandonsThem) {
    LocalHttpServer server;
    server.silent("/never");
    WebLoader loader(server.url("/never"));
    EXPECT_FALSE(loader.isDone());  // the constructor returned without waiting for the answer
    EXPECT_FALSE(loader.waitFor(0.3));
    // A wait that runs out is not a failed load: the load is still pending and has no error.
    EXPECT_EQ(loader.error(), "");
    loader.dispose();
    EXPECT_TRUE(loader.isDisposed());
    EXPECT_FALSE(loader.isDone());
    loader.dispose();  // twice is harmless
    // The worker drops the transfer, so the server sees its client hang up.
    for (int i = 0; i < 100 && server.abandonedByClient() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above gives the worker up to 100 times 50 ms, or 5 seconds, to hang up. The count
    // has to be read while the server runs, since connections closed by its stop are not counted.
    EXPECT_EQ(server.abandonedByClient(), 1);
}

TEST(WebLoader, TimeoutOptionEndsASilentLoad) {
    LocalHttpServer server;
    server.silent("/never");
    // The load's own limit of 0.3 seconds has to end it, long before the wait of 10 seconds runs
    // out.
    WebLoader loader(server.url("/never"), {.timeoutSeconds = 0.3});
    ASSERT_TRUE(loader.waitFor(10));
    EXPECT_FALSE(loader.error().empty());
}

TEST(WebLoader, ManyThreadsLoadAtOnce) {
    LocalHttpServer server;
    for (int i = 0; i < 8; ++i) server.serve("/f" + std::to_string(i), "body " + std::to_string(i));
    server.silent("/never");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // One pending load disposed at once, beside loads that complete.
                WebLoader never(server.url("/never"));
                // t + round runs from 0 to 7, so each of the eight bodies is loaded, and threads
                // also meet on the same path: thread 0 in round 1 and thread 1 in round 0 both
                // load /f1.
                int i = (t + round) % 8;
                WebLoader loader(server.url("/f" + std::to_string(i)));
                if (loader.waitFor(10) && loader.error().empty() &&
                    loader.text() == "body " + std::to_string(i))
                    ++good;
            }
        });
    // The threads use the server and the counter by reference, so they must end before either is
    // read or destroyed.
    for (auto& th : threads) th.join();
    // 4 threads times 5 rounds; a single wrong or failed load lowers the count.
    EXPECT_EQ(good, 20);
}

}  // namespace
