/*
 * Runs a small HTTP/1.1 server on the loopback interface, with one background thread that takes
 * one connection at a time and one request from each. The constructor binds and starts the thread.
 * The thread accepts a connection, reads the request, records it, asks the handler for a response,
 * then holds it, sends it whole or trickles it byte by byte. Other threads get copies of the
 * recorded requests under the lock, and steer the server through flags it looks at between short
 * polls.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace lirado::test
{
namespace
{
// True also when the peer has hung up, so callers need recv to tell data from the end. A failed
// poll counts as a timeout.
bool waitReadable (int fd, int timeoutMs)
{
    pollfd entry { fd, POLLIN, 0 };
    return ::poll (&entry, 1, timeoutMs) > 0;
}

void sendAll (int fd, const std::string& data)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL, writing to a
        // connection the client has closed would raise SIGPIPE and end the process.
        const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return;

        sent += static_cast<size_t> (n);
    }
}

std::string headerValue (const std::string& head, const char* name)
{
    // The leading line break ties the match to the start of a header line, in any letter case. A
    // missing header and an empty one both give an empty string.
    const std::string key = std::string ("\r\n") + name + ":";

    for (size_t pos = 0; (pos = head.find ("\r\n", pos)) != std::string::npos; pos += 2)
    {
        if (strncasecmp (head.c_str() + pos, key.c_str(), key.size()) == 0)
        {
            auto start = pos + key.size();
            const auto end = head.find ("\r\n", start);

            while (start < end && head[start] == ' ')
                ++start;

            return head.substr (start, end - start);
        }
    }

    return {};
}

const char* reasonPhrase (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 404: return "Not Found";
        default:  return "Status";
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;

    if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 8) != 0)
        throw std::runtime_error ("loopback server: cannot listen");

    socklen_t length = sizeof (address);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    thread = std::thread ([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread polls the listener until it is joined, so the socket is closed last. The join can
    // last as long as a receive in progress, up to 5 s per wait.
    stopping = true;
    thread.join();
    ::close (listener);
}

std::string LoopbackHttpServer::getAddress() const
{
    return "http://127.0.0.1:" + std::to_string (port);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests;
}

size_t LoopbackHttpServer::getNumRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requests.size();
}

void LoopbackHttpServer::release()
{
    released = true;
}

void LoopbackHttpServer::run()
{
    while (! stopping)
    {
        if (! waitReadable (listener, 20))
            continue;

        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
        {
            serve (connection);
            ::close (connection);
        }
    }
}

void LoopbackHttpServer::serve (int connection)
{
    std::string data;
    char buffer[4096];

    // False after 5 s of silence, a hang-up or an error. The request is then dropped, neither
    // recorded nor answered.
    const auto receiveMore = [&]
    {
        if (! waitReadable (connection, 5000))
            return false;

        const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

        if (n <= 0)
            return false;

        data.append (buffer, static_cast<size_t> (n));
        return true;
    };

    while (data.find ("\r\n\r\n") == std::string::npos)
        if (! receiveMore())
            return;

    const auto headEnd = data.find ("\r\n\r\n");
    const std::string head = data.substr (0, headEnd);
    Request request;
    request.method = head.substr (0, head.find (' '));
    // For "GET /a HTTP/1.1" the path starts at 4, the next space is at 6, and the path is "/a".
    const auto pathStart = head.find (' ') + 1;
    request.path = head.substr (pathStart, head.find (' ', pathStart) - pathStart);

    const auto lengthText = headerValue (head, "Content-Length");
    const size_t contentLength = lengthText.empty() ? 0 : std::stoul (lengthText);

    // A client that sent Expect may keep the body back until told to go on. If body bytes came
    // with the head, it is not waiting.
    if (contentLength > 0 && headerValue (head, "Expect") == "100-continue" && data.size() == headEnd + 4)
        sendAll (connection, "HTTP/1.1 100 Continue\r\n\r\n");

    while (data.size() < headEnd + 4 + contentLength)
        if (! receiveMore())
            return;

    request.body = data.substr (headEnd + 4, contentLength);

    {
        // Recorded before the handler runs, and unlocked again so that the handler may call
        // getRequests() without deadlock.
        const std::lock_guard<std::mutex> guard (lock);
        requests.push_back (request);
    }

    const auto response = handler (request);

    if (response.hold)
    {
        holding = true;

        // Until the client hangs up (recv gives 0) or the test releases the request.
        while (! released && ! stopping)
        {
            // Bytes that arrive during the hold are discarded. The 20 ms timeout brings the flags
            // round again.
            if (waitReadable (connection, 20) && ::recv (connection, buffer, sizeof (buffer), 0) <= 0)
                break;
        }

        holding = false;
        return;
    }

    // A first header line as real servers send: JUCE's curl reader drops the header line after the status line.
    std::string reply = "HTTP/1.1 " + std::to_string (response.status) + " " + reasonPhrase (response.status)
                        + "\r\nServer: lirado-loopback-test\r\n";

    for (const auto& [name, value] : response.headers)
        reply += name + ": " + value + "\r\n";

    reply += "Content-Length: " + std::to_string (response.body.size()) + "\r\nConnection: close\r\n\r\n";

    if (response.millisecondsPerByte <= 0)
    {
        sendAll (connection, reply + response.body);
        return;
    }

    sendAll (connection, reply);

    // Ten bytes at 50 ms each take about half a second, as the last byte is followed by a pause
    // too.
    for (const char c : response.body)
    {
        if (stopping || ::send (connection, &c, 1, MSG_NOSIGNAL) != 1)
            return;

        // The pause doubles as the watch for the client hanging up (readable with nothing to read).
        if (waitReadable (connection, response.millisecondsPerByte) && ::recv (connection, buffer, sizeof (buffer), 0) <= 0)
            return;
    }
}
} // namespace lirado::test
