#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lirado::test
{
/** A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of network clients. It answers one
    connection at a time on its own thread; every request is recorded. */
class LoopbackHttpServer
{
public:
    /** One request as received: method, path with query, and the body. */
    struct Request
    {
        std::string method, path, body;
    };

    /** What the handler answers. */
    struct Response
    {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        /** Sends nothing and keeps the connection open until the client closes it or release() is called. */
        bool hold = false;
        /** When above 0, the body goes out one byte at a time, this many milliseconds apart (a slow
            server), until it is sent, the client hangs up or the server stops. */
        int millisecondsPerByte = 0;
    };

    /** Called on the server's thread for every request. */
    using Handler = std::function<Response (const Request&)>;

    /** Listens on 127.0.0.1 at a free port and starts serving. Throws std::runtime_error when it cannot listen. */
    explicit LoopbackHttpServer (Handler handler);
    /** Stops serving (a held request is dropped) and closes the port. */
    ~LoopbackHttpServer();

    /** "http://127.0.0.1:<port>" */
    std::string getAddress() const;

    /** The requests received so far, oldest first. [any thread] */
    std::vector<Request> getRequests() const;

    /** The number of requests received so far. [any thread] */
    size_t getNumRequests() const;

    /** True while a held request's connection is open. */
    bool isHolding() const { return holding.load(); }

    /** Ends a held request without an answer. */
    void release();

private:
    void run();
    void serve (int connection);

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false }, holding { false }, released { false };
    mutable std::mutex lock;
    std::vector<Request> requests;
    std::thread thread;
};
} // namespace lirado::test
